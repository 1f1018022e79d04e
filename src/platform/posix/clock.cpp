#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace vantrel::platform {

LocalTime local_now() {
    std::time_t now = std::time(nullptr);
    std::tm fields{};
    localtime_r(&now, &fields);
    LocalTime reading;
    reading.year = fields.tm_year + 1900;
    reading.month = fields.tm_mon + 1;
    reading.day = fields.tm_mday;
    reading.hour = fields.tm_hour;
    reading.minute = fields.tm_min;
    reading.second = fields.tm_sec;
    reading.utc_offset_seconds = fields.tm_gmtoff;
    return reading;
}

void pause_ms(std::uint32_t milliseconds) {
    // An absolute deadline on the monotonic clock: a signal that interrupts the wait does not
    // shorten it, and a change of the wall clock does not stretch it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace vantrel::platform
