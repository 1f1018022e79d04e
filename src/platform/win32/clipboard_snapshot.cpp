// The clipboard's whole content: every format whose data is a global memory block, byte for byte.
#include <windows.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/win32/clipboard_memory.h"

namespace vantrel::platform {
namespace {

// Formats whose data is a GDI object or a handle inside a block, not bytes that can be copied.
constexpr std::array<UINT, 8> handle_formats = {
    CF_BITMAP, CF_METAFILEPICT, CF_PALETTE, CF_ENHMETAFILE, CF_OWNERDISPLAY, CF_DSPBITMAP, CF_DSPMETAFILEPICT,
    CF_DSPENHMETAFILE,
};

bool holds_bytes(UINT format) {
    for (UINT handle_format : handle_formats) {
        if (format == handle_format) return false;
    }
    // Private formats may hold any handle; GDI-object formats hold GDI handles.
    return format < CF_PRIVATEFIRST || format > CF_GDIOBJLAST;
}

constexpr UINT first_registered_format = 0xC000;

// Registered formats by their name (numbers are per session); the others by "#" and number.
std::string format_name(UINT format) {
    if (format >= first_registered_format) {
        std::array<char, 256> name{};
        const int length = GetClipboardFormatNameA(format, name.data(), static_cast<int>(name.size()));
        if (length > 0) return std::string(name.data(), static_cast<std::size_t>(length));
    }
    return "#" + std::to_string(format);
}

std::optional<UINT> format_of(const std::string& name) {
    if (name.size() > 1 && name.front() == '#') {
        UINT number = 0;
        const char* end = name.data() + name.size();
        const auto parsed = std::from_chars(name.data() + 1, end, number);
        if (parsed.ec == std::errc() && parsed.ptr == end && number != 0) return number;
    }
    const UINT registered = RegisterClipboardFormatA(name.c_str());
    if (registered == 0) return std::nullopt;
    return registered;
}

}  // namespace

Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot() {
    Result<OpenClipboard, ClipboardError> clipboard = clipboard_open();
    if (!clipboard) return Err{clipboard.error()};

    ClipboardSnapshot snapshot;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        if (!holds_bytes(format)) continue;
        const HANDLE data = GetClipboardData(format);  // null when its owner failed to render it
        if (data == nullptr) continue;
        std::optional<std::string> bytes = win32::bytes_of_global(data);
        if (!bytes) continue;
        snapshot.items.push_back(ClipboardItem{format_name(format), std::move(*bytes)});
    }
    return snapshot;
}

Result<ClipboardMark, ClipboardError> clipboard_restore(OpenClipboard clipboard, const ClipboardSnapshot& snapshot) {
    if (clipboard.handle() == nullptr) return Err{ClipboardError::Occupied};
    if (!EmptyClipboard()) return Err{ClipboardError::Refused};
    bool all_placed = true;
    for (const ClipboardItem& item : snapshot.items) {
        const std::optional<UINT> format = format_of(item.format);
        const bool placed =
            format && win32::place_on_clipboard(*format, win32::global_copy_of(item.bytes.data(), item.bytes.size()));
        all_placed = all_placed && placed;
    }
    clipboard = OpenClipboard();  // closes it: the mark is read once the change is complete
    if (!all_placed) return Err{ClipboardError::Refused};
    return win32::current_clipboard_mark();
}

}  // namespace vantrel::platform
