/*
 * Checks the about box's animation as plain numbers, with no window. Scripted draws and a hand-set
 * clock go into load(), which lays out the glyphs, fills the credits and seeds the generator;
 * tick() then moves brightness and fade one step and sends its texts to a RecordingCanvas, where a
 * test reads back place, order and colour. load() has to come before tick() unless a test fills
 * the model itself, as namedModel() does. Each test makes its own model, so no state passes from
 * one to the next.
 */
#include "about/aboutmodel.h"
#include "platform/doubles/doubles.h"

#include <QTest>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using bw::AboutModel;
using bw::test::ManualClock;
using bw::test::ScriptedRandom;

namespace {

struct Draw {
    QString text;
    int x, y, red, green, blue;
};

// Keeps the calls in the order made and goes on adding from tick to tick, so a test that reads a
// later tick by index has to clear draws or take a new canvas first. Within one tick glyph i is
// draws[i], because the glyphs are drawn before the credits.
class RecordingCanvas : public bw::AboutCanvas {
public:
    void drawText(const QString& text, int x, int y, int red, int green, int blue) override {
        draws.push_back({text, x, y, red, green, blue});
    }
    std::vector<Draw> draws;
};

constexpr double kOne = 0.4;  // whole part of × 5 is 2: "1"
constexpr double kZero = 0.6; // whole part of × 5 is 3: "0"

// A model whose glyphs and credit rows carry recognisable texts, the glyphs
// sitting still unless a test gives them a speed.
AboutModel namedModel() {
    AboutModel m;
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        m.bins[i] = QStringLiteral("g%1").arg(i);
        m.glyphs[i].peak = 100;
        // 50 lies between 0 and the peak, so a glyph at speed 0 neither turns nor changes colour.
        m.glyphs[i].brightness = 50;
    }
    // Row 3 stays empty, as load() leaves it, so a tick draws nine credit rows and not ten.
    for (int row = 0; row < AboutModel::creditCount; ++row)
        m.credits[row] = row == 3 ? QString() : QStringLiteral("c%1").arg(row);
    return m;
}

// Finds a row by its place, because the empty row shifts the index of those after it; row 4, for
// example, is at 460 + 4 * 220 = 1340. With several ticks recorded it returns the oldest match,
// and null if the row was not drawn. The pointer leads into the vector, so it may not be used
// after another draw is added.
const Draw* creditDraw(const std::vector<Draw>& draws, int row) {
    const int y = AboutModel::creditTop + AboutModel::creditPitch * row;
    for (const Draw& d : draws)
        if (d.x == AboutModel::creditLeft && d.y == y)
            return &d;
    return nullptr;
}

} // namespace

class TestAboutModel : public QObject {
    Q_OBJECT
private slots:
    void randbin_data();
    void randbin();
    void load_drawOrder();
    void load_ranges_data();
    void load_ranges();
    void load_seedFromTimeOfDay_data();
    void load_seedFromTimeOfDay();
    void load_credits();
    void load_againKeepsBrightnessAndFade();
    void roundHalfEven_data();
    void roundHalfEven();
    void tick_glyphStep_data();
    void tick_glyphStep();
    void tick_fullSwing();
    void tick_stuckGlyphsStayBlack();
    void tick_swingStaysInRange();
    void tick_drawOrder();
    void tick_creditFade_data();
    void tick_creditFade();
    void tick_badValuesAreSkipped();
    void tick_fadeHoldsAtTheEnd();
};

// Each row gives the draws, the eight digits they must make and the number of draws taken, so a
// draw skipped or taken in excess shows as well as a wrong digit.
void TestAboutModel::randbin_data() {
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("consumed");

    QTest::newRow("2 gives 1") << QList<double>(8, kOne) << "11111111" << 8;
    QTest::newRow("3 gives 0") << QList<double>(8, kZero) << "00000000" << 8;
    // Times 5, the first three draws have the whole parts 0, 1 and 4 and make no digit; 0.5 gives
    // 2.5, a "1", and 0.7 gives 3.5, a "0". Three thrown away and eight kept make 11.
    QTest::newRow("0, 1 and 4 thrown away")
        << QList<double>{0.0, 0.2, 0.8, 0.5, 0.7, kOne, kZero, kOne, kZero, kOne, kZero}
        << "10101010" << 11;
    // 0.3999 falls just short of 2, and 0.8 and 0.9999 both have the whole part 4, so these three
    // are lost. 0.4 and 0.5999 are the ends of the range for "1", 0.6 and 0.7999 those of the
    // range for "0".
    QTest::newRow("bin edges") << QList<double>{0.3999, 0.4,    0.5999, 0.6,  0.7999, 0.8,
                                                0.9999, 0.4999, kOne,   kOne, kOne}
                               << "11001111" << 11;
    // Outside the generator's promise: must be thrown away, not become a digit.
    QTest::newRow("1.0, negative and NaN thrown away")
        << QList<double>{1.0, -0.5, std::nan(""), kZero, kOne, kOne, kOne, kOne, kOne, kOne, kOne}
        << "01111111" << 11;
    // A generator stuck on a thrown-away value must not hang the window.
    QTest::newRow("stuck generator still ends") << QList<double>{} << "00000000" << 8000;
}

