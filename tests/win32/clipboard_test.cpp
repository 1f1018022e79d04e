// The clipboard: Unicode text in and out, the whole content byte for byte, openings that
// give up on an occupied clipboard, and the mark of what this process placed.
#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "check.h"

// The Win32 call OpenClipboard and the type of the same name both appear here, so the type
// is always named with its namespace.
namespace platform = vantrel::platform;
using platform::ClipboardError;
using platform::ClipboardItem;
using platform::ClipboardMark;
using platform::ClipboardSnapshot;
using platform::clipboard_get_text;
using platform::clipboard_holds;
using platform::clipboard_open;
using platform::clipboard_restore;
using platform::clipboard_set_text;
using platform::clipboard_snapshot;
using vantrel::Err;
using vantrel::Result;
using vantrel::win32_test::run_case;

namespace {

// Raw placements, so the content under test does not come from the code under test.
struct RawItem {
    UINT format;
    // Stored exactly as given. Text items have to bring their own terminating NUL, since place_raw
    // adds none.
    std::string bytes;
};

// Converts only the characters in the string, two bytes each on Windows, so L"ab" gives 4 bytes
// and a terminator appears only if the caller included one.
std::string utf16_bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Replaces the whole clipboard under a single opening. An empty list simply leaves it empty. The
// result is false if the opening, the emptying or any placement failed.
bool place_raw(const std::vector<RawItem>& items) {
    if (!::OpenClipboard(nullptr)) return false;
    bool ok = EmptyClipboard() != 0;
    for (const RawItem& item : items) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, item.bytes.size());
        // A movable block of zero bytes has no memory to lock, so there is nothing to copy into
        // it.
        if (!item.bytes.empty()) {
            std::memcpy(GlobalLock(block), item.bytes.data(), item.bytes.size());
            GlobalUnlock(block);
        }
        // The call stands before `&& ok` so that later items are still placed after one has
        // failed. On success the system owns the block, which is why it is not freed here.
        ok = SetClipboardData(item.format, block) != nullptr && ok;
    }
    CloseClipboard();
    return ok;
}

