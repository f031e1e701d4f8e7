#pragma once

#include <chrono>

namespace bw {

// Monotonic time for the timed waits, and the time of day that seeds the
// generators. The waits ask limit() for their length so that tests can run the
// real sequence with shortened limits without touching the code under test.
class Clock {
public:
    using ms = std::chrono::milliseconds;
    virtual ~Clock() = default;
    virtual ms now() const = 0;
    virtual ms limit(ms nominal) const { return nominal; }
    virtual double secondsSinceMidnight() const = 0;
};

class SystemClock final : public Clock {
public:
    ms now() const override;
    double secondsSinceMidnight() const override;
};

} // namespace bw
