#pragma once

// The object names of the window that shows one command's answers from many
// servers. The window sets them; the tests find its controls by them, so each
// name is written once, here.

namespace bw::fleetResultsNames {

inline constexpr char fleetResultsWindow[] = "fleetResultsWindow";
inline constexpr char fleetTable[] = "fleetTable";
inline constexpr char fleetProgress[] = "fleetProgress";
inline constexpr char fleetCopy[] = "fleetCopy";

} // namespace bw::fleetResultsNames
