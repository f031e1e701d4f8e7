/*
 * Checks how the answer to a map listing command is read line by line, in three dialects. The
 * order of the lines matters, because the reader remembers whether a listing is open: under
 * Challenge a ruler of dashes opens it for bare names and a line that is no map closes it again. A
 * row of the table is therefore a whole answer with one expectation per line, run through a single
 * reader. Two smaller tests cover the text kept as listed and the return to a fresh state.
 */
#include "wire/mapline.h"

#include <QTest>

using namespace bw;

namespace {

// The wanted reading of one line, paired with its input line by index.
struct Expect {
    // True also for lines that only frame the listing, such as the ruler or the directory line.
    bool listing;
    // Can be true while name is empty: the classic reading counts a map line whose name was cut
    // away entirely.
    bool entry;
    QString name;
    bool outdated = false;
};

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// be done at global scope.
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(QList<Expect>)

class TestMapLine : public QObject {
    Q_OBJECT
private slots:
    // Whole answers, line by line through one reader.
    void answers_data() {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<Expect>>("expected");
        const int classic = int(Dialect::Classic);
        const int challenge = int(Dialect::Challenge);
        const int plain = int(Dialect::Plain);

        // Classic takes (fs) lines as maps, but a (pak) line only as part of the listing. For
        // "(fs) ab" the cut of four characters leaves nothing, so the entry has an empty name.
        QTest::newRow("classic, won-era listing")
            << classic << QStringList{"",
                                      "Dir:  cstrike",
                                      "-------------",
                                      "(fs) de_dust.bsp",
                                      "(fs) maps/alpha.bsp",
                                      "(fs) ab",
                                      "(pak) crossfire.bsp",
                                      "x.bsp",
                                      "Usage:  maps <substring>"}
            << QList<Expect>{{false, false, ""},      {true, false, ""},     {true, false, ""},
                             {true, true, "de_dust"}, {true, true, "alpha"}, {true, true, ""},
                             {true, false, ""},       {false, false, ""},    {false, false, ""}};
        // The cut is by count, not by extension. "x.bsp" with a CR behind it has six characters;
        // without the last four, "x." remains.
        QTest::newRow("classic keeps cutting four characters")
            << classic << QStringList{"(fs) maps/x.bsp\r", "(fs) y.BSP", "(fs)", "----"}
            << QList<Expect>{
                   {true, true, "x."}, {true, true, "y"}, {true, true, ""}, {true, false, ""}};

        // Unlike Classic, this dialect counts (pak) lines as maps. The folder and an upper-case
        // extension are dropped from the name too.
        QTest::newRow("won-era listing over challenge")
            << challenge << QStringList{"",
                                        "Dir:  valve",
                                        "-------------",
                                        "(fs) de_dust.bsp",
                                        "(pak) crossfire.bsp",
                                        "(pak) sub/x.BSP",
                                        ""}
            << QList<Expect>{{false, false, ""},      {true, false, ""},         {true, false, ""},
                             {true, true, "de_dust"}, {true, true, "crossfire"}, {true, true, "x"},
                             {false, false, ""}};
        QTest::newRow("steam-era listing")
            << challenge
            << QStringList{"-------------", "OUTDATED:  old_map.bsp", "de_dust2.bsp",
                           "cs_office.bsp", "Some other answer"}
            << QList<Expect>{{true, false, ""},
                             {true, true, "old_map", true},
                             {true, true, "de_dust2"},
                             {true, true, "cs_office"},
                             {false, false, ""}};
        QTest::newRow("bare names need the ruler")
            << challenge << QStringList{"de_dust2.bsp", "-------------", "de_dust2.bsp"}
            << QList<Expect>{{false, false, ""}, {true, false, ""}, {true, true, "de_dust2"}};
        // The third line ends in .bsp but is a sentence, so it closes the listing. After it b.bsp
        // is refused, although a.bsp was taken just before.
        QTest::newRow("a line that is no map ends the listing")
            << challenge
            << QStringList{"-------------", "a.bsp", "map change failed: x.bsp", "b.bsp",
                           "with blank.bsp"}
            << QList<Expect>{{true, false, ""},
                             {true, true, "a"},
                             {false, false, ""},
                             {false, false, ""},
                             {false, false, ""}};
        QTest::newRow("usage answer")
            << challenge << QStringList{"Usage:  maps <substring>", "maps * for full listing"}
            << QList<Expect>{{false, false, ""}, {false, false, ""}};

        // The name is what stands before the parenthesis, without the padding. Names come before
        // the ruler here, so Plain must not wait for one. The ruler and the directory line belong
        // to the listing but are no entries.
        QTest::newRow("open engine table")
            << plain
            << QStringList{"       crossfire (Half-Life) ^3Crossfire^7 ^2ZHLT 3.4 J.A.C.K.^7",
                           "      boot_camp (Half-Life) ^3^7 ^2 ^7",
                           "a_very_long_map_name_here (Half-Life extended) ^3^7 ^2 ^7",
                           "            old (Quake) ^3^7 ^2 ^7",
                           "-------------------",
                           "Directory: \"valve/maps\" - Maps listed: 4"}
            << QList<Expect>{{true, true, "crossfire"},
                             {true, true, "boot_camp"},
                             {true, true, "a_very_long_map_name_here"},
                             {true, true, "old"},
                             {true, false, ""},
                             {true, false, ""}};
        QTest::newRow("open engine, colours already stripped")
            << plain << QStringList{"       crossfire (Half-Life) Crossfire  "}
            << QList<Expect>{{true, true, "crossfire"}};
        // These come close to a table line: the first has two words before its parenthesis and
        // nothing after it, the second has no blank after the closing one.
        QTest::newRow("open engine, lines of the same shape that are no maps")
            << plain
            << QStringList{"Xash3D FWGS (build 4321)", "version (Half-Life)x",
                           "^3Warning: ^7Unknown command \"maps *\"",
                           "No related map found in \"valve/maps\""}
            << QList<Expect>{
                   {false, false, ""}, {false, false, ""}, {false, false, ""}, {false, false, ""}};
    }
    void answers() {
        QFETCH(int, dialect);
        QFETCH(QStringList, lines);
        QFETCH(QList<Expect>, expected);
        // Guards the expected[i] below: a row with too few expectations fails here instead of
        // reading past the end.
        QCOMPARE(lines.size(), expected.size());
        // Made once per row, outside the loop, so that what one line opens or closes still holds
        // for the next.
        MapListReader reader{Dialect(dialect)};
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const MapLine m = reader.read(lines[i]);
            // Zero-based index and text of the line, given as the failure message; the row name
            // alone would not tell which line went wrong.
            const QByteArray where = QByteArray::number(i) + ": " + lines[i].toUtf8();
            QVERIFY2(m.listing == expected[i].listing, where);
            QVERIFY2(m.entry == expected[i].entry, where);
            QVERIFY2(m.name == expected[i].name, where + " gave " + m.name.toUtf8());
            QVERIFY2(m.outdated == expected[i].outdated, where);
        }
    }

    void listedText() {
        MapListReader classic{Dialect::Classic};
        // listed loses only the prefix and keeps folder and extension, while name would be "alpha"
        // for this line.
        QCOMPARE(classic.read(u"(fs) maps/alpha.bsp").listed, QStringLiteral("maps/alpha.bsp"));
        MapListReader steam{Dialect::Challenge};
        // Read only for its effect on the reader; the result is of no interest.
        steam.read(u"-------------");
        QCOMPARE(steam.read(u"OUTDATED:  old.bsp").listed, QStringLiteral("old.bsp"));
        QCOMPARE(steam.read(u"(pak) sub/x.bsp").listed, QStringLiteral("sub/x.bsp"));
    }

    void resetForgetsTheRuler() {
        MapListReader r{Dialect::Challenge};
        r.read(u"-------------");
        r.reset();
        // Without the reset this bare name would be an entry, since the ruler came before it.
        QVERIFY(!r.read(u"de_dust.bsp").entry);
    }
};

QTEST_GUILESS_MAIN(TestMapLine)
#include "tst_mapline.moc"
