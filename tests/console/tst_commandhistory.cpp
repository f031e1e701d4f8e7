// The command history: walking it, searching it, and its file, which
// outlives the program and never holds the rcon password.

#include "console/commandhistory.h"
#include "support/filemode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using bw::CommandHistory;

namespace {

QString fileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(missing)");
    return QString::fromUtf8(f.readAll());
}

// Makes `folder` open for everyone to list, holding `file` if one is named.
bool makeOpenFolderHolding(const QString& folder, const QString& file) {
    if (!makeOpenFolder(folder))
        return false;
    if (file.isEmpty())
        return true;
    QFile f(folder + u'/' + file);
    return f.open(QIODevice::WriteOnly) && f.write("users\n") > 0;
}

} // namespace

class TestCommandHistory : public QObject {
    Q_OBJECT
private slots:
    // Up walks from the newest; the line being typed comes back at the bottom.
    void walkKeepsTheTypedLine() {
        CommandHistory h;
        for (const char* c : {"users", "maps *", "say hi"})
            h.add(QString::fromLatin1(c));
        QCOMPARE(h.older("sv_gr").value(), QStringLiteral("say hi"));
        QCOMPARE(h.older("say hi").value(), QStringLiteral("maps *"));
        QCOMPARE(h.older("maps *").value(), QStringLiteral("users"));
        QVERIFY(!h.older("users"));
        QCOMPARE(h.newer().value(), QStringLiteral("maps *"));
        QCOMPARE(h.newer().value(), QStringLiteral("say hi"));
        QCOMPARE(h.newer().value(), QStringLiteral("sv_gr"));
        QVERIFY(!h.newer());
        // Sending starts the next walk at the bottom again.
        h.older("x");
        h.add("status");
        QCOMPARE(h.walkIndex(), 4);
        QCOMPARE(h.older("").value(), QStringLiteral("status"));
    }

    void addSkipsEmptyAndRepeats() {
        CommandHistory h;
        h.add("users");
        h.add("users");
        h.add("");
        h.add("maps *");
        h.add("users");
        QCOMPARE(h.entries(), (QStringList{"users", "maps *", "users"}));
    }

    void searchBackIgnoresCase() {
        CommandHistory h;
        for (const char* c : {"sv_gravity 800", "say Hello", "SV_GRAVITY 100", "users"})
            h.add(QString::fromLatin1(c));
        QCOMPARE(h.searchBack("gravity", 4), 2);
        QCOMPARE(h.searchBack("gravity", 2), 0);
        QCOMPARE(h.searchBack("gravity", 0), -1);
        QCOMPARE(h.searchBack("hello", 99), 1);
        QCOMPARE(h.searchBack("nothing", 4), -1);
    }

    void keepsTheLastFiveHundred() {
        QTemporaryDir dir;
        const QString path = dir.filePath("h.txt");
        CommandHistory h;
        h.setFile(path);
        for (int i = 0; i < CommandHistory::kLimit + 20; ++i)
            h.add(QStringLiteral("cmd %1").arg(i));
        QCOMPARE(h.entries().size(), CommandHistory::kLimit);
        QCOMPARE(h.entries().first(), QStringLiteral("cmd 20"));
        CommandHistory again;
        again.setFile(path);
        QCOMPARE(again.entries(), h.entries());
    }

    // Read back after a restart, as the same text, from a private file in a
    // private folder made for it.
    void fileOutlivesTheProgram() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Marrowvale/history");
        const QString path = CommandHistory::fileFor(folder, "Game.Example.org", "27015");
        QCOMPARE(path, folder + "/game.example.org_27015.txt");
        const QStringList commands = {"say caf\u00e9 \\ back", "two\nlines\rhere", "users"};
        {
            CommandHistory h;
            h.setFile(path);
            QCOMPARE(h.entries(), QStringList{});
            for (const QString& c : commands)
                h.add(c);
            QVERIFY(h.lastWriteOk());
        }
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(fileText(path).count('\n'), 3);
        CommandHistory h;
        h.setFile(path);
        QCOMPARE(h.entries(), commands);
        QCOMPARE(h.older("").value(), QStringLiteral("users"));
    }

    // A history folder that is already there but open to others (made by
    // hand, or by an older build) is narrowed too: when the history is read,
    // whether or not this server has a file in it yet, and when a command
    // is written to a folder that appeared since.
    void existingFolderIsNarrowed_data() {
        QTest::addColumn<QString>("fileInFolder");
        QTest::addColumn<bool>("folderBeforeOpen");
        QTest::newRow("this server's history") << "h.example.org_27015.txt" << true;
        QTest::newRow("another server's history") << "other.example.org_27015.txt" << true;
        QTest::newRow("folder made after the open") << QString() << false;
    }
    void existingFolderIsNarrowed() {
        QFETCH(QString, fileInFolder);
        QFETCH(bool, folderBeforeOpen);
        QTemporaryDir dir;
        const QString folder = dir.filePath("history");
        const QString path = CommandHistory::fileFor(folder, "h.example.org", "27015");
        CommandHistory h;
        if (folderBeforeOpen) {
            QVERIFY(makeOpenFolderHolding(folder, fileInFolder));
            h.setFile(path);
        } else {
            h.setFile(path);
            QVERIFY(makeOpenFolderHolding(folder, fileInFolder));
            h.add("users");
            QVERIFY(h.lastWriteOk());
        }
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    // The password never reaches the file: a command that sets it, or one
    // that holds the password the console connected with (or one set since),
    // stays in memory only.
    void passwordNeverWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("h.txt");
        {
            CommandHistory h;
            h.addSecret("s3cret");
            h.setFile(path);
            h.add("users");
            h.add("rcon_password s3cret");
            h.add("say the password is s3cret");
            h.add("RCON_PASSWORD \"new one\"");
            h.add("echo new one");
            h.add("echo \"new one\"");
            h.add("sv_gravity 800");
            QCOMPARE(h.entries().size(), 7);
            QCOMPARE(h.older("").value(), QStringLiteral("sv_gravity 800"));
            QCOMPARE(h.older("").value(), QStringLiteral("echo \"new one\""));
        }
        const QString text = fileText(path);
        QCOMPARE(text, QStringLiteral("users\nsv_gravity 800\n"));
        QVERIFY(!text.contains("s3cret"));
        QVERIFY(!text.contains("new one"));
        CommandHistory h;
        h.setFile(path);
        QCOMPARE(h.entries(), (QStringList{"users", "sv_gravity 800"}));
    }

    void escapingRoundTrips_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << "say hi";
        QTest::newRow("backslashes") << "C:\\maps\\n\\";
        QTest::newRow("line breaks") << "a\nb\r\nc";
        QTest::newRow("escape look-alike") << "\\n is not a break";
    }
    void escapingRoundTrips() {
        QFETCH(QString, command);
        const QString line = CommandHistory::escaped(command);
        QVERIFY(!line.contains('\n') && !line.contains('\r'));
        QCOMPARE(CommandHistory::unescaped(line), command);
    }

    void fileNamesCannotEscapeTheFolder() {
        const QString path = CommandHistory::fileFor("/h", "../../etc/x", "1/2");
        QVERIFY2(path.startsWith("/h/") && path.count('/') == 2, qPrintable(path));
        QVERIFY(CommandHistory::fileFor("/h", "a_b", "1") !=
                CommandHistory::fileFor("/h", "a", "b_1"));
    }
};

QTEST_MAIN(TestCommandHistory)
#include "tst_commandhistory.moc"
