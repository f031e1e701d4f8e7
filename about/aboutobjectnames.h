#pragma once

// The object names of the about box. The box sets them; the tests find it and
// its timer by them, so each name is written once, here.

namespace bw::aboutNames {

inline constexpr char aboutBox[] = "aboutBox";
// Drives the animation, one step on each timeout.
inline constexpr char animationTimer[] = "animationTimer";

} // namespace bw::aboutNames
