#pragma once
// Clipboard content lives in movable global memory blocks; these copy bytes in and out.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace vantrel::platform::win32 {

// A new movable block holding exactly `size` bytes from `data`, or null.
HGLOBAL global_copy_of(const void* data, std::size_t size);

// The whole block's bytes; nullopt when it cannot be locked.
std::optional<std::string> bytes_of_global(HANDLE block);

// Hands `block` to the open clipboard as `format`; frees it when the clipboard refuses it.
bool place_on_clipboard(UINT format, HGLOBAL block);

// The mark of whatever the clipboard holds now.
ClipboardMark current_clipboard_mark();

}  // namespace vantrel::platform::win32
