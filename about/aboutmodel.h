#pragma once

// The about box's animation with no window attached: the pulsing 0/1 glyphs and
// the credit rows that fade in. The window owns one model for the program's
// lifetime, loads it on each opening and ticks it on each timer event; the
// model says what to draw through an AboutCanvas.

#include "platform/clock.h"
#include "platform/random.h"

#include <QString>
#include <array>

namespace bw {

// Where the model draws. Positions are in twips inside the client area: the
// text's left edge at x and its top at y, in the colour given, without filling
// its background.
class AboutCanvas {
public:
    virtual ~AboutCanvas() = default;
    virtual void drawText(const QString& text, int x, int y, int red, int green, int blue) = 0;
};

class AboutModel {
public:
    static constexpr int glyphCount = 51;
    static constexpr int creditCount = 10;
    static constexpr int clientWidth = 4680;  // twips
    static constexpr int clientHeight = 3195; // twips
    static constexpr int creditLeft = 1000;
    static constexpr int creditTop = 460;
    static constexpr int creditPitch = 220;

    struct Glyph {
        int x = 0;             // twips
        int y = 0;             // twips
        double speed = 0;      // brightness change per tick, [0, 0.5)
        double brightness = 0; // current green level
        int peak = 0;          // 0 to 121
        bool rising = true;
    };

    struct Rgb {
        int red = 0;
        int green = 0;
        int blue = 0;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };

    std::array<Glyph, glyphCount> glyphs{};
    std::array<QString, glyphCount> bins{};
    std::array<QString, creditCount> credits{};
    int fade = 0;
    // The drawing colour as the last successful colour step left it; a step
    // that cannot work out its colour draws in this one.
    Rgb colour{};

    // Eight characters, each "1" or "0" with equal chance.
    static QString randbin(Random& random);

    // Seeds the generator from the time of day and lays out a fresh set of
    // glyphs and credit rows. Brightness and fade carry over from before.
    void load(Random& random, Clock& clock);

    // One timer event: moves every glyph one step, grows the fade and draws
    // every glyph, then every credit row, over what is already there.
    void tick(AboutCanvas& canvas);

    // Nearest whole number, an exact half going to the even neighbour,
    // independent of the floating-point rounding mode in force.
    static double roundHalfEven(double value);

    // The green of a glyph at `brightness`, or -1 when there is none to give
    // (not a finite number).
    static int greenFor(double brightness);

    // The red of credit row `row` at the given fade.
    static int creditRed(int fade, int row);
};

} // namespace bw
