/*
 * Checks the reading of two kinds of player table in status answers: the tab-separated one of the
 * open engine and the Steam-era one with quoted names. For each table a classifier sorts lines
 * into kinds and a reader turns a player line into a struct, and the two must agree on which lines
 * are rows. A line of the wrong shape is no row at all, while a well-formed number outside its
 * range merely leaves that one field unknown. Most tables here exist to hold that difference in
 * place.
 */
#include "wire/statusrow.h"

#include <QTest>

using namespace bw;

// QTest keeps column values by their metatype, so both structs are declared before they are used
// in addColumn and QFETCH.
Q_DECLARE_METATYPE(bw::StatusRow)
Q_DECLARE_METATYPE(bw::SteamStatusRow)

namespace {

// One row as the open engine prints it.
QString row(int slot, const QString& ping, const QString& name,
            const QString& agent = QStringLiteral("0.21 (linux-amd64 4000)")) {
    // The frags are fixed at 3, which is why so many expected rows carry a 3. The name is
    // right-aligned in eight characters, so "Bob" gets five blanks in front that the reader has to
    // remove; the ping is padded to four in the same way. A longer name or ping is not cut and
    // pushes the rest to the right.
    return QStringLiteral("%1 %2 %3  n/a 0.01000 27005 %4\t%5\t127.0.0.1:27005")
        .arg(slot, 2)
        .arg(3, 5)
        .arg(ping, 4)
        .arg(agent)
        .arg(name, 8);
}

} // namespace

class TestStatusRow : public QObject {
    Q_OBJECT
private slots:
    // A line is a row to the classifier exactly when the reader reads it,
    // whatever CRs end it: the reply handler reads every line classified as
    // a row and takes the reading for granted.
    void classifierAgreesWithReader_data() {
        QTest::addColumn<QString>("line");
        const QString open = row(0, "20", "Bob");
        const QString steam = "# 1    \"Ann\" 8 STEAM_0:1:1   5 00:41   20    0 1.2.3.4:5";
        // None to three CRs are tried because a classifier and a reader that strip a different
        // number of them would disagree on the same line.
        for (const char* end : {"", "\r", "\r\r", "\r\r\r"}) {
            const QByteArray crs = QByteArray::number(qstrlen(end));
            QTest::newRow("open engine, CRs: " + crs) << open + QString::fromLatin1(end);
            QTest::newRow("Steam-era, CRs: " + crs) << steam + QString::fromLatin1(end);
        }
        // The fuzz target's finding: a loss of "-0" and two CRs.
        QTest::newRow("Steam-era, odd loss")
            << "# 1    \"Ann\" 8 STE5   3 999999999:00:00   20    -0\r\r";
    }
    void classifierAgreesWithReader() {
        QFETCH(QString, line);
        // The comparison works both ways: a row that can't be read fails, and so does a readable
        // line that is not classified as a row. Lines of both tables go through both pairs of
        // functions, so a line of one table also tests how the other pair treats a foreign line.
        // Which answer is right is left to the tables further down; only agreement counts here.
        QCOMPARE(classifyStatusLine(line) == StatusLineKind::Row, readStatusRow(line).has_value());
        QCOMPARE(classifySteamStatusLine(line) == SteamStatusLineKind::Row,
                 readSteamStatusRow(line).has_value());
    }

