#pragma once
// The program's place on the desktop session: one running copy per library (its data folder),
// whichever display it runs on, and per display.
#include <functional>
#include <string>

namespace vantrel::platform {

enum class InstanceClaim {
    First,           // no other copy runs on this display; this one is now the running copy
    AlreadyRunning,  // another copy runs; it has been asked to bring its window forward
    Unavailable,     // no display to claim (the start-up fails on its own later)
};

// Claims the display for this process. While this process is the running copy, each later
// start calls `on_second_start` on a thread of the platform's.
InstanceClaim claim_single_instance(std::function<void()> on_second_start);

enum class LibraryClaimKind {
    First,        // no other copy uses the folder; this one holds it until it ends
    Held,         // another copy, on this display or another, or on another machine, holds it
    Unavailable,  // the folder cannot be claimed (cannot be made, or read-only): not held
};

struct LibraryClaim {
    LibraryClaimKind kind = LibraryClaimKind::Unavailable;
    // Where the copy that holds the folder runs, e.g. "tela :1 do computador mesa (processo 4242)".
    std::string holder;
};

// Claims `folder` for this process, until it ends, however it ends. Two copies on two displays
// with one home would each save over the other's library.
LibraryClaim claim_library(const std::string& folder);

}  // namespace vantrel::platform
