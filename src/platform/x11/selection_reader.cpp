#include "platform/x11/selection_reader.h"

#include "platform/x11/clipboard_service.h"

namespace vantrel::platform::x11 {
namespace {

constexpr int kOpeningAttempts = 6;
constexpr auto kOpeningPause = std::chrono::milliseconds(5);

bool is_event(const xcb_generic_event_t& event, std::uint8_t type) { return (event.response_type & 0x7f) == type; }

// Reads and deletes our window's `property`; deleting is what asks an INCR sender for more.
std::optional<SelectionData> take_property(ClipboardService& service, xcb_atom_t property) {
    xcb_connection_t* c = service.connection();
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, service.window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x3fffffff), nullptr));
    if (!reply || reply->bytes_after != 0 || reply->type == XCB_NONE) {
        return std::nullopt;
    }
    if (reply->format != 8 && reply->format != 16 && reply->format != 32) {
        return std::nullopt;
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return SelectionData{reply->type, reply->format, std::string(value, length)};
}

Result<SelectionData, ReadFailure> read_incr(ClipboardService& service, xcb_atom_t property) {
    SelectionData whole;
    bool first = true;
    for (;;) {
        auto step = service.wait_for_event(
            [&](const xcb_generic_event_t& event) {
                if (!is_event(event, XCB_PROPERTY_NOTIFY)) {
                    return false;
                }
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                return notify.window == service.window() && notify.atom == property &&
                       notify.state == XCB_PROPERTY_NEW_VALUE;
            },
            Clock::now() + kTransferStepWait);
        if (!step) {
            return Err{ReadFailure::Broken};
        }
        std::optional<SelectionData> chunk = take_property(service, property);
        if (!chunk) {
            return Err{ReadFailure::Broken};
        }
        if (chunk->bytes.empty()) {
            return whole;
        }
        if (first) {
            whole.type = chunk->type;
            whole.format = chunk->format;
            first = false;
        }
        whole.bytes += chunk->bytes;
    }
}

}  // namespace

Result<SelectionData, ReadFailure> read_target(ClipboardService& service, xcb_atom_t selection, xcb_atom_t target,
                                               Clock::duration answer_wait) {
    xcb_connection_t* c = service.connection();
    const xcb_atom_t property = service.next_transfer_property();
    xcb_delete_property(c, service.window(), property);
    xcb_convert_selection(c, service.window(), selection, target, property, XCB_CURRENT_TIME);
    auto answer = service.wait_for_event(
        [&](const xcb_generic_event_t& event) {
            if (!is_event(event, XCB_SELECTION_NOTIFY)) {
                return false;
            }
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            // The property tells our requests apart: a late answer to an earlier one names another.
            return notify.requestor == service.window() && notify.selection == selection &&
                   notify.target == target && (notify.property == property || notify.property == XCB_NONE);
        },
        Clock::now() + answer_wait);
    if (!answer) {
        return Err{service.broken() ? ReadFailure::Broken : ReadFailure::NoAnswer};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE) {
        return Err{ReadFailure::Refused};
    }
    std::optional<SelectionData> data = take_property(service, property);
    if (!data) {
        return Err{ReadFailure::Broken};
    }
    if (data->type == service.atoms().incr) {
        return read_incr(service, property);
    }
    return std::move(*data);
}

Result<SelectionData, ReadFailure> read_target_opening(ClipboardService& service, xcb_atom_t selection,
                                                       xcb_atom_t target) {
    for (int attempt = 1;; ++attempt) {
        auto result = read_target(service, selection, target, kOwnerAnswerWait);
        if (result.ok() || result.error() != ReadFailure::NoAnswer || attempt == kOpeningAttempts) {
            return result;
        }
        service.serve_until([] { return false; }, Clock::now() + kOpeningPause);
    }
}

}  // namespace vantrel::platform::x11