// With an empty script no draw makes a digit. randbin() then gives up after 8000 draws, which is
// 1000 a digit, and the text is filled with zeros.
void TestAboutModel::randbin() {
    QFETCH(QList<double>, draws);
    QFETCH(QString, expected);
    QFETCH(int, consumed);

    ScriptedRandom random(std::vector<double>(draws.begin(), draws.end()));
    const QString text = AboutModel::randbin(random);
    QCOMPARE(text, expected);
    QCOMPARE(text.size(), 8);
    QCOMPARE(random.drawn, consumed);
}

void TestAboutModel::load_drawOrder() {
    // Glyph i gets draws that encode i and the attribute, and a bin text that
    // spells i in binary, so any change of order shows in the result.
    ScriptedRandom random;
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        // Glyph 3 gets 3.10 / 64 = 0.0484 for x, which times 4680 is 226.7 and is cut to 226. Its
        // peak draw, 3.30 / 64, times 122 is 6.3 and is cut to 6.
        random.push((i + 0.10) / 64); // x
        random.push((i + 0.20) / 64); // y
        random.push((i + 0.30) / 64); // peak
        random.push((i + 0.40) / 64); // speed
        // Highest bit first: glyph 3 is pushed as six zeros and two ones and must come out as
        // 00000011.
        for (int bit = 7; bit >= 0; --bit)
            random.push((i >> bit) & 1 ? kOne : kZero);
    }
    random.push(0.99); // must not be reached

    AboutModel m;
    ManualClock clock;
    m.load(random, clock);

    // A load that draws too much would reach the spare 0.99 and show in this count.
    QCOMPARE(random.drawn, AboutModel::glyphCount * 12);
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        const auto& g = m.glyphs[i];
        QCOMPARE(g.x, int((i + 0.10) / 64 * 4680));
        QCOMPARE(g.y, int((i + 0.20) / 64 * 3195));
        QCOMPARE(g.peak, int((i + 0.30) / 64 * 122));
        QCOMPARE(g.speed, (i + 0.40) / 64 * 0.5);
        QCOMPARE(g.rising, true);
        QCOMPARE(m.bins[i], QStringLiteral("%1").arg(i, 8, 2, QChar(u'0')));
    }
}

// One draw serves for x, y, peak and speed alike. Whatever the generator returns, x must stay
// within 0 to 4679, y within 0 to 3194, peak within 0 to 121 and speed below 0.5.
void TestAboutModel::load_ranges_data() {
    QTest::addColumn<double>("draw");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("peak");
    QTest::addColumn<double>("speed");

    QTest::newRow("0") << 0.0 << 0 << 0 << 0 << 0.0;
    // 0.5 * 3195 is 1597.5: the fraction is cut off, not rounded.
    QTest::newRow("0.5") << 0.5 << 2340 << 1597 << 61 << 0.25;
    QTest::newRow("just below 1") << std::nextafter(1.0, 0.0) << 4679 << 3194 << 121
                                  << std::nextafter(1.0, 0.0) * 0.5;
    // Used as it is, 1.0 would put x at 4680, one twip past the window, so it has to count as the
    // largest number below 1.
    QTest::newRow("1.0 from a faulty generator")
        << 1.0 << 4679 << 3194 << 121 << std::nextafter(1.0, 0.0) * 0.5;
    QTest::newRow("negative from a faulty generator") << -0.25 << 0 << 0 << 0 << 0.0;
    QTest::newRow("NaN from a faulty generator") << std::nan("") << 0 << 0 << 0 << 0.0;
}

