// The local clock and pauses.
#include <windows.h>

#include <cstdint>

#include "platform/clock.h"

namespace vantrel::platform {
namespace {

std::int64_t as_100ns(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
}

// Not declared by the toolchain's headers. Systems older than Windows 10 1803 refuse the flag,
// and the pause falls back to Sleep.
constexpr DWORD high_resolution_timer = 0x00000002;

struct TimerHandle {
    HANDLE handle;
    explicit TimerHandle(HANDLE timer) : handle(timer) {}
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

bool pause_on_high_resolution_timer(std::uint32_t milliseconds) {
    TimerHandle timer{CreateWaitableTimerExW(nullptr, nullptr, high_resolution_timer, TIMER_ALL_ACCESS)};
    if (timer.handle == nullptr) return false;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns
    if (!SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) return false;
    return WaitForSingleObject(timer.handle, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

LocalTime local_now() {
    // Local time and offset from one reading of the clock, so they always agree.
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    SYSTEMTIME local = utc;
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);

    LocalTime now;
    now.year = local.wYear;
    now.month = local.wMonth;
    now.day = local.wDay;
    now.hour = local.wHour;
    now.minute = local.wMinute;
    now.second = local.wSecond;
    now.utc_offset_seconds = static_cast<long>((as_100ns(local) - as_100ns(utc)) / 10'000'000);
    return now;
}

void pause_ms(std::uint32_t milliseconds) {
    if (milliseconds == 0) return;
    if (!pause_on_high_resolution_timer(milliseconds)) Sleep(milliseconds);
}

}  // namespace vantrel::platform
