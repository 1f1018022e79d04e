#include "platform/x11/detail/clipboard_manager_handoff.h"

#include "platform/x11/detail/clipboard_service.h"
#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform::x11 {

void hand_over_to_clipboard_manager(ClipboardService& service, Clock::time_point deadline) {
    if (service.broken()) {
        return;
    }
    const std::shared_ptr<const OwnedContent> content = service.server().confirmed_content();
    if (!content) {
        return;
    }
    xcb_connection_t* c = service.connection();
    const ClipboardAtoms& atoms = service.atoms();
    XcbPtr<xcb_get_selection_owner_reply_t> manager(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.clipboard_manager), nullptr));
    if (!manager || manager->owner == XCB_NONE) {
        return;
    }

    std::vector<xcb_atom_t> saved;
    for (const ServedTarget& served : content->targets) {
        saved.push_back(served.target);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, service.window(), atoms.saved_targets, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(saved.size()), saved.data());
    xcb_convert_selection(c, service.window(), atoms.clipboard_manager, atoms.save_targets, atoms.saved_targets,
                          content->since);
    // Our own requests are answered meanwhile: the manager reads the targets from us.
    service.wait_for_event(
        [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                return false;
            }
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return notify.requestor == service.window() && notify.selection == atoms.clipboard_manager &&
                   notify.target == atoms.save_targets;
        },
        deadline);
    service.serve_until([&] { return !service.server().transfers_pending(); }, deadline);
}

}  // namespace vantrel::platform::x11