void TestAboutModel::load_ranges() {
    QFETCH(double, draw);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, peak);
    QFETCH(double, speed);

    ScriptedRandom random;
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        // Eight good digits follow the four values, so randbin() takes exactly eight draws and the
        // next glyph starts at its own place in the script.
        for (int k = 0; k < 4; ++k)
            random.push(draw);
        for (int k = 0; k < 8; ++k)
            random.push(kOne);
    }
    AboutModel m;
    ManualClock clock;
    m.load(random, clock);

    for (const auto& g : m.glyphs) {
        QCOMPARE(g.x, x);
        QCOMPARE(g.y, y);
        QCOMPARE(g.peak, peak);
        QCOMPARE(g.speed, speed);
        QVERIFY(g.speed >= 0 && g.speed < 0.5);
    }
}

// The seed is the whole seconds since midnight: 45296.9 is 12:34:56.9 and gives 45296. Converting
// a negative number or a NaN to an unsigned integer is undefined in C++, so both have to be caught
// first and give 0.
void TestAboutModel::load_seedFromTimeOfDay_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<uint>("seed");

    QTest::newRow("midnight") << 0.0 << 0u;
    QTest::newRow("afternoon") << 45296.9 << 45296u;
    QTest::newRow("last second") << 86399.999 << 86399u;
    QTest::newRow("broken clock, negative") << -5.0 << 0u;
    QTest::newRow("broken clock, NaN") << std::nan("") << 0u;
}

void TestAboutModel::load_seedFromTimeOfDay() {
    QFETCH(double, seconds);
    QFETCH(uint, seed);

    ScriptedRandom random({kOne});
    ManualClock clock;
    clock.midnightSeconds = seconds;
    AboutModel m;
    m.load(random, clock);
    QCOMPARE(random.seeds.size(), std::size_t(1));
    QCOMPARE(random.seeds[0], seed);
}

void TestAboutModel::load_credits() {
    ScriptedRandom random({kOne});
    ManualClock clock;
    AboutModel m;
    // Text left in the row beforehand shows that load() empties row 3 rather than passing over it.
    m.credits[3] = QStringLiteral("stale");
    m.load(random, clock);

    QCOMPARE(m.credits[0], QStringLiteral("Bellwick build 9"));
    QCOMPARE(m.credits[3], QString());
    QCOMPARE(m.credits[4], QStringLiteral("Thanks to:"));
    // Row 3 is the blank line, and rows 0 and 4 are compared word for word above.
    for (int row : {1, 2, 5, 6, 7, 8, 9}) {
        QVERIFY2(!m.credits[row].trimmed().isEmpty(), qPrintable(QString::number(row)));
        // Each row has to fit between the left edge and the window's edge.
        QVERIFY(m.credits[row].size() <= 28);
    }
}

void TestAboutModel::load_againKeepsBrightnessAndFade() {
    // A scripted constant would lay out both openings alike; the real generator with a second seed
    // moves the glyphs.
    bw::StdRandom random;
    ManualClock clock;
    clock.midnightSeconds = 100;
    AboutModel m;
    m.load(random, clock);
    RecordingCanvas canvas;
    // 200 ticks go past tick 173, at which row 9, the last to fade in, reaches full red.
    for (int t = 0; t < 200; ++t)
        m.tick(canvas);

    const auto before = m.glyphs;
    const int fade = m.fade;
    QCOMPARE(fade, 400);

    clock.midnightSeconds = 200;
    m.load(random, clock);
    QCOMPARE(m.fade, fade);
    bool moved = false;
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        QCOMPARE(m.glyphs[i].brightness, before[i].brightness);
        QCOMPARE(m.glyphs[i].rising, true);
        // One moved glyph is enough, since two loads may give a glyph the same x by chance.
        moved = moved || m.glyphs[i].x != before[i].x;
    }
    QVERIFY(moved);

    // Rows that had faded in show in full red on the first tick of the new
    // opening, row 3 aside, which has nothing to show.
    canvas.draws.clear();
    m.tick(canvas);
    for (int row = 0; row < AboutModel::creditCount; ++row) {
        if (row == 3)
            continue;
        const Draw* d = creditDraw(canvas.draws, row);
        QVERIFY(d);
        QCOMPARE(d->red, 255);
    }
}

// Halves go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2. The values next to 2.5 made with
// nextafter() check that nothing but an exact half is treated this way.
void TestAboutModel::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("121.5") << 121.5 << 122.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("just below a half") << std::nextafter(2.5, 0.0) << 2.0;
    QTest::newRow("just above a half") << std::nextafter(2.5, 3.0) << 3.0;
    QTest::newRow("-0.49") << -0.49 << 0.0;
}

