/*
 * Turns a colour index into its RGB value from a constant table.
 */
#pragma once

#include <cstdint>

namespace bw {

// The fixed 16-colour palette that colour indexes 0..15 point into.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline Rgb paletteColour(int index) {
    static constexpr Rgb kPalette[16] = {
        {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
        {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
        {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
        {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
    };
    // Only the low four bits count, so no index leaves the table: 17 gives entry 1, and -1 gives
    // 15.
    return kPalette[static_cast<unsigned>(index) & 15u];
}

} // namespace bw
