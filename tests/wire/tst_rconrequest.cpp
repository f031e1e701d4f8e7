/*
 * Checks how rcon requests are put together for two forms of command, one carrying a challenge
 * number and one without. The password goes between quotes, and the command follows as the raw
 * rest of the datagram, with no quotes of its own. An argument inside a command therefore has to
 * be quoted beforehand, which is what the last pair of slots covers: it either returns the
 * argument in a form that survives splitting or refuses it. Quoting works on text while the
 * builders take bytes, so encoding comes between the two.
 */
#include "wire/rconrequest.h"
#include "wire/text.h"

#include <QTest>

using namespace bw;

class TestRconRequest : public QObject {
    Q_OBJECT
private slots:
    void challengeRequest() {
        // The literal is split because the c of challenge is a hex digit and would be read as part
        // of the last \xFF escape. This request does end with a line feed, unlike the commands
        // below.
        QCOMPARE(buildChallengeRequest(), QByteArray("\xFF\xFF\xFF\xFF"
                                                     "challenge rcon\n"));
    }

    void challengeCommand_data() {
        QTest::addColumn<quint32>("challenge");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("maps, raw rest of the line")
            << quint32(1234567890) << QByteArray("pw") << QByteArray("maps *")
            << QByteArray("\xFF\xFF\xFF\xFFrcon 1234567890 \"pw\" maps *");
        // 4294967295 is the largest 32-bit unsigned value; printed as a signed number it would
        // come out as -1.
        QTest::newRow("largest challenge")
            << quint32(4294967295u) << QByteArray("pw") << QByteArray("status")
            << QByteArray("\xFF\xFF\xFF\xFFrcon 4294967295 \"pw\" status");
        QTest::newRow("zero challenge, empty password keeps its quotes")
            << quint32(0) << QByteArray() << QByteArray("users")
            << QByteArray("\xFF\xFF\xFF\xFFrcon 0 \"\" users");
        QTest::newRow("quoted argument inside the command travels as typed")
            << quint32(7) << QByteArray("pw") << QByteArray("kick \"Bob Smith\"")
            << QByteArray("\xFF\xFF\xFF\xFFrcon 7 \"pw\" kick \"Bob Smith\"");
        // This dialect encodes as UTF-8, so ä becomes C3 A4 and ë becomes C3 AB, two bytes each.
        QTest::newRow("utf-8 bytes")
            << quint32(7) << text::encode(Dialect::Challenge, u"pä"_qs)
            << text::encode(Dialect::Challenge, u"say Zoë"_qs)
            << QByteArray("\xFF\xFF\xFF\xFFrcon 7 \"p\xC3\xA4\" say Zo\xC3\xAB");
    }
    void challengeCommand() {
        QFETCH(quint32, challenge);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        const QByteArray d = buildChallengeCommand(challenge, password, command);
        QCOMPARE(d, expected);
        QVERIFY(!d.endsWith('\n'));
    }

    void plainCommand_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("status") << QByteArray("pw") << QByteArray("status")
                                << QByteArray("\xFF\xFF\xFF\xFFrcon \"pw\" status");
        QTest::newRow("say with a quoted argument")
            << QByteArray("pw") << QByteArray("say \"hello there\"")
            << QByteArray("\xFF\xFF\xFF\xFFrcon \"pw\" say \"hello there\"");
        // The blank after the password quotes is written even when no command follows it.
        QTest::newRow("empty password and command")
            << QByteArray() << QByteArray() << QByteArray("\xFF\xFF\xFF\xFFrcon \"\" ");
    }
    void plainCommand() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        QCOMPARE(buildPlainCommand(password, command), expected);
    }

    void quoteArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("carried");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain word stays bare") << "de_dust2" << true << "de_dust2";
        QTest::newRow("star stays bare") << "*" << true << "*";
        QTest::newRow("steam id has colons") << "STEAM_0:1:345" << true << "\"STEAM_0:1:345\"";
        QTest::newRow("user id with hash") << "#12" << true << "#12";
        QTest::newRow("blank inside") << "Bob Smith" << true << "\"Bob Smith\"";
        // An empty argument is carried as a pair of quotes, since without them nothing would be
        // left to mark its place.
        QTest::newRow("empty") << "" << true << "\"\"";
        QTest::newRow("apostrophe splits") << "Bob's" << true << "\"Bob's\"";
        QTest::newRow("brackets split") << "x(1)" << true << "\"x(1)\"";
        QTest::newRow("comma splits") << "a,b" << true << "\"a,b\"";
        QTest::newRow("braces split") << "{x}" << true << "\"{x}\"";
        QTest::newRow("double slash starts a comment") << "http://x" << true << "\"http://x\"";
        QTest::newRow("single slash is harmless") << "a/b" << true << "a/b";
        QTest::newRow("angle brackets and non-ascii") << u"<Zoë>"_qs << true << u"<Zoë>"_qs;
        QTest::newRow("backslash inside a bare word") << "a\\b" << true << "a\\b";
        // Once quoted, the word would put its backslash directly before the closing quote, so it
        // is refused. The bare word in the row above needs no quotes and keeps its backslash.
        QTest::newRow("backslash at the end of a quoted word") << "a b\\" << false << "";
        QTest::newRow("double quote") << "say \"x\"" << false << "";
        QTest::newRow("line feed") << "a\nb" << false << "";
        // Built from a QChar because a "\0" literal would convert to an empty string, which is a
        // valid argument.
        QTest::newRow("NUL") << QString(QChar(0)) << false << "";
        QTest::newRow("semicolon kept inside quotes") << "a;b" << true << "\"a;b\"";
    }
    void quoteArgument() {
        QFETCH(QString, argument);
        QFETCH(bool, carried);
        QFETCH(QString, quoted);
        // The bw:: prefix is needed: inside the class the plain name means this test slot, which
        // hides the function.
        const std::optional<QString> q = bw::quoteArgument(argument);
        QCOMPARE(q.has_value(), carried);
        // A refused argument has no value to dereference, so the empty text in the third column of
        // those rows is not compared.
        if (carried)
            QCOMPARE(*q, quoted);
    }
};

QTEST_GUILESS_MAIN(TestRconRequest)
#include "tst_rconrequest.moc"
