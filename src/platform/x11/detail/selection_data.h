#pragma once
// One target's data as it sits in a window property, with the atoms resolved.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::platform::x11 {

using Clock = std::chrono::steady_clock;

struct SelectionData {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 8;  // bits per unit; 32-bit units are kept as 4 bytes each, as on the wire
    std::string bytes;
};

struct ServedTarget {
    xcb_atom_t target = XCB_NONE;
    SelectionData data;
};

// What this process serves while it owns CLIPBOARD.
struct OwnedContent {
    std::uint64_t mark = 0;
    xcb_timestamp_t since = 0;  // server time at which the ownership began
    std::vector<ServedTarget> targets;
};

}  // namespace vantrel::platform::x11
