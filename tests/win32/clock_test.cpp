// Pauses last at least as long as asked; the local time agrees with its UTC offset.
// Run with TZ=Asia/Kolkata, whose offset (+05:30) has no daylight saving time.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "check.h"

using namespace vantrel::platform;
using vantrel::win32_test::run_case;

namespace {

// Turns calendar fields into a plain count of seconds, so two times can be subtracted across
// midnight or a month's end. The fields are taken as given, with no time zone applied.
std::int64_t seconds_since_1601(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    // A FILETIME counts 100-nanosecond steps, 10,000,000 to the second, in two 32-bit halves. The
    // milliseconds were left at zero, so the division loses nothing.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime) /
           10'000'000;
}

}  // namespace

int main() {
    for (std::uint32_t milliseconds : {1u, 5u, 20u}) {
        run_case(("a pause of " + std::to_string(milliseconds) + " ms lasts at least that long").c_str(), [&] {
            const auto started = std::chrono::steady_clock::now();
            pause_ms(milliseconds);
            // No upper bound, because a busy machine may wake the thread late.
            CHECK(std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(milliseconds));
        });
    }

    run_case("local time is UTC plus the zone's offset", [] {
        SYSTEMTIME utc{};
        // UTC is read before the local time, so the drift below cannot be negative unless the
        // clock is set back.
        GetSystemTime(&utc);
        const LocalTime local = local_now();
        // 5.5 hours x 3600 = 19800 seconds, which holds only under the time zone named at the top.
        CHECK_EQ(local.utc_offset_seconds, 19800l);
        const std::int64_t local_seconds =
            seconds_since_1601(local.year, local.month, local.day, local.hour, local.minute, local.second);
        const std::int64_t utc_seconds =
            seconds_since_1601(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
        // With local 12:00:01 and UTC 06:30:00 this is 1: the two reads may fall on either side of
        // a second's change.
        const std::int64_t drift = local_seconds - local.utc_offset_seconds - utc_seconds;
        CHECK(drift >= 0 && drift <= 2);
    });
    return vantrel::win32_test::exit_code();
}
