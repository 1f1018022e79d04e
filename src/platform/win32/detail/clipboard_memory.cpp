#include "platform/win32/detail/clipboard_memory.h"

#include <cstring>

namespace vantrel::platform::win32 {

HGLOBAL global_copy_of(const void* data, std::size_t size) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr || size == 0) return block;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, data, size);
    GlobalUnlock(block);
    return block;
}

std::optional<std::string> bytes_of_global(HANDLE block) {
    const SIZE_T size = GlobalSize(block);
    if (size == 0) return std::string();
    const void* source = GlobalLock(block);
    if (source == nullptr) return std::nullopt;
    std::string bytes(static_cast<const char*>(source), size);
    GlobalUnlock(block);
    return bytes;
}

bool place_on_clipboard(UINT format, HGLOBAL block) {
    if (block == nullptr) return false;
    if (SetClipboardData(format, block) != nullptr) return true;  // the clipboard owns it now
    GlobalFree(block);
    return false;
}

ClipboardMark current_clipboard_mark() { return ClipboardMark{GetClipboardSequenceNumber()}; }

}  // namespace vantrel::platform::win32
