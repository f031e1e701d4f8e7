/*
 * Exercises a protector that seals strings under a key kept in a file and opens them again. The
 * sealed form is the prefix "bw1:" followed by base64 of nonce, tag and ciphertext; protect()
 * produces it, and open() returns an empty optional for whatever fails to decode or authenticate.
 * The key file comes into being on use, not on construction, and a later instance on the same path
 * shares it. Where no usable key can be had, protect() must return an empty string and open() must
 * fail. Each test works in its own temporary folder.
 */
#include "platform/sodiumprotector.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "filemode.h"

using bw::SodiumProtector;

namespace {

// A file that cannot be opened reads as empty, the same as one with no content.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSodiumProtector : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Runs before every test function and data row, so each starts without a key file. The old
        // folder is deleted with its QTemporaryDir.
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain word") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("spaces inside and around") << "  my rcon pass  ";
        QTest::newRow("non-ascii") << QString::fromUtf8("p\xc3\xa4ss\xe2\x82\xac\xc3\xbf");
        QTest::newRow("quotes and colon") << "bw1:\"x\"";
        QTest::newRow("long") << QString(5000, u'z');
    }
    void roundTrip() {
        QFETCH(QString, plain);
        SodiumProtector p(dir_->filePath("k/bellwick.key"));
        const QString sealed = p.protect(plain);
        QVERIFY(sealed.startsWith("bw1:"));
        // Every string contains the empty one, and a very short text could turn up in base64 by
        // chance, so only longer texts are checked.
        if (plain.size() >= 4)
            QVERIFY(!sealed.contains(plain));
        // Comparing optionals keeps the "empty" row honest: a sealed "" must open to a present
        // empty string, not to no value.
        QCOMPARE(p.open(sealed), std::optional<QString>(plain));

        // A second instance reading the same key file opens it too: the key
        // survives the program.
        SodiumProtector again(dir_->filePath("k/bellwick.key"));
        QCOMPARE(again.open(sealed), std::optional<QString>(plain));
    }

    void freshNonceEachTime() {
        SodiumProtector p(dir_->filePath("bellwick.key"));
        const QString a = p.protect("same");
        const QString b = p.protect("same");
        // Equal texts must not give equal sealed values, or stored entries would reveal which
        // passwords match.
        QVERIFY(a != b);
        // The nonce leads the sealed bytes: 24 bytes, 32 base64 characters.
        QVERIFY(a.mid(4, 32) != b.mid(4, 32));
        QCOMPARE(p.open(a), std::optional<QString>("same"));
        QCOMPARE(p.open(b), std::optional<QString>("same"));
    }

    void rejectsWhatItDidNotSeal_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain password") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("prefix only") << "bw1:";
        QTest::newRow("other version")
            << "bw2:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        QTest::newRow("not base64") << "bw1:!!!!****";
        QTest::newRow("non-ascii in body") << QString::fromUtf8("bw1:AAAA\xc3\xa4"
                                                                "AAA");
        // 39 bytes is one less than the 24 nonce and 16 tag bytes that even an empty text needs.
        QTest::newRow("shorter than nonce and tag")
            << "bw1:" + QString::fromLatin1(QByteArray(39, 'a').toBase64());
        // 48 bytes leave 8 for the text after nonce and tag, so length and encoding pass and only
        // authentication can refuse it.
        QTest::newRow("right length, random bytes")
            << "bw1:" + QString::fromLatin1(QByteArray(48, 'a').toBase64());
    }
    void rejectsWhatItDidNotSeal() {
        QFETCH(QString, stored);
        SodiumProtector p(dir_->filePath("bellwick.key"));
        QVERIFY(!p.open(stored).has_value());
    }

    void rejectsTamperedValues_data() {
        QTest::addColumn<int>("where");
        // "secret password" seals to 24 nonce + 16 tag + 15 text bytes, 76
        // base64 characters after the prefix.
        QTest::newRow("in the nonce") << 4 + 3;
        // Character 40 of the base64 carries bits of byte 40 * 6 / 8 = 30, inside the tag at bytes
        // 24 to 39. Likewise character 3 falls in byte 2, and character 60 in byte 45, past the
        // tag.
        QTest::newRow("in the tag") << 4 + 40;
        QTest::newRow("in the ciphertext") << 4 + 60;
    }
    void rejectsTamperedValues() {
        QFETCH(int, where);
        SodiumProtector p(dir_->filePath("bellwick.key"));
        QString sealed = p.protect("secret password");
        const int at = where;
        QCOMPARE(sealed.size(), 4 + 76);
        // Swaps in another valid base64 letter, so the value still decodes to the same length and
        // the refusal has to come from authentication.
        sealed[at] = sealed[at] == u'A' ? u'B' : u'A';
        QVERIFY(!p.open(sealed).has_value());

        QString cut = p.protect("secret password");
        // Removes one whole base64 group, so the rest still decodes. The 55 sealed bytes end in a
        // group holding a single byte, which leaves 54: nonce, tag and 14 bytes of text.
        cut.chop(4);
        QVERIFY(!p.open(cut).has_value());
    }

    void anotherKeyCannotOpen() {
        SodiumProtector first(dir_->filePath("one.key"));
        SodiumProtector second(dir_->filePath("two.key"));
        const QString sealed = first.protect("hunter2");
        QVERIFY(!second.open(sealed).has_value());
        // Shows that the refusal came from a different key, not from having none.
        QVERIFY(second.hasKey());
        QVERIFY(contentsOf(dir_->filePath("one.key")) != contentsOf(dir_->filePath("two.key")));
    }

    void keyFileIsPrivate() {
        const QString path = dir_->filePath("Marrowvale/bellwick.key");
        SodiumProtector p(path);
        // Construction alone must not create the file; the first protect() does, along with its
        // missing folder.
        QVERIFY(!QFileInfo::exists(path));
        p.protect("x");
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), qint64(SodiumProtector::kKeyBytes));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(dir_->filePath("Marrowvale")), mode_t(0700));
    }

    void wrongSizeKeyFileIsNeitherUsedNorReplaced_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        // 31 and 33 bytes lie one either side of the 32-byte key, so a short key must not be
        // padded nor a long one cut.
        QTest::newRow("short") << QByteArray(31, 'k');
        QTest::newRow("long") << QByteArray(33, 'k');
    }
    void wrongSizeKeyFileIsNeitherUsedNorReplaced() {
        QFETCH(QByteArray, contents);
        const QString path = dir_->filePath("bellwick.key");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        SodiumProtector p(path);
        QVERIFY(!p.hasKey());
        // Nothing is ever stored in clear for want of a key.
        QCOMPARE(p.protect("hunter2"), QString());
        // The file must stay byte for byte as it was: writing a new key over it would lose
        // whatever it held.
        QCOMPARE(contentsOf(path), contents);

        SodiumProtector good(dir_->filePath("good.key"));
        // The value is properly sealed under another key, so it fails here because p has no key to
        // open it with.
        QVERIFY(!p.open(good.protect("hunter2")).has_value());
    }

    void unusableKeyLocationGivesNoKey() {
        // The key's folder is a file: no key can be made there.
        const QString blocker = dir_->filePath("blocker");
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A path below a regular file cannot be created whatever the user's rights, so this holds
        // even when run as root, where a read-only folder would not stop the write.
        SodiumProtector p(blocker + "/bellwick.key");
        QCOMPARE(p.protect("hunter2"), QString());
        // 64 characters decode to 48 bytes, above the 40-byte minimum, so the value is not refused
        // for its length.
        QVERIFY(!p.open("bw1:" + QString(64, u'A')).has_value());
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestSodiumProtector)
#include "tst_sodiumprotector.moc"
