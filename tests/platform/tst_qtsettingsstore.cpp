/*
 * Checks that the settings store gives back each text exactly as it was written or typed, under
 * the [Bellwick] section of an INI file, and that the file and folder it makes are private to the
 * owner. A function ending in _data() supplies rows, and the test of the same name runs once for
 * each. init() gives every run a fresh temporary folder. Where the bytes on disk matter, a test
 * lets the store go out of scope and reads a copy under a new name, because QSettings shares what
 * it has read of a path within one process.
 */
#include "platform/qtsettingsstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "support/filemode.h"

using bw::QtSettingsStore;

namespace {

// True only when the file opened and took the whole of bytes. WriteOnly truncates, so an existing
// file is replaced, and f closes on return, so a store opened next sees the full content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestQtSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // QtTest calls init() before each test and each data row. Assigning the new folder deletes
        // the one before with its files, so no row meets a file left by another.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void defaultFileFollowsXdgConfigHome() {
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
        const QString path = QtSettingsStore::defaultFilePath();
        // Put back before the compare: a failing QCOMPARE returns from the function at once, and
        // later tests would run with this folder still set.
        qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(path, dir_->filePath("Marrowvale/Marrowvale.ini"));
    }

    void newFileAndFolderAreOwnerOnly() {
        const QString path = dir_->filePath("Marrowvale/Marrowvale.ini");
        {
            QtSettingsStore store(path);
            // The mode is checked after opening, after sync() and after the store is gone, since a
            // save that puts a new file in place of the old one could bring back the default mode.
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
        // Set by hand because the mode of a new file depends on the umask; 0644 lets group and
        // others read, which opening the store must take away without losing A1.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        QtSettingsStore store(path);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(store.read("A1", "none"), QString("Home"));
    }

    // Lines as a person types them into the file, or as an older version wrote
    // them: a value is one text, whatever commas, semicolons or quotes it holds.
    void readsWhatAnotherWriterLeft_data() {
        // The line goes below a [Bellwick] header. present is what contains() must say, and value
        // is what read() must return when given "fallback" as its default, so an absent key
        // expects that word.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("A1=Home") << "A1" << true << "Home";
        // An empty value still counts as set: read() gives the empty text and not the fallback.
        QTest::newRow("present but empty") << QByteArray("B1=") << "B1" << true << "";
        QTest::newRow("quoted empty") << QByteArray("B1=\"\"") << "B1" << true << "";
        QTest::newRow("absent") << QByteArray("B1=x") << "C1" << false << "fallback";
        // Key names are percent-escaped in the file: 0x23 is the hash sign, so %23 is looked up as
        // "#".
        QTest::newRow("escaped hash") << QByteArray("%23=4") << "#" << true << "4";
        // The header in the row ends [Bellwick] at once, so this A1 belongs to [Other] and must
        // not be found.
        QTest::newRow("other section")
            << QByteArray("[Other]\nA1=Nope") << "A1" << false << "fallback";
        QTest::newRow("comment lines")
            << QByteArray("; A1=semicolon\n# A1=hash\nA1=kept") << "A1" << true << "kept";
        // Plain QSettings reads unquoted commas as a string list; here the text must stay whole,
        // with its spaces and empty items.
        QTest::newRow("comma") << QByteArray("A1=abc,def") << "A1" << true << "abc,def";
        QTest::newRow("comma and space")
            << QByteArray("A1=Big, Fast") << "A1" << true << "Big, Fast";
        QTest::newRow("empty items") << QByteArray("A1=a,,b,") << "A1" << true << "a,,b,";
        QTest::newRow("semicolon") << QByteArray("A1=a;b") << "A1" << true << "a;b";
        QTest::newRow("semicolon after a space")
            << QByteArray("A1=x ; y") << "A1" << true << "x ; y";
        QTest::newRow("equals") << QByteArray("A1=a=b") << "A1" << true << "a=b";
        QTest::newRow("hash first") << QByteArray("A1=#1 server") << "A1" << true << "#1 server";
        QTest::newRow("quotes inside")
            << QByteArray("A1=say \"hi\" now") << "A1" << true << "say \"hi\" now";
        QTest::newRow("quoted commas")
            << QByteArray("A1=\"Big,Fast\"") << "A1" << true << "Big,Fast";
        QTest::newRow("quoted edge spaces")
            << QByteArray("A1=\"  padded  \"") << "A1" << true << "  padded  ";
        QTest::newRow("spaces around the equals sign")
            << QByteArray("A1 =  Home  ") << "A1" << true << "Home";
        // The file holds single backslashes here. \m and \d are no escapes, so the backslash
        // stays; in the next row the file holds a doubled one, which reads as one.
        QTest::newRow("windows path")
            << QByteArray("A1=C:\\maps\\de_dust") << "A1" << true << "C:\\maps\\de_dust";
        QTest::newRow("escaped backslash")
            << QByteArray("A1=C:\\\\maps") << "A1" << true << "C:\\maps";
        QTest::newRow("escaped quotes") << QByteArray("A1=\\\"q\\\"") << "A1" << true << "\"q\"";
        QTest::newRow("escaped line break and tab")
            << QByteArray("A1=a\\nb\\tc") << "A1" << true << "a\nb\tc";
        // The first escape ends at the next backslash and gives character 1; the second, 0x31, is
        // the digit "1".
        QTest::newRow("hex escapes")
            << QByteArray("A1=\\x1\\x31") << "A1" << true << QString(QChar(1)) + "1";
        QTest::newRow("backslash at the end") << QByteArray("A1=end\\") << "A1" << true << "end\\";
        QTest::newRow("utf-8") << QByteArray("A1=Caf\xc3\xa9 \xe2\x82\xac") << "A1" << true
                               << QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac");
        // QSettings marks typed values with a leading @. Such text must come back as text, while a
        // doubled @ at the start stands for a single one.
        QTest::newRow("looks like a byte array")
            << QByteArray("A1=@ByteArray(abc)") << "A1" << true << "@ByteArray(abc)";
        QTest::newRow("looks like nothing")
            << QByteArray("A1=@Invalid()") << "A1" << true << "@Invalid()";
        QTest::newRow("doubled at sign") << QByteArray("A1=@@at") << "A1" << true << "@at";
        // The test adds "\n" after the row, so the last line ends in CRLF as well.
        QTest::newRow("CRLF line ends")
            << QByteArray("A1=abc,def\r\nB1=x\r") << "A1" << true << "abc,def";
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

    // Every text comes back as it was written, and the file stays readable by
    // the plain INI reading of earlier versions.
    void valuesSurviveTheFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The tag also becomes part of file names in the test, so it must not hold a slash.
        auto row = [](const char* tag, const QString& value) {
            QTest::newRow(tag) << "A1" << value;
        };
        QTest::newRow("hash key") << "#"
                                  << "12";
        row("empty", "");
        row("comma", "abc,def");
        row("commas and spaces", "a, b, c");
        row("comma only", ",");
        row("double quotes", "say \"hi\"");
        row("wholly quoted", "\"quoted\"");
        row("lone quote", "\"");
        row("backslashes", "C:\\maps\\de_dust");
        row("backslash at the end", "end\\");
        // Backslash, n and x41 are ordinary characters here; left unescaped in the file they would
        // read back as a line break and "A".
        row("escape look-alike", "a\\nb\\x41");
        row("equals", "a=b");
        row("semicolon", "a;b");
        row("quotes and semicolon", "say \"hi\"; ok");
        row("hash first", "#1 server");
        row("section look-alike", "[Other]");
        row("percent", "%23");
        row("edge spaces", "  padded  ");
        row("only spaces", "   ");
        row("line breaks", "line1\nline2\r\nline3\r");
        row("tabs", "\tx\ty\t");
        // Written as \x1 with a bare "a1" behind it, this would read back as the one number 0x1a1,
        // so the digit after an escape needs care too. The next row asks the same of nul and "7".
        row("control then hex digit", QString(QChar(1)) + "a1");
        row("nul then digit", QString(QChar(0)) + "7");
        row("delete character", QString(QChar(0x7f)));
        row("non-ascii", QString::fromUtf8("Caf\xc3\xa9 \xc3\xbf \xe2\x82\xac \xf0\x9f\x98\x80"));
        row("at sign first", "@Variant(x)");
        row("two at signs", "@@");
    }
    void valuesSurviveTheFile() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A file name not yet cached by QSettings in this process.
        const QString path = dir_->filePath(QString("v-%1.ini").arg(QTest::currentDataTag()));
        {
            // The inner scope ends the store before the copy is made, so the copy holds what was
            // finally saved.
            QtSettingsStore store(path);
            store.write(key, value);
            QCOMPARE(store.read(key, "fallback"), value);
        }
        const QString copy = dir_->filePath(QString("copy-%1.ini").arg(QTest::currentDataTag()));
        QVERIFY(QFile::copy(path, copy));
        QtSettingsStore reread(copy);
        QVERIFY(reread.contains(key));
        QCOMPARE(reread.read(key, "fallback"), value);
        if (key == "#")
            QVERIFY2(readFile(path).contains("%23=12"), readFile(path).constData());

        // Qt's INI writing, as earlier versions used it, writes the same bytes,
        // and what it wrote reads back unchanged. QSettings shares a file once
        // read between its formats, so each side reads a copy of its own.
        const QString tag = QTest::currentDataTag();
        const QString older = dir_->filePath(QString("older-%1.ini").arg(tag));
        {
            QSettings qt(older, QSettings::IniFormat);
            qt.setValue("Bellwick/" + key, value);
        }
        QCOMPARE(readFile(path), readFile(older));
        const QString olderCopy = dir_->filePath(QString("older-copy-%1.ini").arg(tag));
        QVERIFY(QFile::copy(older, olderCopy));
        // Here the store reads what QSettings wrote; below, QSettings reads what the store wrote.
        QCOMPARE(QtSettingsStore(olderCopy).read(key, "fallback"), value);
        const QString ourCopy = dir_->filePath(QString("our-copy-%1.ini").arg(tag));
        QVERIFY(QFile::copy(path, ourCopy));
        QCOMPARE(QSettings(ourCopy, QSettings::IniFormat).value("Bellwick/" + key),
                 QVariant(value));
    }

    // A value typed into the file by hand reads as it stands, and the same
    // after any other setting has been saved.
    void handTypedValuesSurviveASave_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        // The file holds "Hoa", CR, CR, LF. Only the last CR belongs to the line end, so one stays
        // in the value; in the next row three of four stay.
        QTest::newRow("ends in CR") << QByteArray("A1=Hoa\r\r") << QStringLiteral("Hoa\r");
        QTest::newRow("several CRs") << QByteArray("A1=x\r\r\r\r") << QStringLiteral("x\r\r\r");
        // The escape takes four hex digits, d800, and the b after them is a letter. Half a pair
        // has no valid UTF-8 form, so a save that wrote it as plain text would lose it.
        QTest::newRow("escape for half a surrogate pair")
            << QByteArray("A1=a\\xd800b") << QStringLiteral("a") + QChar(0xD800) + u'b';
        // Empty parts of a key path are no parts, as QSettings looks keys up.
        QTest::newRow("section name between slashes")
            << QByteArray("[/Bellwick/]\nA1=Home") << QStringLiteral("Home");
        // A backslash separates key parts as a slash does, so this is an empty part followed by
        // A1.
        QTest::newRow("key after a backslash") << QByteArray("\\A1=Home") << QStringLiteral("Home");
        QTest::newRow("escape for a low half alone")
            << QByteArray("A1=\\xdc00") << QString(QChar(0xDC00));
    }
    void handTypedValuesSurviveASave() {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        const QString tag = QTest::currentDataTag();
        const QString path = dir_->filePath(QString("hand-%1.ini").arg(tag));
        QVERIFY(writeFile(path, "[Bellwick]\n" + line + "\n"));
        {
            QtSettingsStore store(path);
            QCOMPARE(store.read("A1", "fallback"), value);
            // Saving another key makes the store write the file again, and A1 has to come through
            // that unchanged.
            store.write("B1", "saved");
        }
        const QString copy = dir_->filePath(QString("hand-copy-%1.ini").arg(tag));
        QVERIFY(QFile::copy(path, copy));
        QCOMPARE(QtSettingsStore(copy).read("A1", "fallback"), value);
    }

    void otherSectionsStayAsWritten() {
        const QString path = dir_->filePath("shared.ini");
        // An INI reader may take List as two items and the \x in Path as an escape, so parsing
        // this section and writing it anew could change its bytes.
        const QByteArray other = "[Other]\nList=a, b\nPath=C:\\x\n";
        QVERIFY(writeFile(path, other + "\n[Bellwick]\nA1=old\n"));
        {
            QtSettingsStore store(path);
            store.write("A1", "new");
            store.sync();
        }
        const QByteArray bytes = readFile(path);
        QVERIFY2(bytes.contains(other), bytes.constData());
        QVERIFY2(bytes.contains("A1=new"), bytes.constData());
    }

    void removeDeletesOnlyThatKey() {
        const QString path = dir_->filePath("r.ini");
        QtSettingsStore store(path);
        store.write("A1", "one");
        // A10 begins with A1, so a removal that matched by prefix would take it too.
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
