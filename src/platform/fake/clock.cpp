/*
 * Keeps two separate clocks: a millisecond counter for each thread, which pause_ms advances
 * without sleeping, and one list of local-time readings shared between threads under a lock.
 * Moving the counter does not move the readings; only calls to local_now step through them.
 */
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_internal.h"

namespace vantrel::platform {

namespace {

struct LocalClock {
    std::mutex lock;
    std::vector<LocalTime> readings;
    std::size_t next = 0;
};

LocalClock& local_clock() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* clock = new LocalClock();
    return *clock;
}

}  // namespace

namespace fake {

namespace detail {
std::uint64_t& thread_now() {
    thread_local std::uint64_t now = 0;
    return now;
}
}  // namespace detail

std::uint64_t now_ms() { return detail::thread_now(); }
void set_now_ms(std::uint64_t ms) { detail::thread_now() = ms; }

void set_local_times(std::vector<LocalTime> readings) {
    LocalClock& clock = local_clock();
    std::lock_guard lock(clock.lock);
    // The position goes back to the start under the same lock, so no caller can pair the new list
    // with an old index.
    clock.readings = std::move(readings);
    clock.next = 0;
}

void set_local_time(const LocalTime& reading) { set_local_times({reading}); }

}  // namespace fake

LocalTime local_now() {
    LocalClock& clock = local_clock();
    std::lock_guard lock(clock.lock);
    if (clock.readings.empty()) return LocalTime{};
    const LocalTime reading = clock.readings[clock.next];
    // With readings A and B, successive calls give A, B, B: the index stops at the last element
    // and stays in range.
    if (clock.next + 1 < clock.readings.size()) ++clock.next;
    return reading;
}

void pause_ms(std::uint32_t milliseconds) { fake::detail::thread_now() += milliseconds; }

}  // namespace vantrel::platform

namespace vantrel::platform::fake::detail {
void clear_clock() {
    set_local_times({});
    thread_now() = 0;
}
}  // namespace vantrel::platform::fake::detail
