// Opening the clipboard, and its Unicode text.
#include <windows.h>

#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/win32/detail/clipboard_memory.h"
#include "platform/win32/detail/utf16.h"

namespace vantrel::platform {
namespace {

// The clipboard is opened per thread, not through a handle; this only marks "open".
char open_marker;

constexpr int opening_attempts = 6;
constexpr std::uint32_t pause_between_openings_ms = 5;

}  // namespace

OpenClipboard& OpenClipboard::operator=(OpenClipboard&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) CloseClipboard();
        handle_ = other.release();
    }
    return *this;
}

OpenClipboard::~OpenClipboard() {
    if (handle_ != nullptr) CloseClipboard();
}

Result<OpenClipboard, ClipboardError> clipboard_open() {
    for (int attempt = 1; attempt <= opening_attempts; ++attempt) {
        if (::OpenClipboard(nullptr)) return OpenClipboard(&open_marker);
        if (attempt < opening_attempts) pause_ms(pause_between_openings_ms);
    }
    return Err{ClipboardError::Occupied};
}

Result<std::string, ClipboardError> clipboard_get_text() {
    Result<OpenClipboard, ClipboardError> clipboard = clipboard_open();
    if (!clipboard) return Err{clipboard.error()};

    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return Err{ClipboardError::NoText};
    const SIZE_T units = GlobalSize(data) / sizeof(wchar_t);
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (text == nullptr) return Err{ClipboardError::Unreadable};
    std::size_t length = 0;
    while (length < units && text[length] != L'\0') ++length;
    std::optional<std::string> utf8 = win32::utf16_to_utf8(std::wstring_view(text, length));
    GlobalUnlock(data);
    if (!utf8) return Err{ClipboardError::Unreadable};
    return std::move(*utf8);
}

Result<ClipboardMark, ClipboardError> clipboard_set_text(OpenClipboard clipboard, std::string_view text) {
    if (clipboard.handle() == nullptr) return Err{ClipboardError::Occupied};
    const std::wstring wide = win32::utf8_to_utf16(text);
    if (!EmptyClipboard()) return Err{ClipboardError::Refused};
    const HGLOBAL block = win32::global_copy_of(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    if (!win32::place_on_clipboard(CF_UNICODETEXT, block)) return Err{ClipboardError::Refused};
    clipboard = OpenClipboard();  // closes it: the mark is read once the change is complete
    return win32::current_clipboard_mark();
}

bool clipboard_holds(ClipboardMark mark) { return win32::current_clipboard_mark().value == mark.value; }

// What this process placed is held by the system, not by the process, and outlives it.
void hand_clipboard_over() {}

}  // namespace vantrel::platform