void TestAboutModel::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(double, expected);

    QCOMPARE(AboutModel::roundHalfEven(value), expected);
    // The result must not depend on a rounding mode some library left behind.
    const int saved = std::fegetround();
    // These are the three modes besides round to nearest, the default, in which the comparison
    // above ran.
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        const double r = AboutModel::roundHalfEven(value);
        // The mode goes back before QCOMPARE, which returns from the function on a mismatch and
        // would leave the changed mode to the tests that follow.
        std::fesetround(saved);
        QCOMPARE(r, expected);
    }
}

// A tick moves the brightness by the speed, turns the glyph if it has reached or passed an end,
// and draws the value reached. The numbers are binary fractions such as 0.375, so sums are exact
// and can be compared as they are.
void TestAboutModel::tick_glyphStep_data() {
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("peak");
    QTest::addColumn<bool>("rising");
    QTest::addColumn<double>("afterBrightness");
    QTest::addColumn<bool>("afterRising");
    QTest::addColumn<int>("green");

    QTest::newRow("rising below peak") << 10.0 << 0.25 << 50 << true << 10.25 << true << 10;
    QTest::newRow("rising reaches peak") << 49.75 << 0.25 << 50 << true << 50.0 << false << 50;
    // 49.875 + 0.375 is 50.25, which is kept as it is and not cut back to the peak of 50.
    QTest::newRow("rising passes peak") << 49.875 << 0.375 << 50 << true << 50.25 << false << 50;
    QTest::newRow("falling above 0") << 10.0 << 0.25 << 50 << false << 9.75 << false << 10;
    QTest::newRow("falling reaches 0") << 0.25 << 0.25 << 50 << false << 0.0 << true << 0;
    // 0.125 - 0.375 is -0.25; the model keeps the value below 0 and draws it as green 0.
    QTest::newRow("falling below 0") << 0.125 << 0.375 << 50 << false << -0.25 << true << 0;
    QTest::newRow("peak 0") << 0.0 << 0.25 << 0 << true << 0.25 << false << 0;
    // Standing at 0 turns a glyph whichever way it was going, so at speed 0 the direction flips
    // while the brightness stays.
    QTest::newRow("speed 0 rising") << 0.0 << 0.0 << 50 << true << 0.0 << false << 0;
    QTest::newRow("speed 0 falling") << 0.0 << 0.0 << 50 << false << 0.0 << true << 0;
    QTest::newRow("0.5 drawn 0") << 0.25 << 0.25 << 50 << true << 0.5 << true << 0;
    QTest::newRow("1.5 drawn 2") << 1.25 << 0.25 << 50 << true << 1.5 << true << 2;
    QTest::newRow("2.5 drawn 2") << 2.75 << 0.25 << 50 << false << 2.5 << false << 2;
    QTest::newRow("2.625 drawn 3") << 2.25 << 0.375 << 50 << true << 2.625 << true << 3;
    // 121 is the highest peak that load() gives; 121.1875 passes it and still rounds to 121.
    QTest::newRow("top of the range")
        << 120.75 << 0.4375 << 121 << true << 121.1875 << false << 121;
}

void TestAboutModel::tick_glyphStep() {
    QFETCH(double, brightness);
    QFETCH(double, speed);
    QFETCH(int, peak);
    QFETCH(bool, rising);
    QFETCH(double, afterBrightness);
    QFETCH(bool, afterRising);
    QFETCH(int, green);

    AboutModel m = namedModel();
    // A reference into the model, so after the tick it reads the glyph's new state.
    auto& g = m.glyphs[7];
    g = {1234, 567, speed, brightness, peak, rising};
    RecordingCanvas canvas;
    m.tick(canvas);

    QCOMPARE(g.brightness, afterBrightness);
    QCOMPARE(g.rising, afterRising);
    const Draw& d = canvas.draws.at(7);
    QCOMPARE(d.text, QStringLiteral("g7"));
    QCOMPARE(d.x, 1234);
    QCOMPARE(d.y, 567);
    QCOMPARE(d.red, 0);
    QCOMPARE(d.green, green);
    QCOMPARE(d.blue, 0);
}

