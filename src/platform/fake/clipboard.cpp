#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::platform {

namespace {

struct ScheduledChange {
    std::uint64_t at_ms = 0;
    ClipboardSnapshot content;
};

struct FakeClipboard {
    std::mutex lock;
    ClipboardSnapshot content;
    std::uint64_t sequence = 1;  // rises with every change of content
    bool open = false;
    std::size_t occupied_attempts = 0;
    std::uint32_t snapshot_time_ms = 0;
    std::vector<ScheduledChange> scheduled;
    std::vector<fake::ClipboardOpening> openings;
    std::vector<fake::ClipboardWrite> writes;

    // Applies the changes of other programs that the calling thread's time has reached.
    void catch_up() {
        const std::uint64_t now = fake::detail::thread_now();
        std::vector<ScheduledChange> later;
        for (ScheduledChange& change : scheduled) {
            // Due changes apply in the order they were scheduled, not by at_ms, so the last due
            // one in the list stays.
            if (change.at_ms <= now) {
                content = std::move(change.content);
                ++sequence;
            } else {
                later.push_back(std::move(change));
            }
        }
        scheduled = std::move(later);
    }

    ClipboardMark write(ClipboardSnapshot new_content) {
        if (fake::detail::program_ending()) fake::detail::note_end_step("clipboard written");
        writes.push_back({fake::detail::thread_now(), new_content});
        content = std::move(new_content);
        open = false;
        return ClipboardMark{++sequence};
    }
};

FakeClipboard& board() {
    // Never destroyed: detached threads (a listen that never ended) may use it until exit.
    static auto* value = new FakeClipboard();
    return *value;
}

// Only its address is used: a non-null handle means that the owner must close the board.
char open_token;  // the handle of an OpenClipboard from this backend

// Takes the lock itself, so it must not be called with the lock held.
void close_board() {
    std::lock_guard lock(board().lock);
    board().open = false;
}

// Up to six openings, 5 ms apart, like the real backends.
bool open_board() {
    FakeClipboard& b = board();
    for (int attempt = 1; attempt <= 6; ++attempt) {
        {
            // Released before the pause, so that another thread can close the board between
            // attempts.
            std::lock_guard lock(b.lock);
            b.catch_up();
            bool opened = false;
            if (b.occupied_attempts > 0) {
                --b.occupied_attempts;
            } else if (!b.open) {
                b.open = opened = true;
            }
            b.openings.push_back({fake::detail::thread_now(), opened});
            if (opened) return true;
        }
        // No pause follows the last attempt: a failed call pauses 25 ms in all.
        if (attempt < 6) pause_ms(5);
    }
    return false;
}

}  // namespace

OpenClipboard& OpenClipboard::operator=(OpenClipboard&& other) noexcept {
    // Without this test, a self-move would close the board and lose the handle.
    if (this != &other) {
        if (handle_ != nullptr) close_board();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

OpenClipboard::~OpenClipboard() {
    if (handle_ != nullptr) close_board();
}

Result<std::string, ClipboardError> clipboard_get_text() {
    if (!open_board()) return Err(ClipboardError::Occupied);
    // Declared before the lock and so destroyed after it: the destructor takes the same mutex and
    // would otherwise deadlock.
    OpenClipboard opened(&open_token);
    std::lock_guard lock(board().lock);
    for (const ClipboardItem& item : board().content.items) {
        // Without a NUL, find gives npos and substr keeps all the bytes.
        if (item.format == fake::text_format) return item.bytes.substr(0, item.bytes.find('\0'));
    }
    return Err(ClipboardError::NoText);
}

Result<OpenClipboard, ClipboardError> clipboard_open() {
    if (!open_board()) return Err(ClipboardError::Occupied);
    return OpenClipboard(&open_token);
}

Result<ClipboardMark, ClipboardError> clipboard_set_text(OpenClipboard clipboard, std::string_view text) {
    if (clipboard.handle() == nullptr) return Err(ClipboardError::Occupied);
    // The write clears the open flag, so the handle is given up first; its destructor could
    // otherwise close an opening made meanwhile by another thread.
    clipboard.release();
    std::lock_guard lock(board().lock);
    return board().write(fake::text_content(text));
}

Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot(std::uint32_t budget_ms) {
    if (!open_board()) return Err(ClipboardError::Occupied);
    std::uint32_t takes_ms = 0;
    {
        std::lock_guard lock(board().lock);
        takes_ms = board().snapshot_time_ms;
    }
    // A slow owner: what it has not handed over when the budget is spent is left out.
    pause_ms(std::min(takes_ms, budget_ms));
    std::lock_guard lock(board().lock);
    board().open = false;
    if (takes_ms > budget_ms) return ClipboardSnapshot{{}, true};
    return board().content;
}

Result<ClipboardMark, ClipboardError> clipboard_restore(OpenClipboard clipboard, const ClipboardSnapshot& snapshot) {
    if (clipboard.handle() == nullptr) return Err(ClipboardError::Occupied);
    clipboard.release();
    std::lock_guard lock(board().lock);
    return board().write(snapshot);
}

bool clipboard_holds(ClipboardMark mark) {
    std::lock_guard lock(board().lock);
    // A change that is already due must raise the sequence before the comparison, or a replaced
    // mark would still seem to hold.
    board().catch_up();
    return board().sequence == mark.value;
}

void hand_clipboard_over() { fake::detail::note_end_step("clipboard handed over"); }

namespace fake {

ClipboardSnapshot text_content(std::string_view text) {
    return ClipboardSnapshot{{ClipboardItem{std::string(text_format), std::string(text)}}};
}

void set_clipboard(ClipboardSnapshot content) {
    std::lock_guard lock(board().lock);
    board().content = std::move(content);
    // Ends every earlier mark, as a write would, but leaves the write log alone.
    ++board().sequence;
}

void set_clipboard_at(std::uint64_t at_ms, ClipboardSnapshot content) {
    std::lock_guard lock(board().lock);
    board().scheduled.push_back({at_ms, std::move(content)});
}

ClipboardSnapshot clipboard_content() {
    std::lock_guard lock(board().lock);
    // Does not catch up: a due change stays out until an opening or a mark check applies it.
    return board().content;
}

void set_snapshot_time_ms(std::uint32_t ms) {
    std::lock_guard lock(board().lock);
    board().snapshot_time_ms = ms;
}

void occupy_clipboard(std::size_t attempts) {
    std::lock_guard lock(board().lock);
    board().occupied_attempts = attempts;
}

bool clipboard_is_open() {
    std::lock_guard lock(board().lock);
    return board().open;
}

std::vector<ClipboardOpening> clipboard_openings() {
    std::lock_guard lock(board().lock);
    return board().openings;
}

std::vector<ClipboardWrite> clipboard_writes() {
    std::lock_guard lock(board().lock);
    return board().writes;
}

namespace detail {
void clear_clipboard() {
    FakeClipboard& b = board();
    std::lock_guard lock(b.lock);
    b.content = {};
    ++b.sequence;
    b.open = false;
    b.occupied_attempts = 0;
    b.snapshot_time_ms = 0;
    b.scheduled.clear();
    b.openings.clear();
    b.writes.clear();
}
}  // namespace detail

}  // namespace fake

}  // namespace vantrel::platform
