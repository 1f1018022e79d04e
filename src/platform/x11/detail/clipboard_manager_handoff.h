#pragma once
// Content we own goes when our connection closes. A clipboard manager (the owner of
// CLIPBOARD_MANAGER) keeps it when asked with SAVE_TARGETS: it reads every target from us and
// takes the clipboard over.
#include "platform/x11/detail/selection_data.h"

namespace vantrel::platform::x11 {

class ClipboardService;

// Does nothing unless we own CLIPBOARD and a manager runs. Serves the manager's requests until it
// has answered and finished reading, or until `deadline`.
void hand_over_to_clipboard_manager(ClipboardService& service, Clock::time_point deadline);

}  // namespace vantrel::platform::x11