void TestAboutModel::tick_fullSwing() {
    // Up to the peak and back down to 0, turning in the tick that reaches each
    // end and drawn with the value reached.
    AboutModel m = namedModel();
    auto& g = m.glyphs[0];
    g = {0, 0, 0.25, 0.0, 2, true};
    // In steps of 0.25 the eighth tick reaches 2.0 and turns, and the sixteenth reaches 0 and
    // turns again. On the way up and on the way down 0.5 is drawn as 0 and 1.5 as 2.
    const QList<int> greens{0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0};
    const QList<bool> risings{true,  true,  true,  true,  true,  true,  true, false, false,
                              false, false, false, false, false, false, true, true,  true};
    QList<int> seenGreens;
    QList<bool> seenRisings;
    for (int t = 0; t < greens.size(); ++t) {
        RecordingCanvas canvas;
        m.tick(canvas);
        seenGreens << canvas.draws.at(0).green;
        seenRisings << g.rising;
    }
    QCOMPARE(seenGreens, greens);
    QCOMPARE(seenRisings, risings);
}

// Glyph 0 swings between 0.375 and 0, both drawn as green 0, and glyph 1 does not leave 0. Having
// started as rising, they are falling after odd ticks and rising after even ones.
void TestAboutModel::tick_stuckGlyphsStayBlack() {
    AboutModel m = namedModel();
    m.glyphs[0] = {0, 0, 0.375, 0.0, 0, true}; // peak 0
    m.glyphs[1] = {0, 0, 0.0, 0.0, 60, true};  // speed 0
    for (int t = 1; t <= 9; ++t) {
        RecordingCanvas canvas;
        m.tick(canvas);
        QCOMPARE(canvas.draws.at(0).green, 0);
        QCOMPARE(canvas.draws.at(1).green, 0);
        // Each turns at every tick.
        QCOMPARE(m.glyphs[0].rising, t % 2 == 0);
        QCOMPARE(m.glyphs[1].rising, t % 2 == 0);
        QCOMPARE(m.glyphs[1].brightness, 0.0);
        QVERIFY(m.glyphs[0].brightness >= 0 && m.glyphs[0].brightness <= 0.375);
    }
}

void TestAboutModel::tick_swingStaysInRange() {
    bw::StdRandom random;
    ManualClock clock;
    for (double seconds : {1.0, 4242.0, 86399.0}) {
        clock.midnightSeconds = seconds;
        AboutModel m;
        m.load(random, clock);
        for (int t = 0; t < 3000; ++t) {
            RecordingCanvas canvas;
            m.tick(canvas);
            for (int i = 0; i < AboutModel::glyphCount; ++i) {
                // The speed is below 0.5, so a step down from above 0 ends above -0.5, and that
                // still rounds to 0.
                QVERIFY(m.glyphs[i].brightness > -0.5);
                // The limit is 122 and not the highest peak of 121: a new load sets a glyph
                // rising, so one carried over at 121.2 may take another step, say to 121.6, which
                // rounds to 122.
                QVERIFY(canvas.draws[i].green >= 0 && canvas.draws[i].green <= 122);
                if (m.glyphs[i].brightness <= 0)
                    QCOMPARE(canvas.draws[i].green, 0);
            }
            if (t == 1500)
                m.load(random, clock); // carried-over brightness must stay in range too
        }
    }
}

void TestAboutModel::tick_drawOrder() {
    // All glyphs first, then the credit rows over them; the empty row 3 draws
    // nothing.
    ScriptedRandom random({kOne});
    ManualClock clock;
    AboutModel m;
    m.load(random, clock);
    RecordingCanvas canvas;
    m.tick(canvas);

    // Ten credit rows less the empty one make the nine.
    QCOMPARE(canvas.draws.size(), std::size_t(AboutModel::glyphCount + 9));
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        QCOMPARE(canvas.draws[i].text, m.bins[i]);
        QCOMPARE(canvas.draws[i].x, m.glyphs[i].x);
        QCOMPARE(canvas.draws[i].y, m.glyphs[i].y);
    }
    const QList<int> rows{0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < rows.size(); ++k) {
        const Draw& d = canvas.draws[AboutModel::glyphCount + k];
        QCOMPARE(d.text, m.credits[rows[k]]);
        QCOMPARE(d.x, 1000);
        QCOMPARE(d.y, 460 + 220 * rows[k]);
    }
    QVERIFY(!creditDraw(canvas.draws, 3));
}

