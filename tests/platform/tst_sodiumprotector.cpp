#include "platform/sodiumprotector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "support/filemode.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using bw::SodiumProtector;
using State = bw::SecretProtector::Opened::State;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The secret a stored value opens to; nullopt when it does not open.
std::optional<QString> secretOf(SodiumProtector& p, const QString& stored) {
    const auto opened = p.open(stored);
    if (opened.state != State::Open)
        return std::nullopt;
    return opened.text;
}

QString sealWith(SodiumProtector& p, const QString& plain) {
    return p.protect(plain).value_or(QString());
}

} // namespace

class TestSodiumProtector : public QObject {
    Q_OBJECT

private slots:
    void init() {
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
        const QString sealed = sealWith(p, plain);
        QVERIFY(sealed.startsWith("bw1:"));
        if (plain.size() >= 4)
            QVERIFY(!sealed.contains(plain));
        QCOMPARE(secretOf(p, sealed), std::optional<QString>(plain));

        // A second instance reading the same key file opens it too: the key
        // survives the program.
        SodiumProtector again(dir_->filePath("k/bellwick.key"));
        QCOMPARE(secretOf(again, sealed), std::optional<QString>(plain));
    }

    void freshNonceEachTime() {
        SodiumProtector p(dir_->filePath("bellwick.key"));
        const QString a = sealWith(p, "same");
        const QString b = sealWith(p, "same");
        QVERIFY(a != b);
        // The nonce leads the sealed bytes: 24 bytes, 32 base64 characters.
        QVERIFY(a.mid(4, 32) != b.mid(4, 32));
        QCOMPARE(secretOf(p, a), std::optional<QString>("same"));
        QCOMPARE(secretOf(p, b), std::optional<QString>("same"));
    }

