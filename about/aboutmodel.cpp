#include "about/aboutmodel.h"

#include <bellwick/version.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace bw {

namespace {

// A generator is promised to give [0, 1); one that strays (1.0, a negative
// value, NaN) must not push a glyph off its range or feed NaN into an integer
// conversion, so every draw is pulled back into the promised interval.
double unit(double draw) {
    if (!(draw >= 0.0)) // also catches NaN
        return 0.0;
    if (draw >= 1.0)
        return std::nextafter(1.0, 0.0);
    return draw;
}

// The whole part of draw × n, always in 0 .. n - 1 (the product can round up
// to n for draws just below 1).
int wholePart(double draw, int n) {
    return std::min(static_cast<int>(unit(draw) * n), n - 1);
}

// With a sound generator the chance of this many rejections in a row is nil;
// the cap only keeps a stuck generator from freezing the window in a loop.
constexpr int maxDrawsPerDigit = 1000;

std::array<QString, AboutModel::creditCount> creditRows() {
    return {
        QStringLiteral("Bellwick build %1").arg(version::build),
        QStringLiteral("Written by [Quire]Vantor"),
        QStringLiteral("for GoldSrc server operators"),
        QString(),
        QStringLiteral("Thanks to:"),
        QStringLiteral("Tobin Hale"),
        QStringLiteral("Ysolde Marsh"),
        QStringLiteral("Petra Linnell"),
        QStringLiteral("Dario Quenby"),
        QStringLiteral("Anselm Roake"),
    };
}

} // namespace

QString AboutModel::randbin(Random& random) {
    QString text;
    text.reserve(8);
    for (int c = 0; c < 8; ++c) {
        QChar digit = u'0';
        for (int attempt = 0; attempt < maxDrawsPerDigit; ++attempt) {
            const int n = wholePart(random.next(), 5);
            if (n == 2) {
                digit = u'1';
                break;
            }
            if (n == 3) {
                digit = u'0';
                break;
            }
        }
        text.append(digit);
    }
    return text;
}

void AboutModel::load(Random& random, Clock& clock) {
    const double seconds = clock.secondsSinceMidnight();
    // Seconds in a day fit easily; anything else from a broken clock seeds 0.
    const std::uint32_t seed =
        (seconds >= 0.0 && seconds < 4294967296.0) ? static_cast<std::uint32_t>(seconds) : 0u;
    random.seed(seed);

    credits = creditRows();

    for (int i = 0; i < glyphCount; ++i) {
        Glyph& g = glyphs[static_cast<std::size_t>(i)];
        g.x = wholePart(random.next(), clientWidth);
        g.y = wholePart(random.next(), clientHeight);
        g.peak = wholePart(random.next(), 122);
        g.rising = true;
        g.speed = unit(random.next()) * (500.0 / 1000.0); // exact halving keeps it below 0.5
        bins[static_cast<std::size_t>(i)] = randbin(random);
    }
}

double AboutModel::roundHalfEven(double value) {
    if (!std::isfinite(value))
        return value;
    const double below = std::floor(value);
    const double diff = value - below;
    if (diff < 0.5)
        return below;
    if (diff > 0.5)
        return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

int AboutModel::greenFor(double brightness) {
    const double g = roundHalfEven(brightness);
    if (!std::isfinite(g))
        return -1;
    // The turning rule keeps a sound glyph in 0 .. 122; a value carried in from
    // elsewhere still has to be a colour.
    return static_cast<int>(std::clamp(g, 0.0, 255.0));
}

int AboutModel::creditRed(int fade, int row) {
    const long long red = static_cast<long long>(fade) - 10LL * row;
    return static_cast<int>(std::clamp(red, 0LL, 255LL));
}

void AboutModel::tick(AboutCanvas& canvas) {
    auto draw = [&](const QString& text, int x, int y) {
        if (!text.isEmpty())
            canvas.drawText(text, x, y, colour.red, colour.green, colour.blue);
    };

    for (int i = 0; i < glyphCount; ++i) {
        Glyph& g = glyphs[static_cast<std::size_t>(i)];
        const bool wasRising = g.rising;
        if (wasRising)
            g.brightness += g.speed;
        else
            g.brightness -= g.speed;
        if (g.brightness >= g.peak || g.brightness <= 0)
            g.rising = !g.rising;
        if (const int green = greenFor(g.brightness); green >= 0)
            colour = {0, green, 0};
        draw(bins[static_cast<std::size_t>(i)], g.x, g.y);
    }

    // Past 345 nothing that shows changes any more; holding the fade short of
    // the integer's end keeps a window left open for weeks well defined.
    if (fade <= INT_MAX - 2)
        fade += 2;

    for (int i = 0; i < creditCount; ++i) {
        colour = {creditRed(fade, i), 0, 0};
        draw(credits[static_cast<std::size_t>(i)], creditLeft, creditTop + creditPitch * i);
    }
}

} // namespace bw
