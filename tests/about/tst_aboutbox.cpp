/*
 * Drives a real about box through its public calls, with scripted random numbers and a clock set
 * by hand, so that the seed and the layout are known. init() builds the fakes and then the box; a
 * test opens it with showAbout(), mostly stops the timer and calls tick() itself, then reads the
 * model or counts coloured pixels on the canvas. The model works in twips and the canvas in
 * pixels, 15 twips to the pixel, so 4680 by 3195 twips is 312 by 213 pixels. Opening a closed box
 * clears the canvas; a tick does not.
 */
#include "about/aboutbox.h"
#include "about/aboutobjectnames.h"
#include "platform/doubles/doubles.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using bw::AboutBox;
using bw::AboutModel;
using bw::test::ManualClock;
using bw::test::ScriptedRandom;

namespace {

constexpr double kOne = 0.4; // a "1" digit in randbin

// Pixels are read and compared in one known format; Format_RGB32 has no alpha that could tell two
// equal pictures apart.
QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// The area is cut to the image first, so no pixel outside it is read; an area wholly outside
// counts 0.
int countPixels(const QImage& image, const QRect& area, auto&& test) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(QColor(image.pixel(x, y))) ? 1 : 0;
    return n;
}

// Blended glyph edges count too: green text over black gives darker greens whose red and blue stay
// 0.
bool isGreen(const QColor& c) {
    return c.green() > 0 && c.red() == 0 && c.blue() == 0;
}

bool isBlack(const QColor& c) {
    return c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

// Only glyph 0 draws, at a known place with a bright green; the credits are
// off so that nothing else lands on the canvas.
void isolateGlyph(AboutModel& m, int xTwips, int yTwips) {
    for (auto& bin : m.bins)
        bin.clear();
    for (auto& credit : m.credits)
        credit.clear();
    m.bins[0] = QStringLiteral("11111111");
    // Speed 0 and brightness 100 under a peak of 121 keep the glyph from turning, so each tick
    // draws it in the same green.
    m.glyphs[0] = {xTwips, yTwips, 0.0, 100.0, 121, true};
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void window();
    void showAbout_loadsAndStartsTimer();
    void showAbout_whenOpenOnlyRaises();
    void timerDrivesTicks();
    void tick_drawsWithoutErasing();
    void tick_clipsAtTheEdges();
    void tick_creditsShowInRed();
    void paint_showsTheCanvas();
    void close_stopsAndReopenKeepsFade();
    void outlivesOtherWindows();

private:
    std::unique_ptr<ScriptedRandom> random_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<AboutBox> box_;
};

// The box reads the random source and the clock again at later openings, so they are made before
// it and cleanup() drops it first.
void TestAboutBox::init() {
    random_ = std::make_unique<ScriptedRandom>(std::vector<double>{kOne});
    clock_ = std::make_unique<ManualClock>();
    clock_->midnightSeconds = 3600;
    box_ = std::make_unique<AboutBox>(*random_, *clock_);
}

void TestAboutBox::cleanup() {
    box_.reset();
    clock_.reset();
    random_.reset();
}

void TestAboutBox::window() {
    AboutBox& box = *box_;
    QCOMPARE(box.objectName(), QString(bw::aboutNames::aboutBox));
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QVERIFY(box.isWindow());
    QVERIFY(!box.parentWidget());
    QCOMPARE(box.size(), QSize(312, 213));
    QCOMPARE(box.minimumSize(), QSize(312, 213));
    QCOMPARE(box.maximumSize(), QSize(312, 213));
    QCOMPARE(box.windowType(), Qt::Tool); // tool frame, no task-bar button
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.font().family(), QStringLiteral("Courier"));
    QCOMPARE(box.font().pointSizeF(), 9.75);
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::black));

    auto* timer = box.findChild<QTimer*>(bw::aboutNames::animationTimer);
    QVERIFY(timer);
    QCOMPARE(timer, box.timer());
    QCOMPARE(timer->interval(), 1);
    // Building the box starts nothing; showAbout() shows it and starts the timer.
    QVERIFY(!timer->isActive());
    QVERIFY(!box.isVisible());
}

void TestAboutBox::showAbout_loadsAndStartsTimer() {
    AboutBox& box = *box_;
    box.showAbout();
    QVERIFY(box.isVisible());
    QVERIFY(box.timer()->isActive());
    QCOMPARE(random_->seeds, std::vector<std::uint32_t>{3600});
    // A load takes 12 draws a glyph: x, y, peak, speed and eight digits. With 0.4 no digit is
    // thrown away, so the count is exact.
    QCOMPARE(random_->drawn, AboutModel::glyphCount * 12);
    QCOMPARE(box.model().credits[0], QStringLiteral("Bellwick build 9"));
    QCOMPARE(box.model().fade, 0);

    const QImage canvas = rgb(box.canvas());
    QCOMPARE(canvas.size(), QSize(312, 213));
    QCOMPARE(countPixels(canvas, canvas.rect(), isBlack), 312 * 213);
}

void TestAboutBox::showAbout_whenOpenOnlyRaises() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop(); // keep the layout still while looking at it
    box.tick();
    const auto glyphs = box.model().glyphs;
    const QImage before = box.canvas();

    // A second load would add a seed and more draws, and a cleared canvas would differ from the
    // copy taken above.
    box.showAbout();
    QVERIFY(box.isVisible());
    QCOMPARE(random_->seeds.size(), std::size_t(1));
    QCOMPARE(random_->drawn, AboutModel::glyphCount * 12);
    QCOMPARE(box.model().fade, 2);
    QCOMPARE(box.model().glyphs[10].x, glyphs[10].x);
    QCOMPARE(box.canvas(), before); // not cleared
}

