#include "platform/x11/detail/selection_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/x11/detail/clipboard_service.h"

namespace vantrel::platform::x11 {
namespace {

constexpr int kOpeningAttempts = 6;
constexpr auto kOpeningPause = std::chrono::milliseconds(5);

bool is_event(const xcb_generic_event_t& event, std::uint8_t type) { return (event.response_type & 0x7f) == type; }

Clock::time_point earlier(Clock::duration wait, Clock::time_point deadline) {
    return std::min(Clock::now() + wait, deadline);
}

// Each request has a requestor window of its own, destroyed when the request ends. An owner that
// answers a request we gave up on then writes to a window that is gone, never into the property
// of a later request, so its bytes cannot pass for another target's.
class RequestorWindow {
public:
    explicit RequestorWindow(ClipboardService& service)
        : connection_(service.connection()), id_(xcb_generate_id(connection_)) {
        const std::uint32_t event_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;  // INCR steps
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, service.root(), -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &event_mask);
    }
    ~RequestorWindow() {
        xcb_destroy_window(connection_, id_);
        xcb_flush(connection_);
    }
    RequestorWindow(const RequestorWindow&) = delete;
    RequestorWindow& operator=(const RequestorWindow&) = delete;

    xcb_window_t id() const { return id_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t id_;
};

// Reads and deletes `window`'s `property`; deleting is what asks an INCR sender for more. Asks for
// no more than `max_bytes`, so a larger value never crosses the connection.
Result<SelectionData, ReadFailure> take_property(ClipboardService& service, xcb_window_t window, xcb_atom_t property,
                                                 std::size_t max_bytes) {
    xcb_connection_t* c = service.connection();
    const auto units = static_cast<std::uint32_t>(std::min<std::size_t>(max_bytes / 4 + 1, 0x3fffffff));
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, units), nullptr));
    if (!reply || reply->type == XCB_NONE) {
        return Err{ReadFailure::Broken};
    }
    if (reply->format != 8 && reply->format != 16 && reply->format != 32) {
        return Err{ReadFailure::Broken};
    }
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->bytes_after != 0 || length > max_bytes) {
        return Err{ReadFailure::TooLarge};
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return SelectionData{reply->type, reply->format, std::string(value, length)};
}

Result<SelectionData, ReadFailure> read_incr(ClipboardService& service, xcb_window_t window, xcb_atom_t property,
                                             const ReadLimits& limits) {
    SelectionData whole;
    bool first = true;
    for (;;) {
        auto step = service.wait_for_event(
            [&](const xcb_generic_event_t& event) {
                if (!is_event(event, XCB_PROPERTY_NOTIFY)) {
                    return false;
                }
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                return notify.window == window && notify.atom == property && notify.state == XCB_PROPERTY_NEW_VALUE;
            },
            earlier(kTransferStepWait, limits.deadline));
        if (!step) {
            return Err{ReadFailure::Broken};
        }
        auto chunk = take_property(service, window, property, limits.max_bytes - whole.bytes.size());
        if (!chunk.ok()) {
            return Err{chunk.error()};
        }
        if (chunk.value().bytes.empty()) {
            return whole;
        }
        if (first) {
            whole.type = chunk.value().type;
            whole.format = chunk.value().format;
            first = false;
        }
        whole.bytes += chunk.value().bytes;
    }
}

// The size an INCR sender announces: a lower bound of what follows.
std::size_t announced_size(const SelectionData& incr) {
    if (incr.format != 32 || incr.bytes.size() < 4) {
        return 0;
    }
    std::uint32_t size = 0;
    std::memcpy(&size, incr.bytes.data(), 4);
    return size;
}

}  // namespace

Result<SelectionData, ReadFailure> read_target(ClipboardService& service, xcb_atom_t selection, xcb_atom_t target,
                                               Clock::duration answer_wait, const ReadLimits& limits) {
    xcb_connection_t* c = service.connection();
    const RequestorWindow requestor(service);
    const xcb_atom_t property = service.atoms().transfer;
    xcb_convert_selection(c, requestor.id(), selection, target, property, XCB_CURRENT_TIME);
    auto answer = service.wait_for_event(
        [&](const xcb_generic_event_t& event) {
            if (!is_event(event, XCB_SELECTION_NOTIFY)) {
                return false;
            }
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return notify.requestor == requestor.id() && notify.selection == selection && notify.target == target &&
                   (notify.property == property || notify.property == XCB_NONE);
        },
        earlier(answer_wait, limits.deadline));
    if (!answer) {
        return Err{service.broken() ? ReadFailure::Broken : ReadFailure::NoAnswer};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE) {
        return Err{ReadFailure::Refused};
    }
    // An INCR announcement is 4 bytes, whatever the limit.
    auto data = take_property(service, requestor.id(), property, std::max<std::size_t>(limits.max_bytes, 4));
    if (!data.ok()) {
        return data;
    }
    if (data.value().type != service.atoms().incr) {
        if (data.value().bytes.size() > limits.max_bytes) {
            return Err{ReadFailure::TooLarge};
        }
        return data;
    }
    if (announced_size(data.value()) > limits.max_bytes) {
        return Err{ReadFailure::TooLarge};
    }
    return read_incr(service, requestor.id(), property, limits);
}

Result<SelectionData, ReadFailure> read_target_opening(ClipboardService& service, xcb_atom_t selection,
                                                       xcb_atom_t target, const ReadLimits& limits) {
    for (int attempt = 1;; ++attempt) {
        auto result = read_target(service, selection, target, kOwnerAnswerWait, limits);
        if (result.ok() || result.error() != ReadFailure::NoAnswer || attempt == kOpeningAttempts ||
            Clock::now() >= limits.deadline) {
            return result;
        }
        service.serve_until([] { return false; }, earlier(kOpeningPause, limits.deadline));
    }
}

}  // namespace vantrel::platform::x11
