#pragma once
// The restores that wait for their second: what each run will put back on the clipboard, shared
// by the run that placed it, its restore thread, the next run (which takes it over) and the
// program's end (which puts back at once what is still waiting).
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clipboard.h"

namespace vantrel::engine {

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

// Held while a restore writes and while a run takes the restores over and saves the clipboard: a
// run must not save the previous expansion as the user's clipboard while that restore is writing.
std::mutex& clipboard_handover();

void add_pending_restore(const std::shared_ptr<PendingRestore>& restore);

// Cancels the restores still waiting and gives the one whose content is still on the clipboard,
// if any: what it would put back is the user's own clipboard from before the earlier runs.
// Called with clipboard_handover held.
std::shared_ptr<PendingRestore> take_over_pending_restores();

// Body of the clipboard-restore thread: after 1000 ms puts the saved content back, once, but only
// while the clipboard still holds what the run placed there; a newer copy of the user's wins.
void restore_clipboard(std::shared_ptr<PendingRestore> restore);

// Puts back at once every restore still waiting for its second, so what the clipboard keeps, or
// hands to a clipboard manager, at the program's end is the user's content and not the pasted
// expansion (a step of end_input_and_clipboard).
void restore_pending_clipboards();

}  // namespace vantrel::engine