// nullopt means the clipboard could not be opened or the format is absent; a block of size zero
// gives an empty string instead.
std::optional<std::string> read_raw(UINT format) {
    if (!::OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> bytes;
    if (HANDLE data = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize(data);
        const char* source = static_cast<const char*>(GlobalLock(data));
        if (source != nullptr || size == 0) bytes = std::string(source, size);
        if (source != nullptr) GlobalUnlock(data);
    }
    CloseClipboard();
    return bytes;
}

// Registering the same name again in a session gives the same number, so this private format can
// also be recognised by its name.
const UINT test_format = RegisterClipboardFormatA("Vantrel Test Bytes");

// A 2x1 24-bit bottom-up bitmap: header, then one row padded to four bytes.
std::string small_dib() {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Two pixels of 3 bytes are 6 bytes, padded to 8 for the row.
    header.biSizeImage = 8;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    // The explicit length keeps the zero padding bytes, at which a plain C string would end.
    bytes += std::string("\x10\x20\x30\xF0\xE0\xD0\x00\x00", 8);
    return bytes;
}

// Another program's opening: with a window of its own, on a thread of its own.
struct OtherOpener {
    // A message-only window, never shown. Windows lets only the creating thread destroy a window,
    // so an OtherOpener has to live and die on one thread.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    OtherOpener() = default;
    // A copy would destroy the same window a second time.
    OtherOpener(const OtherOpener&) = delete;
    OtherOpener& operator=(const OtherOpener&) = delete;
    ~OtherOpener() { DestroyWindow(window); }
    // Opens only; the caller must close the clipboard, on this same thread, when this returned
    // true.
    bool open() const { return window != nullptr && ::OpenClipboard(window) != 0; }
};

// Keeps the clipboard open until released.
class ClipboardHolder {
public:
    // Returns only after the thread has tried to open the clipboard, so a test can rely on
    // holding() straight away.
    ClipboardHolder() {
        std::promise<bool> opened;
        std::future<bool> is_open = opened.get_future();
        // The thread opens, waits and closes by itself, because the opening belongs to the thread
        // that made it. The lambda is mutable because setting the moved-in promise changes it.
        thread_ = std::thread([this, opened = std::move(opened)]() mutable {
            OtherOpener opener;
            const bool open = opener.open();
            opened.set_value(open);
            release_.get_future().wait();
            if (open) CloseClipboard();
        });
        holding_ = is_open.get();
    }
    ~ClipboardHolder() {
        // Must come before the join: the thread waits for this value, and joining first would
        // never end.
        release_.set_value();
        thread_.join();
    }
    bool holding() const { return holding_; }

private:
    std::promise<void> release_;
    std::thread thread_;
    bool holding_ = false;
};

// Tries from a fresh thread with its own window, so an opening held by the caller counts as
// occupied. A successful try is closed again and leaves the clipboard free.
bool another_thread_can_open() {
    return std::async(std::launch::async, [] {
               OtherOpener opener;
               const bool opened = opener.open();
               if (opened) CloseClipboard();
               return opened;
           }).get();
}

// An owner that renders its formats only when asked, taking `render_ms` for each: a program
// that is slow to answer, on a thread (and window) of its own.
class SlowOwner {
public:
    SlowOwner(std::vector<UINT> formats, DWORD render_ms) : formats_(std::move(formats)), render_ms_(render_ms) {
        std::promise<bool> placed;
        std::future<bool> is_placed = placed.get_future();
        thread_ = std::thread([this, placed = std::move(placed)]() mutable {
            WNDCLASSA window_class{};
            window_class.lpfnWndProc = procedure;
            window_class.hInstance = GetModuleHandleA(nullptr);
            window_class.lpszClassName = "VantrelSlowOwner";
            RegisterClassA(&window_class);
            window_ = CreateWindowExA(0, "VantrelSlowOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            bool ok = window_ != nullptr && ::OpenClipboard(window_) && EmptyClipboard();
            for (UINT format : formats_) ok = ok && SetClipboardData(format, nullptr) == nullptr && ok;
            CloseClipboard();
            thread_id_ = GetCurrentThreadId();
            placed.set_value(ok);
            MSG message;
            while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
            DestroyWindow(window_);
        });
        placed_ = is_placed.get();
    }
    ~SlowOwner() {
        PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool placed() const { return placed_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<SlowOwner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_RENDERFORMAT && self != nullptr) {
            Sleep(self->render_ms_);
            const std::string bytes = "rendered " + std::to_string(wparam);
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
            GlobalUnlock(block);
            SetClipboardData(static_cast<UINT>(wparam), block);
            return 0;
        }
        if (message == WM_RENDERALLFORMATS) return 0;  // what is left goes with the window
        return DefWindowProcA(window, message, wparam, lparam);
    }

    std::vector<UINT> formats_;
    DWORD render_ms_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
    std::thread thread_;
    bool placed_ = false;
};

bool snapshot_has(const ClipboardSnapshot& snapshot, const std::string& format) {
    for (const ClipboardItem& item : snapshot.items) {
        if (item.format == format) return true;
    }
    return false;
}

// An opening error is passed on unchanged. Otherwise the opening is moved into clipboard_set_text,
// so this function keeps no hold on the clipboard.
Result<ClipboardMark, ClipboardError> set_text(std::string_view text) {
    Result<platform::OpenClipboard, ClipboardError> clipboard = clipboard_open();
    if (!clipboard) return Err{clipboard.error()};
    return clipboard_set_text(std::move(clipboard.value()), text);
}

struct TextCase {
    const char* name;
    std::string text;
    std::wstring utf16;
};

struct ReadCase {
    const char* name;
    std::vector<RawItem> content;
    std::optional<std::string> text;  // nullopt: `error`
    // Compared only when `text` is nullopt; the readable cases leave it at its default.
    ClipboardError error;
};

}  // namespace

int main() {
    const std::vector<TextCase> text_cases = {
        {"ASCII", "Atenciosamente,", L"Atenciosamente,"},
        {"two-byte letters", "a\xc3\xa7\xc3\xa3o", L"a\u00e7\u00e3o"},
        {"a character outside the BMP", "\xf0\x9f\x98\x80!", L"\U0001F600!"},
        {"line breaks", "a\r\nb\nc", L"a\r\nb\nc"},
        {"the empty text", "", L""},
    };
    for (const TextCase& c : text_cases) {
        run_case((std::string("set and read back: ") + c.name).c_str(), [&] {
            CHECK(place_raw({{test_format, "other content"}}));
            CHECK(set_text(c.text).ok());
            CHECK_EQ(read_raw(CF_UNICODETEXT).value_or("missing"), utf16_bytes(c.utf16 + L'\0'));
            CHECK(!IsClipboardFormatAvailable(test_format));  // everything else went
            Result<std::string, ClipboardError> text = clipboard_get_text();
            CHECK(text.ok());
            if (text) CHECK_EQ(text.value(), c.text);
        });
    }

    const std::vector<ReadCase> read_cases = {
        {"text ends at the first NUL", {{CF_UNICODETEXT, utf16_bytes(std::wstring(L"ab\0cd\0", 6))}}, "ab", {}},
        {"8-bit text counts as text", {{CF_TEXT, std::string("hello\0", 6)}}, "hello", {}},
        {"an empty clipboard has no text", {}, std::nullopt, ClipboardError::NoText},
        {"an image alone is no text", {{CF_DIB, small_dib()}}, std::nullopt, ClipboardError::NoText},
        {"a lone surrogate is unreadable", {{CF_UNICODETEXT, utf16_bytes(std::wstring(L"a\xD800\0", 3))}}, std::nullopt,
         ClipboardError::Unreadable},
    };
    for (const ReadCase& c : read_cases) {
        run_case((std::string("read: ") + c.name).c_str(), [&] {
            CHECK(place_raw(c.content));
            Result<std::string, ClipboardError> text = clipboard_get_text();
            CHECK_EQ(text.ok(), c.text.has_value());
            if (text && c.text) CHECK_EQ(text.value(), *c.text);
            if (!text && !c.text) CHECK(text.error() == c.error);
        });
    }

    run_case("every format comes back byte for byte", [] {
        // Odd lengths and zero bytes inside show any rounding or text handling of the data.
        const std::vector<RawItem> content = {
            {CF_UNICODETEXT, utf16_bytes(std::wstring(L"snap\0", 5))},
            {test_format, std::string("\x00\x01\xFF\x7F\x00\xAB\xCD", 7)},
            {CF_DIB, small_dib()},
        };
        CHECK(place_raw(content));
        Result<ClipboardSnapshot, ClipboardError> snapshot = clipboard_snapshot(10000);
        CHECK(snapshot.ok());
        if (!snapshot) return;
        bool named = false;
        for (const ClipboardItem& item : snapshot.value().items) named = named || item.format == "Vantrel Test Bytes";
        CHECK(named);

        CHECK(set_text("something else").ok());
        Result<platform::OpenClipboard, ClipboardError> clipboard = clipboard_open();
        CHECK(clipboard.ok());
        if (!clipboard) return;
        CHECK(clipboard_restore(std::move(clipboard.value()), snapshot.value()).ok());
        for (const RawItem& item : content) CHECK_EQ(read_raw(item.format).value_or("missing"), item.bytes);
    });

    run_case("a snapshot reads text first and keeps at most 64 MiB", [] {
        // Read in the clipboard's order, the two large formats would fill the allowance first
        // and leave out the text; by priority, the text and the first large one fit.
        const UINT large_a = RegisterClipboardFormatA("Vantrel Test Large A");
        const UINT large_b = RegisterClipboardFormatA("Vantrel Test Large B");
        const std::wstring text(5u << 20, L'x');  // 10 MiB of UTF-16
        CHECK(place_raw({{large_a, std::string(40u << 20, 'a')},
                         {large_b, std::string(20u << 20, 'b')},
                         {CF_UNICODETEXT, utf16_bytes(text + L'\0')}}));
        Result<ClipboardSnapshot, ClipboardError> snapshot = clipboard_snapshot(10000);
        CHECK(snapshot.ok());
        if (!snapshot) return;
        std::size_t total = 0;
        std::vector<std::string> names;
        for (const ClipboardItem& item : snapshot.value().items) {
            total += item.bytes.size();
            names.push_back(item.format);
        }
        CHECK(snapshot_has(snapshot.value(), "#13"));  // CF_UNICODETEXT
        CHECK(snapshot_has(snapshot.value(), "Vantrel Test Large A"));
        CHECK(!snapshot_has(snapshot.value(), "Vantrel Test Large B"));
        CHECK(total <= (std::size_t{64} << 20));
        // Kept in the clipboard's own order.
        CHECK_EQ(names.empty() ? "" : names.front(), "Vantrel Test Large A");
        // What was left out is said.
        CHECK(snapshot.value().incomplete);
    });

    run_case("a snapshot says whether it is whole: all read, or cut by its budget", [] {
        CHECK(place_raw({{CF_UNICODETEXT, utf16_bytes(std::wstring(L"whole\0", 6))}, {CF_DIB, small_dib()}}));
        Result<ClipboardSnapshot, ClipboardError> whole = clipboard_snapshot(10000);
        CHECK(whole.ok() && !whole.value().incomplete && !whole.value().items.empty());
        Result<ClipboardSnapshot, ClipboardError> cut = clipboard_snapshot(0);
        CHECK(cut.ok() && cut.value().incomplete && cut.value().items.empty());
    });

    run_case("an empty clipboard gives an empty snapshot and is restored empty", [] {
        CHECK(place_raw({}));
        Result<ClipboardSnapshot, ClipboardError> snapshot = clipboard_snapshot(10000);
        CHECK(snapshot.ok() && snapshot.value().items.empty());
        CHECK(set_text("something else").ok());
        Result<platform::OpenClipboard, ClipboardError> clipboard = clipboard_open();
        CHECK(clipboard.ok());
        if (clipboard && snapshot) CHECK(clipboard_restore(std::move(clipboard.value()), snapshot.value()).ok());
        CHECK(::OpenClipboard(nullptr));
        CHECK_EQ(CountClipboardFormats(), 0);
        CloseClipboard();
    });

    run_case("the mark holds until anyone changes the clipboard", [] {
        Result<ClipboardMark, ClipboardError> mark = set_text("mine");
        CHECK(mark.ok());
        if (!mark) return;
        CHECK(clipboard_holds(mark.value()));
        CHECK(clipboard_get_text().ok());  // reading changes nothing
        CHECK(clipboard_holds(mark.value()));
        CHECK(place_raw({{CF_UNICODETEXT, utf16_bytes(std::wstring(L"theirs\0", 7))}}));
        CHECK(!clipboard_holds(mark.value()));
    });

    run_case("an occupied clipboard fails every operation after six openings", [] {
        CHECK(place_raw({{CF_UNICODETEXT, utf16_bytes(std::wstring(L"kept\0", 5))}}));
        {
            ClipboardHolder holder;
            CHECK(holder.holding());
            const auto started = std::chrono::steady_clock::now();
            Result<platform::OpenClipboard, ClipboardError> clipboard = clipboard_open();
            const auto waited = std::chrono::steady_clock::now() - started;
            CHECK(!clipboard.ok() && clipboard.error() == ClipboardError::Occupied);
            CHECK(waited >= std::chrono::milliseconds(25));  // five pauses of 5 ms
            Result<std::string, ClipboardError> text = clipboard_get_text();
            CHECK(!text.ok() && text.error() == ClipboardError::Occupied);
            Result<ClipboardSnapshot, ClipboardError> snapshot = clipboard_snapshot(10000);
            CHECK(!snapshot.ok() && snapshot.error() == ClipboardError::Occupied);
            Result<ClipboardMark, ClipboardError> set = clipboard_set_text(platform::OpenClipboard(), "lost");
            CHECK(!set.ok() && set.error() == ClipboardError::Occupied);
        }
        CHECK_EQ(clipboard_get_text().ok() ? clipboard_get_text().value() : "", "kept");
    });

    run_case("an opened clipboard that is dropped unused is closed", [] {
        {
            Result<platform::OpenClipboard, ClipboardError> clipboard = clipboard_open();
            CHECK(clipboard.ok());
            CHECK(!another_thread_can_open());
        }
        CHECK(another_thread_can_open());
    });
    run_case("a snapshot reads no format after its 500 ms", [] {
        // Six formats that take 300 ms each to render: a snapshot that waited for all of them
        // would hold up the paste for almost two seconds.
        std::vector<UINT> formats;
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back("Vantrel Test Slow " + std::to_string(i));
            formats.push_back(RegisterClipboardFormatA(names.back().c_str()));
        }
        SlowOwner owner(formats, 300);
        CHECK(owner.placed());
        Result<ClipboardSnapshot, ClipboardError> snapshot = clipboard_snapshot(10000);
        CHECK(snapshot.ok());
        if (!snapshot) return;
        int rendered = 0;
        for (const std::string& name : names) rendered += snapshot_has(snapshot.value(), name);
        CHECK(rendered >= 1);
        CHECK(rendered <= 2);
    });
    return vantrel::win32_test::exit_code();
}
