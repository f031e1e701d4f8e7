#pragma once

// The object names of a console's Bans window and its controls. The window
// sets them; the tests find its controls by them, so each name is written
// once, here.

namespace bw::bansNames {

inline constexpr char bansWindow[] = "bansWindow";
inline constexpr char banIds[] = "banIds";
inline constexpr char banIdsNote[] = "banIdsNote";
inline constexpr char banAddresses[] = "banAddresses";
inline constexpr char banStatus[] = "banStatus";
inline constexpr char banRemove[] = "banRemove";
inline constexpr char banRefresh[] = "banRefresh";
inline constexpr char banClose[] = "banClose";

} // namespace bw::bansNames
