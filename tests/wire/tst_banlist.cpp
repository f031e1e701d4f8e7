// The ban lists as each engine prints them, from the bytes the servers sent.

#include "wire/banlist.h"

#include <QTest>

using namespace bw;

using Bans = QList<Ban>;
// QFETCH and addColumn carry each column as a QVariant, so both optional types are declared to the
// meta-type system.
Q_DECLARE_METATYPE(std::optional<Bans>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Permanent means no minutes and both flags left at their defaults.
Ban permanent(const QString& target) {
    return Ban{target, std::nullopt};
}
Ban timed(const QString& target, double minutes) {
    return Ban{target, minutes};
}
// The minutes are as empty as in a permanent ban, so only the fourth field tells the two apart;
// without it a garbled time would compare equal to a permanent ban.
Ban unknown(const QString& target) {
    return Ban{target, std::nullopt, false, true};
}
} // namespace

// Qt Test runs each _data slot before the slot it is named after and repeats that slot per row.
// The tables separate two outcomes throughout: an empty list means the server has no bans, while
// an empty optional means the lines were no ban list at all.
class TestBanList : public QObject {
    Q_OBJECT
private slots:
    void idBans_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("emptyMeansNone");
        QTest::addColumn<std::optional<Bans>>("bans");
        QTest::newRow("Steam-era, empty")
            << QStringList{"UserID filter list: empty"} << false << std::optional<Bans>(Bans{});
        QTest::newRow("Steam-era, two entries")
            << QStringList{"UserID filter list: 2 entries", "1 STEAM_0:1:345 : permanent",
                           "2 STEAM_0:1:7 : 30.000 min"}
            << false
            << std::optional<Bans>(Bans{permanent("STEAM_0:1:345"), timed("STEAM_0:1:7", 30.0)});
        // STEAM_ID_LAN has none of the usual colons and digits, yet it must be kept as a target.
        QTest::newRow("under sv_lan")
            << QStringList{"UserID filter list: 1 entries", "1 STEAM_ID_LAN : 5.000 min"} << false
            << std::optional<Bans>(Bans{timed("STEAM_ID_LAN", 5.0)});
        QTest::newRow("2000-era, a number for an id")
            << QStringList{"UserID filter list: 1 entries", "1 23434 : 20.000 min"} << false
            << std::optional<Bans>(Bans{timed("23434", 20.0)});
        // The flag decides what no lines at all mean: with true they are an empty list, with
        // false, two rows below, they are no answer.
        QTest::newRow("open engine, nothing")
            << QStringList{} << true << std::optional<Bans>(Bans{});
        QTest::newRow("no answer where an empty list says so")
            << QStringList{} << false << std::optional<Bans>();
        // The flag is true here, but it covers only an answer without lines; an error line must
        // not be taken for an empty list.
        QTest::newRow("unknown command")
            << QStringList{"Unknown command \"listid\""} << true << std::optional<Bans>();
        QTest::newRow("refused") << QStringList{"Bad rcon_password."} << false
                                 << std::optional<Bans>();
        // An id that could not go back into removeid as one argument is
        // not listed as one that can be removed.
        QTest::newRow("entries that are none")
            << QStringList{"UserID filter list: 3 entries", "1 STEAM_0:1:2;quit : permanent",
                           "x STEAM_0:1:3 : permanent",     "3 STEAM_0:1:4 : soon",
                           "0 STEAM_0:1:5 : permanent",     "5 STEAM_0:1:6 : 1.000 min later"}
            << false << std::optional<Bans>(Bans{});
    }
    // In the last row the header is accepted, so the result is an empty list and not an empty
    // optional, although all five entries are turned down: for the id, the place "x", the time
    // "soon", the place 0 and the text after "min".
    void idBans() {
        QFETCH(QStringList, lines);
        QFETCH(bool, emptyMeansNone);
        QFETCH(std::optional<Bans>, bans);
        QCOMPARE(readIdBans(lines, emptyMeansNone), bans);
    }

    void addressBans_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<std::optional<Bans>>("bans");
        QTest::newRow("Steam-era")
            << QStringList{"IP filter list:", " 10.  1.  2.  3 : 30.000 min",
                           " 10.  9.  9.  9 : permanent"}
            << std::optional<Bans>(Bans{timed("10.1.2.3", 30.0), permanent("10.9.9.9")});
        QTest::newRow("Steam-era, empty")
            << QStringList{"IP filter list: empty"} << std::optional<Bans>(Bans{});
        // The mask stays part of the target. The third field is set only for the timed entry; the
        // permanent one leaves it false.
        QTest::newRow("open engine")
            << QStringList{"IP filter list:", "10.1.2.3/32 (1822.945068 minutes)",
                           "10.9.9.9/32 (permanent)"}
            << std::optional<Bans>(
                   Bans{Ban{"10.1.2.3/32", 1822.945068, true}, permanent("10.9.9.9/32")});
        QTest::newRow("open engine, empty")
            << QStringList{"IP filter list is empty"} << std::optional<Bans>(Bans{});
        QTest::newRow("no answer") << QStringList{} << std::optional<Bans>();
        QTest::newRow("usage") << QStringList{"Usage: listip [ipaddress]"} << std::optional<Bans>();
        // These fail on a part above 255, a mask above 32, text after the mask's place and a
        // missing fourth part. The header still makes it a list, hence empty and not absent.
        QTest::newRow("addresses that are none")
            << QStringList{"IP filter list:", "300.1.2.3 : permanent", "10.1.2.3/33 (permanent)",
                           "10.1.2.3;quit (permanent)", "10.1.2 : permanent"}
            << std::optional<Bans>(Bans{});
    }

    // A time out of its range is unknown, and the ban is still listed so
    // that it can be lifted: the edges of the range, negative, NaN,
    // infinite, huge and garbled times, in every list's shape.
    void timesOutOfRange_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<std::optional<double>>("minutes"); // none: unknown
        const std::optional<double> none;
        QTest::newRow("zero") << "0.000" << std::optional<double>(0.0);
        // Negative zero equals zero when doubles are compared, so this row holds for either sign,
        // but it must not be refused as negative.
        QTest::newRow("negative zero") << "-0.000" << std::optional<double>(0.0);
        QTest::newRow("longest") << "1000000000000.000" << std::optional<double>(kLongestBanTime);
        // Near 10^12 neighbouring doubles lie about 0.0001 apart, so the extra 0.001 survives the
        // conversion and the limit can be tested this closely.
        QTest::newRow("just past the longest") << "1000000000000.001" << none;
        QTest::newRow("huge") << "340282346638528859811704183484516925440.000" << none;
        // A 1 with 400 zeros is beyond the largest double, about 1.8 * 10^308, so the conversion
        // itself cannot give a finite number.
        QTest::newRow("past a double") << "1" + QString(400, u'0') + ".000" << none;
        QTest::newRow("just below zero") << "-0.001" << none;
        QTest::newRow("negative") << "-1.000" << none;
        QTest::newRow("nan") << "nan" << none;
        QTest::newRow("negative nan") << "-nan" << none;
        QTest::newRow("inf") << "inf" << none;
        QTest::newRow("negative inf") << "-inf" << none;
        QTest::newRow("two points") << "1.2.3" << none;
    }
    void timesOutOfRange() {
        QFETCH(QString, time);
        QFETCH(std::optional<double>, minutes);
        // An unknown time leaves the third field false even in the open engine's shape, where a
        // known time sets it.
        const auto expect = [&](const QString& target, bool endsAtUptime) {
            return minutes ? Ban{target, minutes, endsAtUptime} : unknown(target);
        };
        QCOMPARE(readIdBans({"UserID filter list: 1 entries", "1 STEAM_0:1:5 : " + time + " min"},
                            false),
                 std::optional<Bans>(Bans{expect("STEAM_0:1:5", false)}));
        QCOMPARE(readAddressBans({"IP filter list:", " 10.  1.  2.  3 : " + time + " min"}),
                 std::optional<Bans>(Bans{expect("10.1.2.3", false)}));
        QCOMPARE(readAddressBans({"IP filter list:", "10.1.2.3/32 (" + time + " minutes)"}),
                 std::optional<Bans>(Bans{expect("10.1.2.3/32", true)}));
    }

    // The place before an id only counts the entries: a long one still lists
    // the ban.
    void longPlace() {
        // Thirty nines do not fit a 64-bit integer, so the place cannot be required to convert to
        // one.
        QCOMPARE(readIdBans({"UserID filter list: 1 entries",
                             QString(30, u'9') + " STEAM_0:1:5 : permanent"},
                            false),
                 std::optional<Bans>(Bans{permanent("STEAM_0:1:5")}));
    }
    void addressBans() {
        QFETCH(QStringList, lines);
        QFETCH(std::optional<Bans>, bans);
        QCOMPARE(readAddressBans(lines), bans);
    }

    void longListIsBounded() {
        QStringList lines{"IP filter list:"};
        // The index is spread over two parts of the address to keep the entries distinct: i = 300
        // gives 10.1.44.1.
        for (int i = 0; i < kMaxBans + 10; ++i)
            lines << QStringLiteral("10.%1.%2.1 : permanent").arg(i / 256 % 256).arg(i % 256);
        // A list past the limit is cut to it and still returned, not refused as a whole.
        QCOMPARE(readAddressBans(lines)->size(), kMaxBans);
    }
};

QTEST_APPLESS_MAIN(TestBanList)
#include "tst_banlist.moc"
