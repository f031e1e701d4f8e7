/*
 * Checks the text helpers that validate and decode received bytes, encode text for a dialect,
 * split colour codes and read integers. Each test slot has a partner ending in _data that Qt Test
 * calls first to fill a table; the test slot then runs once per row and QFETCH takes the columns
 * by name. A column's name and type therefore have to agree between the two slots, and a mismatch
 * shows only at run time.
 */
#include "wire/text.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace bw;
using text::ColourRun;

Q_DECLARE_METATYPE(QList<ColourRun>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// All four bounds are qint64, even the int ones, because the min and max columns are qint64 and a
// cell of another type is refused at run time.
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kLongMin = std::numeric_limits<qint64>::min();
constexpr qint64 kLongMax = std::numeric_limits<qint64>::max();
} // namespace

class TestText : public QObject {
    Q_OBJECT
private slots:
    void utf8Validity_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QByteArray() << true;
        // The length 3 keeps the NUL and the b; without it the array would end at the NUL and the
        // row would test only "a".
        QTest::newRow("ascii with NUL") << QByteArray("a\0b", 3) << true;
        QTest::newRow("two bytes") << QByteArray("Zo\xC3\xAB") << true;
        QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << true;
        // Decodes to U+10FFFF, the top of Unicode; the F4 90 80 80 row below would be U+110000,
        // one further.
        QTest::newRow("four bytes, highest") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("U+FFFE is a code point") << QByteArray("\xEF\xBF\xBE") << true;
        QTest::newRow("windows-1252 e-diaeresis") << QByteArray("Zo\xEB") << false;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        // C0 AF would decode to 2F, a slash that fits in one byte. Longer spellings of a code
        // point are invalid, and C1 BF for 7F is the same case.
        QTest::newRow("overlong slash C0 AF") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong C1 BF") << QByteArray("\xC1\xBF") << false;
        QTest::newRow("overlong three bytes E0 80 AF") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("overlong four bytes F0 80 80 AF") << QByteArray("\xF0\x80\x80\xAF") << false;
        // Would decode to U+D800, the first surrogate, which UTF-8 may not hold; ED 9F BF in the
        // next row is U+D7FF and still valid.
        QTest::newRow("surrogate ED A0 80") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("last before surrogates ED 9F BF") << QByteArray("\xED\x9F\xBF") << true;
        QTest::newRow("above U+10FFFF F4 90 80 80") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << false;
        QTest::newRow("FF byte") << QByteArray("\xFF") << false;
        QTest::newRow("cut two-byte sequence at the end") << QByteArray("ab\xC3") << false;
        QTest::newRow("cut four-byte sequence at the end") << QByteArray("\xF0\x9F\x98") << false;
        // The hex escape stops before x, which is no hex digit, so the third byte is the letter x
        // and not a continuation byte between 80 and BF.
        QTest::newRow("ascii where a continuation belongs") << QByteArray("\xE2\x82x") << false;
    }
    void utf8Validity() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(text::isValidUtf8(bytes), valid);
        // Only the bytes of the view are read, never what lies past them.
        if (!bytes.isEmpty())
            QCOMPARE(text::isValidUtf8(QByteArrayView(bytes).chopped(1)),
                     text::isValidUtf8(bytes.chopped(1)));
    }

    void decodeLine_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("\"Ann<2><STEAM_0:1:3><CT>\" say \"hi\"")
                               << "\"Ann<2><STEAM_0:1:3><CT>\" say \"hi\"";
        QTest::newRow("utf-8 name") << QByteArray("Zo\xC3\xAB \xE6\x97\xA5") << u"Zoë 日"_qs;
        // EB followed by a blank is not UTF-8, so the whole line is read as windows-1252. There 80
        // is the euro sign, whereas Latin-1 has a control character in that place.
        QTest::newRow("windows-1252 name") << QByteArray("Zo\xEB \x80") << u"Zoë €"_qs;
        QTest::newRow("overlong falls back to windows-1252") << QByteArray("\xC0\xAF") << u"À¯"_qs;
        QTest::newRow("surrogate falls back to windows-1252")
            << QByteArray("\xED\xA0\x80") << u"í\u00A0€"_qs;
        QTest::newRow("cut utf-8 falls back to windows-1252") << QByteArray("Zo\xC3") << u"ZoÃ"_qs;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_qs;
    }
    void decodeLine() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(text::decodeLine(bytes), text);
    }

    void encode_data() {
        // The dialect travels as an int, which Qt Test can store without a further declaration;
        // encode() casts it back.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("classic windows-1252")
            << int(Dialect::Classic) << u"say Zoë €"_qs << QByteArray("say Zo\xEB \x80");
        QTest::newRow("classic unrepresentable")
            << int(Dialect::Classic) << u"日"_qs << QByteArray("?");
        QTest::newRow("challenge utf-8") << int(Dialect::Challenge) << u"say Zoë €"_qs
                                         << QByteArray("say Zo\xC3\xAB \xE2\x82\xAC");
        QTest::newRow("plain utf-8")
            << int(Dialect::Plain) << u"日"_qs << QByteArray("\xE6\x97\xA5");
    }
    void encode() {
        QFETCH(int, dialect);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(text::encode(Dialect(dialect), text), bytes);
    }

    void colours_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QList<ColourRun>>("runs");
        QTest::newRow("no codes") << "plain text"
                                  << "plain text" << QList<ColourRun>{{-1, "plain text"}};
        QTest::newRow("engine warning")
            << "^3Warning: ^7Unknown command \"maps *\""
            << "Warning: Unknown command \"maps *\""
            << QList<ColourRun>{{3, "Warning: "}, {7, "Unknown command \"maps *\""}};
        // Colour 3 gives way to 7 before any text, and the last 7 has nothing after it, so neither
        // yields a run. The three blanks left at the end come from three runs: -1, 7 and 2.
        QTest::newRow("map row with empty runs")
            << "       crossfire (Half-Life) ^3^7 ^2 ^7"
            << "       crossfire (Half-Life)   "
            << QList<ColourRun>{{-1, "       crossfire (Half-Life) "}, {7, " "}, {2, " "}};
        // In ^^1 the first caret stands before another caret and stays as text; the second one
        // together with the 1 is the code.
        QTest::newRow("caret not before a digit stays")
            << "a^b^^1c^"
            << "a^b^c^" << QList<ColourRun>{{-1, "a^b^"}, {1, "c^"}};
        QTest::newRow("code at the very end") << "red^1"
                                              << "red" << QList<ColourRun>{{-1, "red"}};
        QTest::newRow("only codes") << "^1^2^3"
                                    << "" << QList<ColourRun>{};
        QTest::newRow("empty") << ""
                               << "" << QList<ColourRun>{};
    }
    void colours() {
        QFETCH(QString, line);
        QFETCH(QString, stripped);
        QFETCH(QList<ColourRun>, runs);
        QCOMPARE(text::stripColours(line), stripped);
        const QList<ColourRun> got = text::colourRuns(line);
        QCOMPARE(got, runs);
        // The texts of the runs put together must equal the stripped line, so the two functions
        // cannot disagree about what counts as a code.
        QString joined;
        for (const ColourRun& r : got)
            joined += r.text;
        QCOMPARE(joined, stripped);
    }

    // A number a server printed, at the edges of the range its caller
    // allows and of what 64 bits hold.
    void integerIn_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<std::optional<qint64>>("value");
        const std::optional<qint64> none;
        QTest::newRow("small") << "42" << kIntMin << kIntMax << std::optional<qint64>(42);
        QTest::newRow("negative") << "-12" << kIntMin << kIntMax << std::optional<qint64>(-12);
        // More digits than any 64-bit number has, yet the value is 7: the limit is on the value,
        // not on the length of the text.
        QTest::newRow("leading zeros")
            << "000000000000000000000000007" << kIntMin << kIntMax << std::optional<qint64>(7);
        QTest::newRow("minus zero") << "-0" << kIntMin << kIntMax << std::optional<qint64>(0);
        QTest::newRow("largest int")
            << "2147483647" << kIntMin << kIntMax << std::optional<qint64>(kIntMax);
        QTest::newRow("one past the largest int") << "2147483648" << kIntMin << kIntMax << none;
        QTest::newRow("smallest int")
            << "-2147483648" << kIntMin << kIntMax << std::optional<qint64>(kIntMin);
        QTest::newRow("one below the smallest int") << "-2147483649" << kIntMin << kIntMax << none;
        QTest::newRow("largest 64-bit")
            << "9223372036854775807" << kLongMin << kLongMax << std::optional<qint64>(kLongMax);
        QTest::newRow("one past 64 bits") << "9223372036854775808" << kLongMin << kLongMax << none;
        // The magnitude is one more than the largest qint64, so reading it as a positive qint64
        // and negating afterwards would overflow.
        QTest::newRow("smallest 64-bit")
            << "-9223372036854775808" << kLongMin << kLongMax << std::optional<qint64>(kLongMin);
        QTest::newRow("one below 64 bits")
            << "-9223372036854775809" << kLongMin << kLongMax << none;
        QTest::newRow("huge") << QString(400, u'9') << kLongMin << kLongMax << none;
        QTest::newRow("huge negative") << "-" + QString(400, u'9') << kLongMin << kLongMax << none;
        // -1 is a well-formed number but lies below min, so it gives no value rather than being
        // clamped to 0.
        QTest::newRow("negative where none may be") << "-1" << qint64(0) << kIntMax << none;
        QTest::newRow("lowest allowed") << "0" << qint64(0) << kIntMax << std::optional<qint64>(0);
        QTest::newRow("empty") << "" << kIntMin << kIntMax << none;
        QTest::newRow("minus alone") << "-" << kIntMin << kIntMax << none;
        QTest::newRow("plus sign") << "+1" << kIntMin << kIntMax << none;
        QTest::newRow("blank in front") << " 1" << kIntMin << kIntMax << none;
        QTest::newRow("blank after") << "1 " << kIntMin << kIntMax << none;
        QTest::newRow("exponent") << "1e3" << kIntMin << kIntMax << none;
        QTest::newRow("fraction") << "1.5" << kIntMin << kIntMax << none;
        QTest::newRow("nan") << "nan" << kIntMin << kIntMax << none;
        QTest::newRow("inf") << "inf" << kIntMin << kIntMax << none;
        // These are digits to Unicode, but only ASCII 0 to 9 count here.
        QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_qs << kIntMin << kIntMax << none;
    }
    void integerIn() {
        QFETCH(QString, text);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QTEST(text::integerIn(text, min, max), "value");
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
