/*
 * Exercises an INI-backed settings store against real files in a temporary folder that is replaced
 * before each test. Some tests write the file by hand and read it through the store; others write
 * through the store and check the file or a copy of it. Between them they pin the default path,
 * the owner-only modes, the handling of awkward values and the removal of a single key. Because
 * QSettings shares state per file name within a process, the round-trip test needs a second name
 * to prove what reached the disk.
 */
#include "platform/qtsettingsstore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "filemode.h"

using bw::QtSettingsStore;

namespace {

// True only when every byte was accepted, so a short write fails the caller's QVERIFY instead of
// leaving a truncated fixture. WriteOnly truncates whatever was there.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestQtSettingsStore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so no row sees files left
    // by another. A failed check here skips the test body.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void defaultFileFollowsXdgConfigHome() {
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
        const QString path = QtSettingsStore::defaultFilePath();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests with the changed variable.
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(path, dir_->filePath("Marrowvale/Marrowvale.ini"));
    }

    void newFileAndFolderAreOwnerOnly() {
        const QString path = dir_->filePath("Marrowvale/Marrowvale.ini");
        {
            QtSettingsStore store(path);
            // The mode is already checked before any value is written, so the file must not start
            // out with wider access. It is checked again after sync() and after destruction, since
            // either may write the file anew.
            QCOMPARE(modeOf(path), mode_t(0600));
            store.write("A1", "x");
            store.sync();
            QCOMPARE(modeOf(path), mode_t(0600));
        }
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(dir_->filePath("Marrowvale")), mode_t(0700));
    }

    void existingOpenFileIsTightened() {
        const QString path = dir_->filePath("Marrowvale.ini");
        QVERIFY(writeFile(path, "[Bellwick]\nA1=Home\n"));
        // Sets the mode explicitly, because the one a new file gets depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QtSettingsStore store(path);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(store.read("A1", "none"), QString("Home"));
    }

    void readsWhatAnotherWriterLeft_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("A1=Home") << "A1" << true << "Home";
        // An empty value counts as present: read() must return "" here, not the fallback.
        QTest::newRow("present but empty") << QByteArray("B1=") << "B1" << true << "";
        QTest::newRow("absent") << QByteArray("B1=x") << "C1" << false << "fallback";
        QTest::newRow("escaped hash") << QByteArray("%23=4") << "#" << true << "4";
        // QSettings takes unquoted commas as list separators, so the store has to give the parts
        // back as one string, "Big, Fast".
        QTest::newRow("unquoted commas")
            << QByteArray("A1=Big, Fast") << "A1" << true << "Big, Fast";
        // The row's own header ends the [Bellwick] section written before it, so A1 belongs to
        // [Other] and must not be found.
        QTest::newRow("other section")
            << QByteArray("[Other]\nA1=Nope") << "A1" << false << "fallback";
    }
    void readsWhatAnotherWriterLeft() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        QFETCH(bool, present);
        QFETCH(QString, value);
        const QString path = dir_->filePath("given.ini");
        QVERIFY(writeFile(path, "[Bellwick]\n" + line + "\n"));
        QtSettingsStore store(path);
        QCOMPARE(store.contains(key), present);
        QCOMPARE(store.read(key, "fallback"), value);
    }

    void valuesSurviveTheFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("hash key") << "#"
                                  << "12";
        QTest::newRow("empty") << "A1"
                               << "";
        QTest::newRow("commas") << "A1"
                                << "a, b, c";
        // QSettings gives a leading @ a meaning of its own in INI values, so this text must come
        // back as a plain string.
        QTest::newRow("at sign first") << "A1"
                                       << "@Variant(x)";
        QTest::newRow("edge spaces") << "A1"
                                     << "  padded  ";
        QTest::newRow("quotes and semicolon") << "A1"
                                              << "say \"hi\"; ok";
        QTest::newRow("non-ascii") << "A1" << QString::fromUtf8("Caf\xc3\xa9 \xc3\xbf");
    }
    void valuesSurviveTheFile() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A file name not yet cached by QSettings in this process.
        const QString path = dir_->filePath(QString("v-%1.ini").arg(QTest::currentDataTag()));
        {
            // The block ends the store's life before the copy is taken; with no sync() call, the
            // value has to reach the file by then.
            QtSettingsStore store(path);
            store.write(key, value);
        }
        const QString copy = dir_->filePath(QString("copy-%1.ini").arg(QTest::currentDataTag()));
        QVERIFY(QFile::copy(path, copy));
        QtSettingsStore reread(copy);
        QVERIFY(reread.contains(key));
        QCOMPARE(reread.read(key, "fallback"), value);
        // Checks the form on disk too: "#" is character 0x23, so the key is written as %23, the
        // spelling the "escaped hash" row reads.
        if (key == "#")
            QVERIFY2(readFile(path).contains("%23=12"), readFile(path).constData());
    }

    void removeDeletesOnlyThatKey() {
        const QString path = dir_->filePath("r.ini");
        QtSettingsStore store(path);
        store.write("A1", "one");
        // A10 begins with A1, so a removal that matched by prefix would take it as well.
        store.write("A10", "ten");
        store.remove("A1");
        store.remove("B9"); // absent: nothing happens
        QVERIFY(!store.contains("A1"));
        QCOMPARE(store.read("A10", {}), QString("ten"));
        QCOMPARE(store.read("A1", "gone"), QString("gone"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestQtSettingsStore)
#include "tst_qtsettingsstore.moc"
