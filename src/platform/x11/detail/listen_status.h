#pragma once
// How many listen calls of this process are recording right now. Tests and benchmarks wait on it
// before they type, because listen gives no other sign that recording has begun.
#include <chrono>
#include <cstddef>

namespace vantrel::platform::x11 {

// Waits until at least `count` listen calls are recording; false when `timeout` passed first.
bool wait_for_recording_listens(std::size_t count, std::chrono::milliseconds timeout);

}  // namespace vantrel::platform::x11
