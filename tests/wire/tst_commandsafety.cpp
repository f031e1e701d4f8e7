/*
 * Runs console command text through refusedInCommand, isSafeInCommand and commandProblem and
 * compares the answers with tables. The first two judge a piece of text and refuse quotes,
 * semicolons and control characters; the third judges a whole typed command, where quotes and
 * semicolons pass. Each slot ending in _data fills the rows, and Qt Test then calls the slot of
 * the same name once per row.
 */
#include "wire/commandsafety.h"

#include <QTest>

using namespace bw;

class TestCommandSafety : public QObject {
    Q_OBJECT
private slots:
    void refused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("map name") << "de_dust2" << QStringList{};
        QTest::newRow("steam id") << "STEAM_0:1:345" << QStringList{};
        QTest::newRow("user id") << "#12" << QStringList{};
        QTest::newRow("warning text")
            << u"Map changes to de_dust2 in 10 seconds! Grüße <3> 'quick'"_qs << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("second command") << "de_dust; quit" << QStringList{";"};
        QTest::newRow("quote") << "say \"hi\"" << QStringList{"\""};
        // CR and LF each occur twice in this text, yet the list names each once: the result is a
        // set of kinds to report, not a count of hits.
        QTest::newRow("line ends, each kind once") << "a\r\nb\r\nc" << QStringList{"CR", "LF"};
        QTest::newRow("in order of first appearance")
            << "\"x\";\ty" << QStringList{"\"", ";", "TAB"};
        QTest::newRow("NUL") << QString("a") + QChar(0) << QStringList{"NUL"};
        QTest::newRow("escape") << QString("a") + QChar(0x1B) << QStringList{"U+001B"};
        QTest::newRow("DEL") << QString(QChar(0x7F)) << QStringList{"DEL"};
        QTest::newRow("C1 control") << QString(QChar(0x85)) << QStringList{"U+0085"};
        // U+0085 is refused and U+00A0 is not, so a check that simply refused all non-ASCII text
        // would fail here.
        QTest::newRow("first character past the C1 range") << QString(QChar(0xA0)) << QStringList{};
    }
    void refused() {
        QFETCH(QString, text);
        QFETCH(QStringList, refused);
        QCOMPARE(refusedInCommand(text), refused);
        // Ties the two functions together: text is safe exactly when nothing is listed, which
        // makes empty text safe.
        QCOMPARE(isSafeInCommand(text), refused.isEmpty());
    }

    // A typed command may chain commands and quote; it may not carry a
    // second request or be cut short.
    void typedCommand_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("problem");
        QTest::newRow("plain") << "status"
                               << "";
        QTest::newRow("chained and quoted") << "say \"hi\"; users"
                                            << "";
        QTest::newRow("empty") << ""
                               << "a command is empty";
        QTest::newRow("blanks only") << " \t "
                                     << "a command is empty";
        QTest::newRow("LF") << "status\nquit"
                            << "a command holds a line end";
        QTest::newRow("CR") << "status\rquit"
                            << "a command holds a line end";
        QTest::newRow("NUL") << QString("status") + QChar(0) + "quit"
                             << "a command holds a NUL character";
    }
    void typedCommand() {
        QFETCH(QString, command);
        QFETCH(QString, problem);
        const std::optional<QString> said = commandProblem(command);
        QCOMPARE(said.has_value(), !problem.isEmpty());
        // Only the start is compared, so the message may go on with further detail without
        // breaking the rows.
        if (said)
            QVERIFY2(said->startsWith(problem), qPrintable(*said));
    }
};

QTEST_GUILESS_MAIN(TestCommandSafety)
#include "tst_commandsafety.moc"