// The red of a row is fade less 10 times the row number, held at 255, and fade is twice the ticks.
// Row 9 has 92 - 90 = 2 at tick 46 and 344 - 90 = 254 at tick 172; at tick 173 the 256 is held at
// 255.
void TestAboutModel::tick_creditFade_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("red");

    QTest::newRow("row 0, tick 1") << 1 << 0 << 2;
    QTest::newRow("row 0, tick 127") << 127 << 0 << 254;
    QTest::newRow("row 0, tick 128") << 128 << 0 << 255;
    QTest::newRow("row 0, tick 400") << 400 << 0 << 255;
    QTest::newRow("row 1, tick 5") << 5 << 1 << 0;
    QTest::newRow("row 1, tick 6") << 6 << 1 << 2;
    QTest::newRow("row 9, tick 45") << 45 << 9 << 0;
    QTest::newRow("row 9, tick 46") << 46 << 9 << 2;
    QTest::newRow("row 9, tick 172") << 172 << 9 << 254;
    QTest::newRow("row 9, tick 173") << 173 << 9 << 255;
}

void TestAboutModel::tick_creditFade() {
    QFETCH(int, ticks);
    QFETCH(int, row);
    QFETCH(int, red);

    ScriptedRandom random({kOne});
    ManualClock clock;
    AboutModel m;
    m.load(random, clock);
    RecordingCanvas canvas;
    for (int t = 0; t < ticks; ++t) {
        // Without this, creditDraw() would find the row as the first tick drew it.
        canvas.draws.clear();
        m.tick(canvas);
    }
    QCOMPARE(m.fade, 2 * ticks);
    const Draw* d = creditDraw(canvas.draws, row);
    // Row 1 at tick 5 has red 0 and is drawn all the same, so a missing row is an error even
    // before its fade begins.
    QVERIFY(d);
    QCOMPARE(d->text, m.credits[row]);
    QCOMPARE(d->red, red);
    QCOMPARE(d->green, 0);
    QCOMPARE(d->blue, 0);
}

// A NaN or an infinity gives no whole number to draw with, so such a glyph leaves the colour as
// the one before it set it. 1e300 is finite and is held at 255.
void TestAboutModel::tick_badValuesAreSkipped() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    AboutModel m = namedModel();
    m.glyphs[0] = {0, 0, 0.0, 5.0, 100, true}; // sets the colour to green 5
    m.glyphs[1] = {0, 0, nan, 8.0, 100, true}; // its colour step fails
    m.glyphs[2] = {0, 0, 0.0, 9.0, 100, true};
    m.glyphs[3] = {0, 0, 0.0, inf, 100, false}; // colour step fails
    m.glyphs[4] = {0, 0, 0.0, 1e300, 100, true};

    RecordingCanvas canvas;
    m.tick(canvas);
    QCOMPARE(canvas.draws.size(), std::size_t(AboutModel::glyphCount + 9));
    // A glyph whose colour cannot be had is drawn in the colour left standing.
    QCOMPARE(canvas.draws[1].text, QStringLiteral("g1"));
    QCOMPARE(canvas.draws[1].green, 5);
    QCOMPARE(canvas.draws[2].green, 9);
    QCOMPARE(canvas.draws[3].green, 9);
    QCOMPARE(canvas.draws[4].green, 255);
    // Glyph 5 has the ordinary brightness of 50 and sets its own colour again.
    QCOMPARE(canvas.draws[5].green, 50);
    QCOMPARE(m.fade, 2);

    // And the animation keeps going with the bad values in place.
    for (int t = 0; t < 5; ++t)
        m.tick(canvas);
    QCOMPARE(m.fade, 12);
    QVERIFY(std::isnan(m.glyphs[1].brightness));
    QCOMPARE(m.glyphs[2].brightness, 9.0);
}

// INT_MAX - 3 plus 2 is INT_MAX - 1. Another step would overflow a signed int, which is undefined,
// so fade has to stay there while the rows keep their full red.
void TestAboutModel::tick_fadeHoldsAtTheEnd() {
    AboutModel m = namedModel();
    m.fade = INT_MAX - 3;
    RecordingCanvas canvas;
    m.tick(canvas);
    QCOMPARE(m.fade, INT_MAX - 1);
    m.tick(canvas);
    m.tick(canvas);
    QCOMPARE(m.fade, INT_MAX - 1);
    for (int row : {0, 9})
        QCOMPARE(creditDraw(canvas.draws, row)->red, 255);
}

// No application object is made, so the model has to work without widgets, fonts or an event loop.
QTEST_APPLESS_MAIN(TestAboutModel)
#include "tst_aboutmodel.moc"
