/*
 * Reads monotonic time in whole milliseconds, and the local time of day in fractional seconds.
 */
#include "platform/clock.h"

#include <QTime>

namespace bw {

Clock::ms SystemClock::now() const {
    return std::chrono::duration_cast<ms>(std::chrono::steady_clock::now().time_since_epoch());
}

double SystemClock::secondsSinceMidnight() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

} // namespace bw
