#pragma once
// The expansion run: erase the trigger, paste the expansion through the clipboard, put the
// clipboard's earlier content back a second later, move the caret to the marker. The user's keys
// are held for the whole run and reach the application right after it.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_queue.h"
#include "platform/clipboard.h"

namespace vantrel::engine {

// Body of a run's thread: waits for the run's turn, runs it, and gives the turn up when its keys
// are done (its restore may still be waiting).
void expansion_thread(std::string trigger, std::string expansion, SharedRunTicket ticket);

// The run itself, inside the key hold begun at the match.
void expand_snippet(std::string_view trigger, std::string_view expansion);

// What the clipboard held before the run. Empty when nothing could be read (or there was
// nothing): the restore then writes empty text.
struct SavedClipboard {
    platform::ClipboardSnapshot content;
};

// One run's restore: what to put back, and the mark of what the run placed (none: it placed
// nothing, so nothing is put back).
struct PendingRestore {
    SavedClipboard saved;
    std::optional<platform::ClipboardMark> placed;
    // By the restore thread, by a later run that takes the restore over, or by the program's end;
    // once.
    std::atomic<bool> claimed{false};
};

// Body of the clipboard-restore thread: after 1000 ms puts the saved content back, once, but only
// while the clipboard still holds what the run placed there; a newer copy of the user's wins.
void restore_clipboard(std::shared_ptr<PendingRestore> restore);

// Puts back at once every restore still waiting for its second. Runs when the program ends
// (registered with platform::at_program_end), so what the clipboard keeps, or hands to a clipboard
// manager, is the user's content and not the pasted expansion.
void restore_pending_clipboards();

}  // namespace vantrel::engine
