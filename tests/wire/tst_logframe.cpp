/*
 * Checks how a raw log datagram is split into framing, secret, stamp and body, and how a log line
 * is reduced to its event text. Both tests run once per row of the table built by the function of
 * the same name plus _data, so a new case is a new row. The event rows go through the text and the
 * byte overload alike, which ties the two to one result.
 */
#include "wire/logframe.h"

#include <QTest>

using namespace bw;

// QTest keeps column values by meta type. Storing the optional itself keeps a missing secret apart
// from an empty one.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
const QByteArray kOob("\xFF\xFF\xFF\xFF", 4);
}

class TestLogFrame : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("framing");
        QTest::addColumn<std::optional<QByteArray>>("secret");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<QByteArray>("body");
        const std::optional<QByteArray> none;
        // The enums go through the table as int, so their columns need no meta type of their own;
        // parse() casts the results the same way.
        const int log = int(LogFraming::Log);
        const int secret = int(LogFraming::Secret);
        const int withL = int(LogStamp::WithL);
        const int bare = int(LogStamp::Bare);
        // Appending a string literal stops at its NUL, so the trailing NUL byte is added as a
        // one-byte QByteArray. The expected body lacks it but keeps the line feed.
        QTest::newRow("steam-era")
            << kOob + "log L 01/02/2024 - 10:00:00: \"Ann<2><STEAM_0:1:3><CT>\" say \"hi\"\n" +
                   QByteArray(1, '\0')
            << log << none << withL
            << QByteArray("L 01/02/2024 - 10:00:00: \"Ann<2><STEAM_0:1:3><CT>\" say \"hi\"\n");
        QTest::newRow("open engine, no L, no NUL")
            << kOob + "log 01/02/2024 - 10:00:00: Server say: \"x\"\n"
            << log << none << bare << QByteArray("01/02/2024 - 10:00:00: Server say: \"x\"\n");
        QTest::newRow("2000-era")
            << kOob + "log L 12/31/2000 - 23:59:59: \"Ann<12><WON:345>\" has entered the game\n" +
                   QByteArray(1, '\0')
            << log << none << withL
            << QByteArray("L 12/31/2000 - 23:59:59: \"Ann<12><WON:345>\" has entered the game\n");
        // The secret is what stands between S and the L of the stamp, here 12345. That L stays in
        // the body, so the stamp is still WithL.
        QTest::newRow("secret after log") << kOob + "log S12345L 01/02/2024 - 10:00:00: x\n"
                                          << secret << std::optional<QByteArray>("12345") << withL
                                          << QByteArray("L 01/02/2024 - 10:00:00: x\n");
        QTest::newRow("secret without log word")
            << kOob + "S-7L 01/02/2024 - 10:00:00: x\n"
            << secret << std::optional<QByteArray>("-7") << withL
            << QByteArray("L 01/02/2024 - 10:00:00: x\n");
        // Nothing between S and L still counts as the secret form: the optional holds an empty
        // array and is not none.
        QTest::newRow("empty secret") << kOob + "log SL 01/02/2024 - 10:00:00: x\n"
                                      << secret << std::optional<QByteArray>("") << withL
                                      << QByteArray("L 01/02/2024 - 10:00:00: x\n");
        QTest::newRow("source form without secret")
            << kOob + "RL 01/02/2024 - 10:00:00: x\n"
            << log << none << withL << QByteArray("L 01/02/2024 - 10:00:00: x\n");
        QTest::newRow("self-test without header")
            << QByteArray("Welcome to Bellwick\r\n") << int(LogFraming::None) << none
            << int(LogStamp::None) << QByteArray("Welcome to Bellwick\r\n");
        // A header with nothing behind it gives Unknown; None is for a datagram without the
        // header, as in the row above.
        QTest::newRow("only the header")
            << kOob << int(LogFraming::Unknown) << none << int(LogStamp::None) << QByteArray();
        QTest::newRow("header and NULs") << kOob + QByteArray(3, '\0') << int(LogFraming::Unknown)
                                         << none << int(LogStamp::None) << QByteArray();
        // Shares its first letter with the log word but is not it, so only the header is removed.
        QTest::newRow("rcon answer on the log port")
            << kOob + "lhello\n"
            << int(LogFraming::Unknown) << none << int(LogStamp::None) << QByteArray("lhello\n");
        QTest::newRow("log word, no stamp")
            << kOob + "log hello\n"
            << log << none << int(LogStamp::None) << QByteArray("hello\n");
        QTest::newRow("cut stamp") << kOob + "log L 01/02/2024 - 10:0" << log << none
                                   << int(LogStamp::None) << QByteArray("L 01/02/2024 - 10:0");
        // No stamp follows this S, so it stays in the body and the framing is plain Log.
        QTest::newRow("S word that is no secret")
            << kOob + "log Server cvar \"x\" = \"1\"\n"
            << log << none << int(LogStamp::None) << QByteArray("Server cvar \"x\" = \"1\"\n");
        QTest::newRow("letters where digits belong")
            << kOob + "log L 0a/02/2024 - 10:00:00: x\n"
            << log << none << int(LogStamp::None) << QByteArray("L 0a/02/2024 - 10:00:00: x\n");
    }
    void parse() {
        QFETCH(QByteArray, datagram);
        QFETCH(int, framing);
        QFETCH(std::optional<QByteArray>, secret);
        QFETCH(int, stamp);
        QFETCH(QByteArray, body);
        const LogDatagram d = parseLogDatagram(datagram);
        QCOMPARE(int(d.framing), framing);
        // Has to come first: a failed QCOMPARE leaves the function, so past it a wanted secret is
        // known to be there before *d.secret is read.
        QCOMPARE(d.secret.has_value(), secret.has_value());
        if (secret)
            QCOMPARE(*d.secret, *secret);
        QCOMPARE(int(d.stamp), stamp);
        QCOMPARE(d.body, body);
    }

    void eventText_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("event");
        QTest::newRow("L stamp") << "L 01/02/2024 - 10:00:00: \"Ann<2><BOT><CT>\" entered the game"
                                 << "\"Ann<2><BOT><CT>\" entered the game";
        QTest::newRow("bare stamp") << "01/02/2024 - 10:00:00: Server say: \"x\""
                                    << "Server say: \"x\"";
        QTest::newRow("classic split keeps log word")
            << "log L 12/31/2000 - 23:59:59: \"Ann<12><WON:345>\" has entered the game"
            << "\"Ann<12><WON:345>\" has entered the game";
        QTest::newRow("open engine through the classic split") << "log 01/02/2024 - 10:00:00: x"
                                                               << "x";
        // The whole line is stamp: 2 characters for L and its blank, 10 for the date, 3 for the
        // dash and its blanks, 8 for the time, 2 for the colon and blank, 25 together.
        QTest::newRow("empty event") << "L 01/02/2024 - 10:00:00: "
                                     << "";
        QTest::newRow("no stamp") << "Welcome to Bellwick"
                                  << "Welcome to Bellwick";
        // With 24 of those 25 characters the line counts as having no stamp and comes back whole.
        QTest::newRow("stamp without its blank") << "L 01/02/2024 - 10:00:00:"
                                                 << "L 01/02/2024 - 10:00:00:";
        QTest::newRow("log word alone") << "log x"
                                        << "log x";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("stamp inside, not in front") << "x L 01/02/2024 - 10:00:00: y"
                                                    << "x L 01/02/2024 - 10:00:00: y";
    }
    void eventText() {
        QFETCH(QString, line);
        QFETCH(QString, event);
        // The bw:: is needed: inside the class the plain name finds this test slot, which hides
        // the namespace function.
        QCOMPARE(bw::eventText(QStringView(line)).toString(), event);
        const QByteArray bytes = line.toLatin1();
        QCOMPARE(QString::fromLatin1(bw::eventText(QByteArrayView(bytes))), event);
        // The length covers what stands in front of the event, log word included: "log 01/02/2024
        // - 10:00:00: x" has 28 characters and an event of 1, which gives 27.
        QCOMPARE(stampLength(QStringView(line)), line.size() - event.size());
    }
};

QTEST_GUILESS_MAIN(TestLogFrame)
#include "tst_logframe.moc"
