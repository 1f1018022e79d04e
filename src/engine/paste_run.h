#pragma once
// The expansion run: erase the trigger, paste the expansion through the clipboard, put the
// clipboard's earlier content back a second later, move the caret to the marker.
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_queue.h"
#include "platform/clipboard.h"

namespace vantrel::engine {

// Body of a run's thread: waits for the run's turn, then runs it.
void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket);

// The run itself. `ticket` (may be null) is handed on to the restore thread, so the next run
// waits for the restore too.
void expand_snippet(std::string_view trigger, std::string_view expansion, SharedRunTicket ticket);

// What the clipboard held before the run. Empty when nothing could be read (or there was
// nothing): the restore then writes empty text.
struct SavedClipboard {
    platform::ClipboardSnapshot content;
};

// Body of the clipboard-restore thread: after 1000 ms puts `saved` back, once, but only while
// the clipboard still holds what the run placed there (`placed`); a newer copy of the user's wins.
void restore_clipboard(const SavedClipboard& saved, std::optional<platform::ClipboardMark> placed);

}  // namespace vantrel::engine