    void classify_data() {
        QTest::addColumn<QString>("line");
        // The kind travels as an int, so the enum needs no metatype of its own.
        QTest::addColumn<int>("kind");
        QTest::newRow("header") << "# score ping dev  lastmsg qport useragent\t\tname\t\taddress"
                                << int(StatusLineKind::Header);
        QTest::newRow("row") << row(0, "20", "Bob") << int(StatusLineKind::Row);
        // An empty line marks the end of the table, also when a CR is all it holds.
        QTest::newRow("end") << "" << int(StatusLineKind::End);
        QTest::newRow("end with CR") << "\r" << int(StatusLineKind::End);
        QTest::newRow("map line") << "map: crossfire" << int(StatusLineKind::Other);
        QTest::newRow("no server") << "no server running." << int(StatusLineKind::Other);
        // The Steam-era table reads differently and is not this one.
        QTest::newRow("steam-era row")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 127.0.0.1:27005"
            << int(StatusLineKind::Other);
        // Two tabs alone don't make a row; the first part must hold the numbers too.
        QTest::newRow("tabs but no numbers") << "a b\tname\taddr" << int(StatusLineKind::Other);
        // A row needs both tabs, one before the name and one before the address. Here the address
        // column is missing.
        QTest::newRow("one tab only") << " 0     3   20  n/a\tBob" << int(StatusLineKind::Other);
    }
    void classify() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        // A failure shows two numbers, which are the positions of the kinds in the enum.
        QCOMPARE(int(classifyStatusLine(line)), kind);
    }

    void read_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<StatusRow>("expected");
        const QString at = QStringLiteral("127.0.0.1:27005");
        // The expected values stand in the order slot, name, bot flag, frags, ping and address.
        // The five blanks that pad "Bob" to eight are gone from the name.
        QTest::newRow("short name loses its padding")
            << row(0, "20", "Bob") << true << StatusRow{0, "Bob", false, 3, 20, at};
        // The name is longer than its eight characters and arrives whole, since the tabs mark its
        // ends and not the column width.
        QTest::newRow("name longer than the column")
            << row(3, "999", "Bob Smith the Third") << true
            << StatusRow{3, "Bob Smith the Third", false, 3, 999, at};
        // A bot has neither ping nor address; the engine writes 0.0.0.0.
        QTest::newRow("bot") << QString(row(5, "Bot     ", "[BOT] Zed")).replace(at, "0.0.0.0")
                             << true << StatusRow{5, "[BOT] Zed", true, 3, {}, {}};
        // Where the ping would be, the line has a word of eight characters. The ping is then
        // unknown, but the address is kept and the player is not taken for a bot.
        QTest::newRow("still connecting")
            << row(7, "Connect ", "Ann") << true << StatusRow{7, "Ann", false, 3, {}, at};
        QTest::newRow("spawning") << row(7, "Spawning", "Ann") << true
                                  << StatusRow{7, "Ann", false, 3, {}, at};
        // The name begins like the table header, yet its position between the tabs makes it a
        // name.
        QTest::newRow("name like a header, tabs around")
            << row(1, "20", "# score ping") << true
            << StatusRow{1, "# score ping", false, 3, 20, at};
        QTest::newRow("name holds brackets, colons and non-ascii")
            << row(2, "20", u"<Åsa>: Димон"_qs) << true
            << StatusRow{2, u"<Åsa>: Димон"_qs, false, 3, 20, at};
        // The description may hold blanks and unbalanced brackets because the first tab ends it. A
        // reader that looked for the closing bracket would stop too early.
        QTest::newRow("client description with brackets and blanks")
            << row(4, "20", "Ann", "x) (y z (a-b 1)") << true
            << StatusRow{4, "Ann", false, 3, 20, at};
        // As the open engine prints it: the address without its port.
        QTest::newRow("negative frags, address without port")
            << " 9    -4   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t    Lefty\t10.0.0.7" << true
            << StatusRow{9, "Lefty", false, -4, 20, "10.0.0.7"};
        QTest::newRow("CR at the end")
            << row(0, "20", "Bob") + "\r" << true << StatusRow{0, "Bob", false, 3, 20, at};
        // The name column is eight blanks here, and a line without a name is not accepted as a
        // row.
        QTest::newRow("blank name") << row(0, "20", "") << false << StatusRow{};
        // A minus sign on the slot rejects the whole line. This differs from a slot that is too
        // large, which is left unknown while the row still counts.
        QTest::newRow("negative slot")
            << "-1     3   20  n/a 0.01000 27005 n/a (n/a-n/a 0)\t     Bob\t127.0.0.1:1" << false
            << StatusRow{};
        QTest::newRow("header") << "# score ping dev  lastmsg qport useragent\t\tname\t\taddress"
                                << false << StatusRow{};
    }

    // A number out of its range is unknown, and the player is still listed.
    void readNumbersInRange_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<StatusRow>("expected");
        // The numbers are put in without padding, so the widest ones move the later columns. The
        // reader has to go by blanks and tabs and not by fixed positions.
        const auto line = [](const char* slot, const char* frags, const char* ping) {
            return QStringLiteral("%1 %2 %3  n/a 0.01000 27005 0.21 (linux-amd64 4000)\t     "
                                  "Bob\t127.0.0.1")
                .arg(QLatin1String(slot), QLatin1String(frags), QLatin1String(ping));
        };
        const QString at = QStringLiteral("127.0.0.1");
        // 2147483647 is the largest 32-bit int and must still be read in the slot, the frags and
        // the ping.
        QTest::newRow("largest int everywhere")
            << line("2147483647", "2147483647", "2147483647")
            << StatusRow{2147483647, "Bob", false, 2147483647, 2147483647, at};
        QTest::newRow("smallest int of frags")
            << line("0", "-2147483648", "20") << StatusRow{0, "Bob", false, -2147483648, 20, at};
        // One more than the largest int makes the three numbers unknown together, but the name and
        // address are still there.
        QTest::newRow("one past an int everywhere")
            << line("2147483648", "2147483648", "2147483648")
            << StatusRow{{}, "Bob", false, {}, {}, at};
        // Frags may be negative, so their range has a lower end as well: -2147483648 in an earlier
        // row is read, and one less is unknown.
        QTest::newRow("frags one below an int")
            << line("0", "-2147483649", "20") << StatusRow{0, "Bob", false, {}, 20, at};
        // These numbers have 23 digits and don't fit 64 bits either, so reading them into a wider
        // type and comparing afterwards would not be enough.
        QTest::newRow("huge numbers") << line("99999999999999999999999", "-99999999999999999999999",
                                              "99999999999999999999999")
                                      << StatusRow{{}, "Bob", false, {}, {}, at};
        // A ping below zero is unknown, unlike the frags, where a minus sign is normal.
        QTest::newRow("negative ping")
            << line("0", "3", "-20") << StatusRow{0, "Bob", false, 3, {}, at};
    }
    void readNumbersInRange() {
        QFETCH(QString, line);
        QFETCH(StatusRow, expected);
        const std::optional<StatusRow> got = readStatusRow(line);
        // There is no column for whether the line is a row, as every line in this table must be
        // one. QVERIFY leaves the slot on failure, which protects the dereference below.
        QVERIFY(got.has_value());
        QCOMPARE(*got, expected);
        QCOMPARE(classifyStatusLine(line), StatusLineKind::Row);
    }
    void read() {
        QFETCH(QString, line);
        QFETCH(bool, isRow);
        QFETCH(StatusRow, expected);
        const std::optional<StatusRow> got = readStatusRow(line);
        QCOMPARE(got.has_value(), isRow);
        // The rows that are not accepted carry a default struct to fill the column, and it is not
        // compared.
        if (isRow)
            QCOMPARE(*got, expected);
    }

    void classifySteam_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::newRow("header") << "#      name userid uniqueid frag time ping loss adr"
                                << int(SteamStatusLineKind::Header);
        QTest::newRow("row") << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 127.0.0.1:27005"
                             << int(SteamStatusLineKind::Row);
        // The name holds the words of the header, so finding those words somewhere in a line is
        // not enough to call it the header.
        QTest::newRow("row of a player named like the header")
            << "# 2 \"x name userid uniqueid y\" 9 STEAM_0:0:7   0 01:02   30    0 "
               "127.0.0.1:27006"
            << int(SteamStatusLineKind::Row);
        QTest::newRow("footer") << "2 users" << int(SteamStatusLineKind::Footer);
        // The footer also appears when nobody is on the server, so a count of 0 has to be
        // recognised.
        QTest::newRow("empty table footer") << "0 users" << int(SteamStatusLineKind::Footer);
        QTest::newRow("server lines")
            << "map     :  boxroom at: 0 x, 0 y, 0 z" << int(SteamStatusLineKind::Other);
        // The open engine's row is foreign to this table, just as the Steam-era row is to the
        // other classifier above.
        QTest::newRow("open engine row")
            << " 0     3   20  n/a 0.01000 27005 0.21 (linux-amd64 1)\tBob\t127.0.0.1"
            << int(SteamStatusLineKind::Other);
        // This line has a user id, a Steam id and a name as well, but in another order and with
        // colons between them.
        QTest::newRow("users table row")
            << "     8 : STEAM_0:1:345 : Ann" << int(SteamStatusLineKind::Other);
    }
    void classifySteam() {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QCOMPARE(int(classifySteamStatusLine(line)), kind);
    }

    // Rows as "#%2i %8s %i %s %3i %02i:%02i %4i  %3i %s" prints them.
    void readSteam_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isRow");
        QTest::addColumn<SteamStatusRow>("expected");
        // The user id is kept as text, the time 00:41 becomes 41 seconds, and the address keeps
        // its port. The bot and proxy flags are left out and stay false.
        QTest::newRow("player")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 127.0.0.1:27005" << true
            << SteamStatusRow{"Ann", "8", "STEAM_0:1:345", 3, 41, 20, 0, "127.0.0.1:27005"};
        // With three parts the time is hours, minutes and seconds: 3600 + 2 * 60 + 3 = 3723. The
        // two-digit slot leaves no blank after the # sign, and the frags are negative.
        QTest::newRow("past an hour, h:mm:ss")
            << "#12 \"Bob Smith\" 31 STEAM_0:0:7 -12  1:02:03  999   15 10.1.2.3:27005" << true
            << SteamStatusRow{"Bob Smith", "31", "STEAM_0:0:7",   -12, 3723,
                              999,         15,   "10.1.2.3:27005"};
        // The line ends after the loss, and that is allowed for a bot. Of the two flags at the end
        // the first marks a bot and the second a proxy.
        QTest::newRow("bot has no address")
            << "# 2  \"Ringo\" 3 BOT   0 00:12    0    0" << true
            << SteamStatusRow{"Ringo", "3", "BOT", 0, 12, 0, 0, {}, true, false};
        // Two words stand where the frags would be, so the frags are unknown and the reading goes
        // on with the time: 05:00 is 300 seconds.
        QTest::newRow("proxy shows spectators instead of frags")
            << "# 3   \"HLTV\" 4 HLTV hltv:0/128 delay:30 05:00   10    0 127.0.0.1:27020" << true
            << SteamStatusRow{"HLTV", "4", "HLTV", {}, 300, 10, 0, "127.0.0.1:27020", false, true};
        // The name runs to the last quote, the one followed by the user id 5. Ending it at an
        // earlier quote would cut it to "say " or "say "hi".
        QTest::newRow("name with quotes and blanks")
            << "# 4 \"say \"hi\" 1\" 5 STEAM_ID_LAN   0 00:01   20    0 127.0.0.1:1" << true
            << SteamStatusRow{"say \"hi\" 1", "5", "STEAM_ID_LAN", 0, 1, 20, 0, "127.0.0.1:1"};
        QTest::newRow("CR at the end")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 127.0.0.1:27005\r" << true
            << SteamStatusRow{"Ann", "8", "STEAM_0:1:345", 3, 41, 20, 0, "127.0.0.1:27005"};
        // From here on the shape itself is wrong, so the line is no row. The user id must be a
        // number from its first character.
        QTest::newRow("user id not a number")
            << "# 1    \"Ann\" x8 STEAM_0:1:345   3 00:41   20    0 1.2.3.4:5" << false
            << SteamStatusRow{};
        // Without a colon 0041 can't be told apart as minutes and seconds.
        QTest::newRow("time not a time")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 0041   20    0 1.2.3.4:5" << false
            << SteamStatusRow{};
        // Nothing may follow the address.
        QTest::newRow("words after the address")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41   20    0 1.2.3.4:5 x" << false
            << SteamStatusRow{};
        QTest::newRow("header") << "#      name userid uniqueid frag time ping loss adr" << false
                                << SteamStatusRow{};
        // Floating-point parsers commonly accept nan, and inf as in the next row, so these words
        // would slip through if the numbers were read that way.
        QTest::newRow("nan for a ping")
            << "# 1    \"Ann\" 8 STEAM_0:1:345   3 00:41  nan    0 1.2.3.4:5" << false
            << SteamStatusRow{};
        QTest::newRow("inf for frags")
            << "# 1    \"Ann\" 8 STEAM_0:1:345 inf 00:41   20    0 1.2.3.4:5" << false
            << SteamStatusRow{};
    }

    // A number out of its range is unknown, and the player is still listed:
    // the connected time past an int of seconds, minutes or seconds of 60,
    // negative pings, a loss past 100 percent, a user id past an int.
    void readSteamNumbersInRange_data() {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("frags");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("ping");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<SteamStatusRow>("expected");
        // Fills in what is the same for each row: the name, the Steam id and the address. An empty
        // pair of braces in a call stands for an unknown number.
        const auto ann = [](QString userId, std::optional<int> frags, std::optional<int> seconds,
                            std::optional<int> ping, std::optional<int> loss) {
            return SteamStatusRow{"Ann", userId, "STEAM_0:1:345", frags, seconds,
                                  ping,  loss,   "1.2.3.4:5"};
        };
        // 596523 hours are 2147482800 seconds, 14 minutes add 840 and 7 seconds more give
        // 2147483647, the largest int. The next row is one second longer and is unknown.
        QTest::newRow("time at the largest int") << "8"
                                                 << "3"
                                                 << "596523:14:07"
                                                 << "20"
                                                 << "0" << ann("8", 3, 2147483647, 20, 0);
        QTest::newRow("time one second past an int") << "8"
                                                     << "3"
                                                     << "596523:14:08"
                                                     << "20"
                                                     << "0" << ann("8", 3, {}, 20, 0);
        // The hours alone come to 3599999996400 seconds. That fits 64 bits but not an int, so the
        // sum has to be checked in a wider type before it is narrowed.
        QTest::newRow("time with a long first part") << "8"
                                                     << "3"
                                                     << "999999999:00:00"
                                                     << "20"
                                                     << "0" << ann("8", 3, {}, 20, 0);
        // The first part has twenty digits and is past 64 bits by itself, so it must be refused
        // before it is multiplied.
        QTest::newRow("time past 64 bits") << "8"
                                           << "3"
                                           << "99999999999999999999:00:00"
                                           << "20"
                                           << "0" << ann("8", 3, {}, 20, 0);
        // 3600 + 59 * 60 + 59 = 7199, with minutes and seconds both at their upper limit of 59.
        QTest::newRow("last minute and second of an hour") << "8"
                                                           << "3"
                                                           << "1:59:59"
                                                           << "20"
                                                           << "0" << ann("8", 3, 7199, 20, 0);
        QTest::newRow("minutes of 60") << "8"
                                       << "3"
                                       << "1:60:00"
                                       << "20"
                                       << "0" << ann("8", 3, {}, 20, 0);
        // Seconds are limited to 59 in the two-part form too; 00:60 is not carried over into one
        // minute.
        QTest::newRow("seconds of 60") << "8"
                                       << "3"
                                       << "00:60"
                                       << "20"
                                       << "0" << ann("8", 3, {}, 20, 0);
        QTest::newRow("seconds of three digits") << "8"
                                                 << "3"
                                                 << "00:100"
                                                 << "20"
                                                 << "0" << ann("8", 3, {}, 20, 0);
        // A minus sign inside the time still leaves the line a row, and just the time is lost.
        QTest::newRow("negative seconds") << "8"
                                          << "3"
                                          << "00:-5"
                                          << "20"
                                          << "0" << ann("8", 3, {}, 20, 0);
        QTest::newRow("negative hours") << "8"
                                        << "3"
                                        << "-1:00:00"
                                        << "20"
                                        << "0" << ann("8", 3, {}, 20, 0);
        // The upper limits in one row: the user id, frags and ping at the largest int, and the
        // loss at 100 percent.
        QTest::newRow("largest int ping and frags")
            << "2147483647"
            << "2147483647"
            << "00:41"
            << "2147483647"
            << "100" << ann("2147483647", 2147483647, 41, 2147483647, 100);
        QTest::newRow("smallest int frags") << "8"
                                            << "-2147483648"
                                            << "00:41"
                                            << "20"
                                            << "0" << ann("8", -2147483648, 41, 20, 0);
        // The user id is text, so its unknown value is an empty string and not an empty optional.
        // The time and the loss are in range and are read as usual.
        QTest::newRow("one past an int") << "2147483648"
                                         << "2147483648"
                                         << "00:41"
                                         << "2147483648"
                                         << "0" << ann("", {}, 41, {}, 0);
        QTest::newRow("frags one below an int") << "8"
                                                << "-2147483649"
                                                << "00:41"
                                                << "20"
                                                << "0" << ann("8", {}, 41, 20, 0);
        // Forty digits in four fields at once leave the time of 41 seconds as the one number still
        // known.
        QTest::newRow("huge") << QString(40, u'9') << QString(40, u'9') << "00:41"
                              << QString(40, u'9') << QString(40, u'9') << ann("", {}, 41, {}, {});
        QTest::newRow("negative ping and loss") << "8"
                                                << "3"
                                                << "00:41"
                                                << "-1"
                                                << "-1" << ann("8", 3, 41, {}, {});
        // 101 is the first whole number past the limit; the row with the largest ping shows that
        // 100 is still accepted.
        QTest::newRow("loss past a hundred percent") << "8"
                                                     << "3"
                                                     << "00:41"
                                                     << "20"
                                                     << "101" << ann("8", 3, 41, 20, {});
    }
    void readSteamNumbersInRange() {
        QFETCH(QString, userId);
        QFETCH(QString, frags);
        QFETCH(QString, time);
        QFETCH(QString, ping);
        QFETCH(QString, loss);
        QFETCH(SteamStatusRow, expected);
        // The five texts are inserted in a single call, which replaces the markers in one pass, so
        // inserted text is not searched for further markers.
        const QString line =
            QStringLiteral("# 1    \"Ann\" %1 STEAM_0:1:345 %2 %3 %4  %5 1.2.3.4:5")
                .arg(userId, frags, time, ping, loss);
        const std::optional<SteamStatusRow> got = readSteamStatusRow(line);
        // The composed line is printed on failure, since the table holds only its parts.
        QVERIFY2(got.has_value(), qPrintable(line));
        QCOMPARE(*got, expected);
        // An unknown number must not change the kind of the line, or the player would drop out of
        // the list before the reader sees the row.
        QCOMPARE(classifySteamStatusLine(line), SteamStatusLineKind::Row);
    }
    void readSteam() {
        QFETCH(QString, line);
        QFETCH(bool, isRow);
        QFETCH(SteamStatusRow, expected);
        const std::optional<SteamStatusRow> got = readSteamStatusRow(line);
        QCOMPARE(got.has_value(), isRow);
        if (isRow)
            QCOMPARE(*got, expected);
    }
};

// Classifying and reading work on strings in memory, so the test runs without an application
// object or event loop.
QTEST_APPLESS_MAIN(TestStatusRow)
#include "tst_statusrow.moc"
