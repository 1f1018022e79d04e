// The clipboard's whole content: every format whose data is a global memory block, byte for byte.
#include <windows.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"
#include "platform/win32/detail/clipboard_memory.h"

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

// A snapshot runs between erasing a trigger and pasting its expansion, while the user's next keys
// would land in the wrong place, so it is kept short: it reads no format after this long from its
// start, and keeps no more bytes than this (the content is held, then placed again, by this
// process). What does not fit is left out.
constexpr auto kSnapshotBudget = std::chrono::milliseconds(500);
constexpr std::size_t kSnapshotByteCap = std::size_t{64} << 20;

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

// The order in which a snapshot reads formats, lowest first: plain text, then other text (markup,
// file lists), then the rest, so a large image cannot crowd the text out.
int snapshot_priority(UINT format) {
    if (format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT) return 0;
    if (format == CF_HDROP || format == CF_LOCALE) return 1;
    if (format >= first_registered_format) {
        static constexpr std::string_view text_names[] = {"HTML Format", "Rich Text Format", "text/"};
        const std::string name = format_name(format);
        for (std::string_view text_name : text_names) {
            if (std::string_view(name).starts_with(text_name)) return 1;
        }
    }
    return 2;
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

Result<ClipboardSnapshot, ClipboardError> clipboard_snapshot(std::uint32_t budget_ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(kSnapshotBudget, std::chrono::milliseconds(budget_ms));
    Result<OpenClipboard, ClipboardError> clipboard = clipboard_open();
    if (!clipboard) return Err{clipboard.error()};

    std::vector<UINT> formats;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        if (holds_bytes(format)) formats.push_back(format);
    }
    std::vector<std::size_t> reading_order(formats.size());
    for (std::size_t i = 0; i < reading_order.size(); ++i) reading_order[i] = i;
    std::stable_sort(reading_order.begin(), reading_order.end(), [&](std::size_t a, std::size_t b) {
        return snapshot_priority(formats[a]) < snapshot_priority(formats[b]);
    });

    // Read by priority, kept in the clipboard's own order (the order a restore places them in).
    std::vector<std::optional<ClipboardItem>> kept(formats.size());
    std::size_t allowance = kSnapshotByteCap;
    ClipboardSnapshot snapshot;
    for (std::size_t index : reading_order) {
        // Checked before each format: a read of delayed-rendered data waits for its owner and
        // cannot be cut short. What is not read is lost to the restore, and said so.
        if (std::chrono::steady_clock::now() >= deadline) {
            snapshot.incomplete = true;
            break;
        }
        const HANDLE data = GetClipboardData(formats[index]);  // null when its owner failed to render it
        std::optional<std::string> bytes;
        if (data != nullptr && GlobalSize(data) <= allowance) bytes = win32::bytes_of_global(data);
        if (!bytes) {
            snapshot.incomplete = true;
            continue;
        }
        allowance -= bytes->size();
        kept[index] = ClipboardItem{format_name(formats[index]), std::move(*bytes)};
    }

    for (std::optional<ClipboardItem>& item : kept) {
        if (item) snapshot.items.push_back(std::move(*item));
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
