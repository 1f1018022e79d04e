#pragma once
// What the clipboard's text operations and its snapshot share: calls made on the clipboard
// service's thread, the current owner, and taking ownership through an opened clipboard.
#include <cstdint>
#include <vector>

#include "platform/clipboard.h"
#include "platform/x11/detail/clipboard_content.h"
#include "platform/x11/detail/clipboard_service.h"

namespace vantrel::platform::x11 {

// The atoms of a TARGETS answer; empty when it holds no 32-bit list.
std::vector<xcb_atom_t> atoms_of(const SelectionData& data);

// The window that owns `selection` (CLIPBOARD) now, or none.
xcb_window_t selection_owner(ClipboardService& service, xcb_atom_t selection);
xcb_window_t clipboard_owner(ClipboardService& service);

// Every target the owner of `server`'s selection offers, read by `ceiling` (what does not fit
// marks the snapshot incomplete). On the service's thread.
Result<ClipboardSnapshot, ClipboardError> read_snapshot(ClipboardService& service, SelectionServer& server,
                                                        Clock::time_point ceiling);

// A snapshot's items as content to serve.
Result<std::vector<TargetData>, ClipboardError> content_of(const ClipboardSnapshot& snapshot);

// Makes `content` the selection of `server` (its bytes moved out). On the service's thread.
Result<ClipboardMark, ClipboardError> own(ClipboardService& service, SelectionServer& server,
                                          std::vector<TargetData>& content);

// Runs `operation` on the service's thread and waits for it; `if_unavailable` when there is no
// service or it has ended.
template <typename T, typename Operation>
Result<T, ClipboardError> on_service(ClipboardError if_unavailable, Operation operation) {
    ClipboardService* service = ClipboardService::instance();
    if (service == nullptr) {
        return Err{if_unavailable};
    }
    auto result = service->run([service, &operation] { return operation(*service); });
    if (!result) {
        return Err{if_unavailable};
    }
    return std::move(*result);
}

// Makes `content` the clipboard's, through a clipboard opened with clipboard_open.
Result<ClipboardMark, ClipboardError> own_through(OpenClipboard clipboard, std::vector<TargetData> content);

}  // namespace vantrel::platform::x11
