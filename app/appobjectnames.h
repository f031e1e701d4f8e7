#pragma once

// The object names of the program's own services that are no window's part.

namespace bw::appNames {

// The one log port every console subscribes to.
inline constexpr char logListener[] = "logListener";

} // namespace bw::appNames
