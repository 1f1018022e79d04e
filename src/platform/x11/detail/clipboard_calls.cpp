#include "platform/x11/detail/clipboard_calls.h"

#include <cstring>
#include <optional>

#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform::x11 {

namespace {

std::optional<ServedTarget> served_target(ClipboardService& service, TargetData&& data) {
    const xcb_atom_t target = service.atom(data.target);
    const xcb_atom_t type = service.atom(data.type);
    if (target == XCB_NONE || type == XCB_NONE) {
        return std::nullopt;
    }
    return ServedTarget{target, SelectionData{type, data.format, std::move(data.bytes)}};
}

}  // namespace

// Moves the bytes out of `content`: a restored snapshot can be tens of MB.
Result<ClipboardMark, ClipboardError> own(ClipboardService& service, SelectionServer& server,
                                          std::vector<TargetData>& content) {
    if (service.broken()) {
        return Err{ClipboardError::Refused};
    }
    std::vector<ServedTarget> targets;
    for (TargetData& data : content) {
        std::optional<ServedTarget> served = served_target(service, std::move(data));
        if (!served) {
            return Err{ClipboardError::Refused};
        }
        targets.push_back(std::move(*served));
    }
    const std::optional<std::uint64_t> mark = server.take_ownership(std::move(targets));
    if (!mark) {
        return Err{ClipboardError::Refused};
    }
    return ClipboardMark{*mark};
}

std::vector<xcb_atom_t> atoms_of(const SelectionData& data) {
    if (data.format != 32) {
        return {};
    }
    std::vector<xcb_atom_t> atoms(data.bytes.size() / 4);
    std::memcpy(atoms.data(), data.bytes.data(), atoms.size() * 4);
    return atoms;
}

xcb_window_t selection_owner(ClipboardService& service, xcb_atom_t selection) {
    xcb_connection_t* c = service.connection();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner ? owner->owner : XCB_NONE;
}

xcb_window_t clipboard_owner(ClipboardService& service) { return selection_owner(service, service.atoms().clipboard); }

Result<ClipboardMark, ClipboardError> own_through(OpenClipboard clipboard, std::vector<TargetData> content) {
    auto* service = static_cast<ClipboardService*>(clipboard.release());
    if (service == nullptr) {
        return Err{ClipboardError::Occupied};
    }
    auto result = service->run([service, &content] { return own(*service, service->server(), content); });
    if (!result) {
        return Err{ClipboardError::Refused};
    }
    return std::move(*result);
}

}  // namespace vantrel::platform::x11
