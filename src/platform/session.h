#pragma once
// The program's place on the desktop session: one running copy per display.
#include <functional>

namespace vantrel::platform {

enum class InstanceClaim {
    First,           // no other copy runs on this display; this one is now the running copy
    AlreadyRunning,  // another copy runs; it has been asked to bring its window forward
    Unavailable,     // no display to claim (the start-up fails on its own later)
};

// Claims the display for this process. While this process is the running copy, each later
// start calls `on_second_start` on a thread of the platform's.
InstanceClaim claim_single_instance(std::function<void()> on_second_start);

}  // namespace vantrel::platform
