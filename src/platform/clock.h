#pragma once
// The local clock and pauses.
#include <cstdint>

namespace vantrel::platform {

// A reading of the local date and time, in the system's time zone.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    long utc_offset_seconds = 0;
};

LocalTime local_now();

// Suspends the calling thread for at least `milliseconds`.
void pause_ms(std::uint32_t milliseconds);

}  // namespace vantrel::platform
