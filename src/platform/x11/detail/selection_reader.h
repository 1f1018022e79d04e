#pragma once
// Asking the owner of a selection for one target, with bounded waits, INCR included.
#include <xcb/xcb.h>

#include <cstddef>
#include <limits>

#include "platform/result.h"
#include "platform/x11/detail/selection_data.h"

namespace vantrel::platform::x11 {

class ClipboardService;

enum class ReadFailure {
    NoAnswer,  // the owner did not answer in time
    Refused,   // the owner answered that it cannot give this target
    TooLarge,  // the data is larger than the read may take
    Broken,    // the answer could not be read (connection lost, transfer cut off)
};

// How long an owner may take to answer a request, and then each further INCR step.
inline constexpr auto kOwnerAnswerWait = std::chrono::milliseconds(50);
inline constexpr auto kTransferStepWait = std::chrono::milliseconds(1000);

// What one read may cost as a whole: every wait of it ends by `deadline`, and data of more than
// `max_bytes` is given up as soon as its size shows.
struct ReadLimits {
    Clock::time_point deadline = Clock::time_point::max();
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
};

// One request; the owner's answer must come within `answer_wait`.
Result<SelectionData, ReadFailure> read_target(ClipboardService& service, xcb_atom_t selection, xcb_atom_t target,
                                               Clock::duration answer_wait, const ReadLimits& limits = {});

// The first request of an operation: up to six requests, 5 ms apart, before the owner counts as
// not answering (the clipboard is occupied).
Result<SelectionData, ReadFailure> read_target_opening(ClipboardService& service, xcb_atom_t selection,
                                                       xcb_atom_t target, const ReadLimits& limits = {});

}  // namespace vantrel::platform::x11
