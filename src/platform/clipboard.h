#pragma once
// The system clipboard. Every operation opens it, works and closes it again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel::platform {

enum class ClipboardError {
    Occupied,    // another program kept it through every opening attempt (or did not answer in time)
    NoText,      // it holds no Unicode text
    Unreadable,  // the data could not be read or converted
    Refused,     // the system refused the new content
};

const char* to_string(ClipboardError error);

// The clipboard opened for writing. Move-only; closes the clipboard if dropped unused.
class OpenClipboard {
public:
    OpenClipboard() = default;
    explicit OpenClipboard(void* handle) : handle_(handle) {}
    OpenClipboard(OpenClipboard&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    OpenClipboard& operator=(OpenClipboard&& other) noexcept;
    OpenClipboard(const OpenClipboard&) = delete;
    OpenClipboard& operator=(const OpenClipboard&) = delete;
    ~OpenClipboard();

    void* handle() const { return handle_; }
    void* release() {
        void* h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void* handle_ = nullptr;  // backend-defined
};

// Identifies one content that this process placed on the clipboard.
struct ClipboardMark {
    std::uint64_t value = 0;
};

// One format of the clipboard's content: a backend-defined format name and its exact bytes.
struct ClipboardItem {
    std::string format;
    std::string bytes;
};

// The whole content of the clipboard, every format it offered.
struct ClipboardSnapshot {
    std::vector<ClipboardItem> items;
    // Some content could not be read whole (too slow, too large, cut off): what is restored
    // from this snapshot is not all the clipboard held.
    bool incomplete = false;
};

// Reads the Unicode text (UTF-8, up to the first NUL). Up to six openings, 5 ms apart.
Result<std::string, ClipboardError> clipboard_get_text();

// Opens the clipboard for writing. Up to six openings, 5 ms apart.
Result<OpenClipboard, ClipboardError> clipboard_open();

// Empties the open clipboard, places `text` as its only (Unicode text) content and closes it.
Result<ClipboardMark, ClipboardError> clipboard_set_text(OpenClipboard clipboard, std::string_view text);

// Reads every format the clipboard holds, taking no longer than `budget_ms` in all (openings
// included): what does not fit is left out and the snapshot is marked incomplete. Up to six
// openings, 5 ms apart. An empty clipboard gives an empty snapshot.
Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot(std::uint32_t budget_ms);

// Empties the open clipboard, places every item of `snapshot` byte for byte and closes it.
Result<ClipboardMark, ClipboardError> clipboard_restore(OpenClipboard clipboard, const ClipboardSnapshot& snapshot);

// True while the clipboard still holds the content placed with `mark` (nobody replaced it).
bool clipboard_holds(ClipboardMark mark);

// For the program's end: a selection lent for a paste (PRIMARY, for the terminals that paste it)
// is put back, and content this process owns on the clipboard is handed to a clipboard manager
// where the system would drop it with the process (X11); nothing to do elsewhere. Waits a
// few seconds at most; safe to call when the clipboard was never used.
void hand_clipboard_over();

}  // namespace vantrel::platform
