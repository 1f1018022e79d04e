#include "platform/x11/detail/selection_server.h"

#include <algorithm>
#include <cstring>

#include "platform/x11/detail/clipboard_service.h"

namespace vantrel::platform::x11 {
namespace {

// Larger data goes in INCR steps; a reader that stops reading is given up after the idle time.
constexpr std::size_t kIncrThreshold = 256 * 1024;
constexpr std::size_t kIncrChunk = 64 * 1024;
constexpr auto kTransferIdle = std::chrono::seconds(5);

std::uint32_t units(const SelectionData& data) {
    return static_cast<std::uint32_t>(data.bytes.size() / (data.format / 8));
}

bool is_event(const xcb_generic_event_t& event, std::uint8_t type) { return (event.response_type & 0x7f) == type; }

}  // namespace

xcb_atom_t SelectionServer::selection() const { return service_.atoms().*which_; }

std::optional<std::uint64_t> SelectionServer::take_ownership(std::vector<ServedTarget> targets) {
    xcb_connection_t* c = service_.connection();
    const std::optional<xcb_timestamp_t> time = service_.server_time();
    if (!time) {
        return std::nullopt;
    }
    xcb_set_selection_owner(c, service_.window(), selection(), *time);
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection()), nullptr));
    if (!owner || owner->owner != service_.window()) {
        return std::nullopt;
    }
    auto content = std::make_shared<OwnedContent>();
    content->mark = ++last_mark_;
    content->since = *time;
    content->targets = std::move(targets);
    content_ = std::move(content);
    return content_->mark;
}

std::shared_ptr<const OwnedContent> SelectionServer::confirmed_content() {
    if (!content_) {
        return nullptr;
    }
    xcb_connection_t* c = service_.connection();
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection()), nullptr));
    if (!owner || owner->owner != service_.window()) {
        content_.reset();
    }
    return content_;
}

void SelectionServer::handle_event(const xcb_generic_event_t& event) {
    if (is_event(event, XCB_SELECTION_REQUEST)) {
        handle_request(reinterpret_cast<const xcb_selection_request_event_t&>(event));
    } else if (is_event(event, XCB_SELECTION_CLEAR)) {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
        // A clear older than our latest ownership belongs to an ownership we already gave up.
        if (content_ && clear.selection == selection() && clear.time >= content_->since) {
            content_.reset();
        }
    } else if (is_event(event, XCB_PROPERTY_NOTIFY)) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.state == XCB_PROPERTY_DELETE) {
            continue_incr(notify.window, notify.atom);
        }
    }
}

void SelectionServer::handle_request(const xcb_selection_request_event_t& request) {
    // Clients from before ICCCM 2 leave the property out and mean the target's name.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool converted = false;
    const std::shared_ptr<const OwnedContent> content = content_;
    if (content && request.selection == selection() &&
        (request.time == XCB_CURRENT_TIME || request.time >= content->since)) {
        converted = convert(*content, content, request.requestor, request.target, property, false);
    }
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = converted ? property : XCB_NONE;
    // Sent events are always 32 bytes long.
    char wire[32] = {};
    static_assert(sizeof notify <= sizeof wire);
    std::memcpy(wire, &notify, sizeof notify);
    xcb_send_event(service_.connection(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire);
    xcb_flush(service_.connection());
}

bool SelectionServer::convert(const OwnedContent& content, const std::shared_ptr<const OwnedContent>& shared,
                              xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, bool in_multiple) {
    xcb_connection_t* c = service_.connection();
    const ClipboardAtoms& atoms = service_.atoms();
    if (target == atoms.targets) {
        std::vector<xcb_atom_t> list = {atoms.targets, atoms.timestamp, atoms.multiple};
        for (const ServedTarget& served : content.targets) {
            list.push_back(served.target);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        return true;
    }
    if (target == atoms.timestamp) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &content.since);
        return true;
    }
    if (target == atoms.multiple) {
        return !in_multiple && convert_multiple(content, shared, requestor, property);
    }
    const auto found = std::find_if(content.targets.begin(), content.targets.end(),
                                    [&](const ServedTarget& served) { return served.target == target; });
    if (found == content.targets.end()) {
        return false;
    }
    const SelectionData& data = found->data;
    const std::size_t limit = std::min<std::size_t>(kIncrThreshold, xcb_get_maximum_request_length(c) * 4u - 64u);
    if (data.bytes.size() > limit) {
        start_incr(shared, static_cast<std::size_t>(found - content.targets.begin()), requestor, property);
        return true;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, data.type, data.format, units(data),
                        data.bytes.data());
    return true;
}

bool SelectionServer::convert_multiple(const OwnedContent& content, const std::shared_ptr<const OwnedContent>& shared,
                                       xcb_window_t requestor, xcb_atom_t property) {
    xcb_connection_t* c = service_.connection();
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1000000), nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> pairs(values, values + xcb_get_property_value_length(reply.get()) / 4);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (pairs[i + 1] == XCB_NONE || !convert(content, shared, requestor, pairs[i], pairs[i + 1], true)) {
            pairs[i + 1] = XCB_NONE;
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, service_.atoms().atom_pair, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
}

void SelectionServer::start_incr(const std::shared_ptr<const OwnedContent>& shared, std::size_t index,
                                 xcb_window_t requestor, xcb_atom_t property) {
    xcb_connection_t* c = service_.connection();
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<std::uint32_t>(shared->targets[index].data.bytes.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, service_.atoms().incr, 32, 1, &size);
    transfers_.push_back({requestor, property, shared, index, 0, Clock::now() + kTransferIdle});
}

void SelectionServer::continue_incr(xcb_window_t window, xcb_atom_t property) {
    const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const IncrTransfer& t) {
        return t.requestor == window && t.property == property;
    });
    if (transfer == transfers_.end()) {
        return;
    }
    xcb_connection_t* c = service_.connection();
    const SelectionData& data = transfer->content->targets[transfer->target_index].data;
    if (transfer->offset < data.bytes.size()) {
        const std::size_t length = std::min(kIncrChunk, data.bytes.size() - transfer->offset);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, data.type, data.format,
                            static_cast<std::uint32_t>(length / (data.format / 8)),
                            data.bytes.data() + transfer->offset);
        transfer->offset += length;
        transfer->deadline = Clock::now() + kTransferIdle;
    } else {
        // The empty step ends the transfer.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, data.type, data.format, 0, nullptr);
        transfers_.erase(transfer);
        stop_watching(window);
    }
    xcb_flush(c);
}

void SelectionServer::stop_watching(xcb_window_t requestor) {
    const bool still_used = std::any_of(transfers_.begin(), transfers_.end(),
                                        [&](const IncrTransfer& t) { return t.requestor == requestor; });
    if (!still_used) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(service_.connection(), requestor, XCB_CW_EVENT_MASK, &none);
    }
}

std::optional<Clock::time_point> SelectionServer::next_deadline() const {
    std::optional<Clock::time_point> earliest;
    for (const IncrTransfer& transfer : transfers_) {
        if (!earliest || transfer.deadline < *earliest) {
            earliest = transfer.deadline;
        }
    }
    return earliest;
}

void SelectionServer::expire(Clock::time_point now) {
    std::vector<xcb_window_t> dropped;
    std::erase_if(transfers_, [&](const IncrTransfer& transfer) {
        if (transfer.deadline > now) {
            return false;
        }
        dropped.push_back(transfer.requestor);
        return true;
    });
    for (xcb_window_t requestor : dropped) {
        stop_watching(requestor);
    }
}

}  // namespace vantrel::platform::x11