    // Values without the sealed form are the value itself; values in it that
    // do not open say so.
    void valuesItDidNotSeal_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sealedForm");
        QTest::newRow("plain password") << "hunter2" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other version")
            << "bw2:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" << false;
        QTest::newRow("prefix only") << "bw1:" << true;
        QTest::newRow("not base64") << "bw1:!!!!****" << true;
        QTest::newRow("non-ascii in body") << QString::fromUtf8("bw1:AAAA\xc3\xa4"
                                                                "AAA")
                                           << true;
        QTest::newRow("shorter than nonce and tag")
            << "bw1:" + QString::fromLatin1(QByteArray(39, 'a').toBase64()) << true;
        QTest::newRow("right length, random bytes")
            << "bw1:" + QString::fromLatin1(QByteArray(48, 'a').toBase64()) << true;
    }
    void valuesItDidNotSeal() {
        QFETCH(QString, stored);
        QFETCH(bool, sealedForm);
        SodiumProtector p(dir_->filePath("bellwick.key"));
        QVERIFY(p.hasKey());
        const auto opened = p.open(stored);
        if (!sealedForm) {
            QCOMPARE(opened.state, State::NotSealed);
            QCOMPARE(opened.text, stored);
            return;
        }
        QCOMPARE(opened.state, State::Locked);
        QCOMPARE(opened.text, QString());
        QVERIFY2(!opened.reason.isEmpty(), qPrintable(opened.reason));
    }

    void rejectsTamperedValues_data() {
        QTest::addColumn<int>("where");
        // "secret password" seals to 24 nonce + 16 tag + 15 text bytes, 76
        // base64 characters after the prefix.
        QTest::newRow("in the nonce") << 4 + 3;
        QTest::newRow("in the tag") << 4 + 40;
        QTest::newRow("in the ciphertext") << 4 + 60;
    }
    void rejectsTamperedValues() {
        QFETCH(int, where);
        SodiumProtector p(dir_->filePath("bellwick.key"));
        QString sealed = sealWith(p, "secret password");
        const int at = where;
        QCOMPARE(sealed.size(), 4 + 76);
        sealed[at] = sealed[at] == u'A' ? u'B' : u'A';
        QCOMPARE(p.open(sealed).state, State::Locked);

        QString cut = sealWith(p, "secret password");
        cut.chop(4);
        QCOMPARE(p.open(cut).state, State::Locked);
    }

    void anotherKeyCannotOpen() {
        SodiumProtector first(dir_->filePath("one.key"));
        SodiumProtector second(dir_->filePath("two.key"));
        const QString sealed = sealWith(first, "hunter2");
        QVERIFY(second.hasKey());
        const auto opened = second.open(sealed);
        QCOMPARE(opened.state, State::Locked);
        QVERIFY2(opened.reason.contains("another key") &&
                     opened.reason.contains(dir_->filePath("two.key")),
                 qPrintable(opened.reason));
        QVERIFY(contentsOf(dir_->filePath("one.key")) != contentsOf(dir_->filePath("two.key")));
    }

    // A key made now could not open what was sealed before, so opening does
    // not make one; the first seal does.
    void missingKeyFileIsMadeBySealingNotByOpening() {
        const QString path = dir_->filePath("bellwick.key");
        SodiumProtector before(dir_->filePath("lost.key"));
        const QString sealed = sealWith(before, "hunter2");
        QVERIFY(QFile::remove(dir_->filePath("lost.key")));

        SodiumProtector p(path);
        const auto opened = p.open(sealed);
        QCOMPARE(opened.state, State::Locked);
        QVERIFY2(opened.reason.contains("missing") && opened.reason.contains(path),
                 qPrintable(opened.reason));
        QVERIFY(!QFileInfo::exists(path));

        const QString fresh = sealWith(p, "new one");
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(secretOf(p, fresh), std::optional<QString>("new one"));
        QCOMPARE(p.open(sealed).state, State::Locked);
    }

    void keyFileIsPrivate() {
        const QString path = dir_->filePath("Marrowvale/bellwick.key");
        SodiumProtector p(path);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(p.protect("x").has_value());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), qint64(SodiumProtector::kKeyBytes));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(dir_->filePath("Marrowvale")), mode_t(0700));
        // The key is written beside its file first; nothing of that is left.
        QCOMPARE(QDir(dir_->filePath("Marrowvale")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"bellwick.key"});
        QCOMPARE(p.sealingProblem(), QString());
    }

    // The program stops (here: killed for a file grown past its limit) while
    // it writes a new key. The key file must then be absent, not empty: an
    // empty one would stand in the way of every later key, and nothing could
    // be sealed again.
    void stopWhileMakingTheKeyLeavesNoKeyFile() {
        const QString path = dir_->filePath("Marrowvale/bellwick.key");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // No byte may be written: the first write of the key ends the
            // process, as a crash at that point would.
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
            SodiumProtector p(path);
            (void)p.protect("hunter2");
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ,
                 "the child should have been stopped while writing the key");

        QVERIFY2(
            !QFileInfo::exists(path),
            qPrintable(QString("a key file of %1 bytes was left").arg(QFileInfo(path).size())));
        // The next start makes a whole key and seals with it.
        SodiumProtector next(path);
        const QString sealed = sealWith(next, "hunter2");
        QVERIFY(sealed.startsWith("bw1:"));
        QCOMPARE(QFileInfo(path).size(), qint64(SodiumProtector::kKeyBytes));
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(secretOf(next, sealed), std::optional<QString>("hunter2"));
    }

    void wrongSizeKeyFileIsNeitherUsedNorReplaced_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short") << QByteArray(31, 'k');
        QTest::newRow("long") << QByteArray(33, 'k');
    }
    void wrongSizeKeyFileIsNeitherUsedNorReplaced() {
        QFETCH(QByteArray, contents);
        const QString path = dir_->filePath("bellwick.key");
        QVERIFY(writeFile(path, contents));
        SodiumProtector good(dir_->filePath("good.key"));
        const QString sealed = sealWith(good, "hunter2");

        SodiumProtector p(path);
        QVERIFY(!p.hasKey());
        // Nothing is ever stored in clear for want of a key, and it says why.
        QCOMPARE(p.protect("hunter2"), std::nullopt);
        QVERIFY2(p.sealingProblem().contains("damaged") && p.sealingProblem().contains(path),
                 qPrintable(p.sealingProblem()));
        const auto opened = p.open(sealed);
        QCOMPARE(opened.state, State::Locked);
        QVERIFY2(opened.reason.contains("damaged") && opened.reason.contains(path) &&
                     opened.reason.contains(QString("holds %1 bytes").arg(contents.size())),
                 qPrintable(opened.reason));
        QCOMPARE(contentsOf(path), contents);
    }

    void unusableKeyLocationGivesNoKey() {
        // The key's folder is a file: no key can be made there.
        const QString blocker = dir_->filePath("blocker");
        QVERIFY(writeFile(blocker, {}));
        SodiumProtector p(blocker + "/bellwick.key");
        QCOMPARE(p.protect("hunter2"), std::nullopt);
        QVERIFY2(p.sealingProblem().contains(blocker), qPrintable(p.sealingProblem()));
        const auto opened = p.open("bw1:" + QString(64, u'A'));
        QCOMPARE(opened.state, State::Locked);
        QVERIFY2(opened.reason.contains(blocker), qPrintable(opened.reason));
        QCOMPARE(contentsOf(blocker), QByteArray());
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestSodiumProtector)
#include "tst_sodiumprotector.moc"