void TestAboutBox::timerDrivesTicks() {
    AboutBox& box = *box_;
    box.showAbout();
    // Each tick adds 2 to fade, so 4 needs two timer ticks; the macro runs the event loop
    // meanwhile.
    QTRY_VERIFY(box.model().fade >= 4);
}

void TestAboutBox::tick_drawsWithoutErasing() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop();
    AboutModel& m = box.model();

    const QRect first(10, 180, 80, 20); // pixels
    const QRect second(150, 180, 80, 20);
    // The glyph starts one pixel below the top of the area: 180 * 15 + 15 is 2715 twips, pixel
    // 181.
    isolateGlyph(m, first.x() * 15, first.y() * 15 + 15);
    box.tick();
    QImage canvas = rgb(box.canvas());
    const int drawn = countPixels(canvas, first, isGreen);
    QVERIFY(drawn > 0);
    // Equal counts for the area and the whole canvas mean that no green landed outside it.
    QCOMPARE(countPixels(canvas, canvas.rect(), isGreen), drawn);

    // Moved elsewhere, the glyph leaves its old text standing.
    m.glyphs[0].x = second.x() * 15;
    box.tick();
    canvas = rgb(box.canvas());
    QCOMPARE(countPixels(canvas, first, isGreen), drawn);
    // Both places start on whole pixels, 150 and 2250 twips across, so the same text must cover
    // the same number of pixels.
    QCOMPARE(countPixels(canvas, second, isGreen), drawn);
}

void TestAboutBox::tick_clipsAtTheEdges() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop();
    isolateGlyph(box.model(), 4679, 3194); // last twip in each direction
    box.tick();
    isolateGlyph(box.model(), 4560, 3045); // 304, 203 px: mostly outside
    box.tick();
    const QImage canvas = rgb(box.canvas());
    QCOMPARE(canvas.size(), QSize(312, 213));
    // This is the bottom right corner, where the first pixels of a text that starts at 304, 203
    // still show.
    QVERIFY(countPixels(canvas, QRect(300, 200, 12, 13), isGreen) > 0);
}

void TestAboutBox::tick_creditsShowInRed() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop();
    for (auto& bin : box.model().bins)
        bin.clear();
    // Row 0 starts at 1000, 460 twips, about pixel 66, 30. A height of 14 stops short of row 1,
    // which starts 220 twips lower, at about pixel 45.
    const QRect row0(66, 30, 240, 14);

    auto maxRed = [&] {
        int red = 0;
        const QImage canvas = rgb(box.canvas());
        countPixels(canvas, row0, [&](const QColor& c) {
            red = std::max(red, c.red());
            // countPixels() serves here as the loop over the pixels; its count is not used.
            return false;
        });
        return red;
    };
    box.tick(); // row 0 drawn in red 2
    QVERIFY(maxRed() > 0 && maxRed() <= 2);
    for (int t = 1; t < 128; ++t)
        box.tick();
    // Tick 128 draws row 0 in red 255; a limit of half that leaves room for blended edges.
    QVERIFY(maxRed() > 128);
}

void TestAboutBox::paint_showsTheCanvas() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop();
    for (int t = 0; t < 60; ++t)
        box.tick();
    const QImage canvas = rgb(box.canvas());
    // After 60 ticks row 0 stands at red 120, so the comparison below is not between two black
    // pictures.
    QVERIFY(countPixels(canvas, canvas.rect(), isBlack) < 312 * 213);
    QCOMPARE(rgb(box.grab().toImage()), canvas);
}

void TestAboutBox::close_stopsAndReopenKeepsFade() {
    AboutBox& box = *box_;
    box.showAbout();
    box.timer()->stop();
    for (int t = 0; t < 10; ++t)
        box.tick();
    const auto glyphs = box.model().glyphs;

    QVERIFY(box.close());
    QVERIFY(!box.isVisible());
    QVERIFY(!box.timer()->isActive());
    QCOMPARE(box.model().fade, 20);

    clock_->midnightSeconds = 3700;
    box.showAbout();
    QVERIFY(box.isVisible());
    QVERIFY(box.timer()->isActive());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(random_->seeds, (std::vector<std::uint32_t>{3600, 3700}));
    QCOMPARE(box.model().fade, 20);
    for (int i = 0; i < AboutModel::glyphCount; ++i) {
        QCOMPARE(box.model().glyphs[i].brightness, glyphs[i].brightness);
        QVERIFY(box.model().glyphs[i].rising);
    }
    const QImage canvas = rgb(box.canvas());
    QCOMPARE(countPixels(canvas, canvas.rect(), isBlack), 312 * 213);
}

void TestAboutBox::outlivesOtherWindows() {
    // The console may close first; the program ends only when the about box
    // closes too.
    QWidget console;
    console.show();
    box_->showAbout();
    // By default Qt does not let a tool window count for quitting on close, so the signal depends
    // on the box having asked to be counted.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

    bool consoleGone = false;
    QTimer::singleShot(0, &console, [&] {
        console.close();
        QTimer::singleShot(20, box_.get(), [&] {
            // Read before the box closes: an empty spy shows that closing the console alone did
            // not end the program.
            consoleGone = lastClosed.isEmpty();
            box_->close();
        });
    });
    // If closing the box does not end the loop, this does, and the exit code of 1 fails the
    // comparison instead of leaving the test hanging.
    QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(consoleGone);
    QCOMPARE(lastClosed.size(), 1);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
