/*
 * Owns the clipboard and answers each target in a chosen manner: in one piece, in slow small
 * pieces, or late, after a further request. One thread reads the events and does all the writing.
 * A request passes through handle_request, which decides on the order, write_answer, which fills
 * the requestor's property or opens a transfer, and announce, which tells the requestor. An open
 * transfer then moves on by one step for each deletion of its property, until an empty step closes
 * it.
 */
#include "scripted_owner.h"

#include "clipboard_tools.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace vantrel::test {

using platform::x11::XcbPtr;
using Clock = std::chrono::steady_clock;

namespace {

// 1 MiB, the largest piece written at once even when the server accepts longer requests.
constexpr std::size_t kAtOnceStep = 1 << 20;
// 4096 bytes with a pause of 100 ms make about 40 KiB a second, so a content of 100 KiB takes
// about two and a half seconds.
constexpr std::size_t kTrickleStep = 4 << 10;
constexpr auto kTricklePause = std::chrono::milliseconds(100);

}  // namespace

std::unique_ptr<ScriptedOwner> ScriptedOwner::take(std::vector<OwnedTarget> targets) {
    platform::x11::ConnectResult result = platform::x11::connect_display();
    if (!result.display) {
        return nullptr;
    }
    std::unique_ptr<ScriptedOwner> owner(new ScriptedOwner(std::move(*result.display), std::move(targets)));
    xcb_connection_t* c = owner->display_.connection.get();
    for (const OwnedTarget& target : owner->targets_) {
        // The atoms stand in the order of the targets, so one index serves both lists.
        owner->atoms_.push_back(platform::x11::intern_atom(c, target.target));
    }
    owner->targets_atom_ = platform::x11::intern_atom(c, "TARGETS");
    owner->incr_ = platform::x11::intern_atom(c, "INCR");
    owner->window_ = take_selection(owner->display_, platform::x11::intern_atom(c, "CLIPBOARD"));
    if (owner->window_ == XCB_NONE) {
        return nullptr;
    }
    // The lists, atoms and window are complete before the thread starts to use them.
    owner->thread_ = std::thread([o = owner.get()] { o->run(); });
    return owner;
}

ScriptedOwner::~ScriptedOwner() {
    // An idle thread wakes every 10 ms and sees the flag then; the join makes sure it no longer
    // uses the members being destroyed.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The pointer is borrowed from the owner and is null for a target that it does not offer.
const std::string* ScriptedOwner::bytes_of(std::string_view target) const {
    for (const OwnedTarget& owned : targets_) {
        if (owned.target == target) {
            return owned.bytes.get();
        }
    }
    return nullptr;
}

std::optional<std::size_t> ScriptedOwner::index_of(xcb_atom_t target) const {
    // If a target was listed twice, the first entry answers.
    const auto found = std::find(atoms_.begin(), atoms_.end(), target);
    if (found == atoms_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - atoms_.begin());
}

void ScriptedOwner::run() {
    xcb_connection_t* c = display_.connection.get();
    while (!stopping_ && xcb_connection_has_error(c) == 0) {
        pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
        // The short timeout also serves the transfers: a step becomes due by the clock, with no
        // event to wake the loop.
        poll(&entry, 1, 10);
        // Errors (a requestor window that is gone) come as events with type 0 and are ignored.
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                handle_request(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                for (Transfer& transfer : transfers_) {
                    // The requestor deletes the property to ask for the next piece. Writing a
                    // piece also raises a property event, but with another state, so the owner
                    // does not answer itself. A step that is already due keeps its time.
                    if (notify->state == XCB_PROPERTY_DELETE && transfer.requestor == notify->window &&
                        transfer.property == notify->atom && !transfer.due) {
                        transfer.due = Clock::now() + transfer.pause;
                    }
                }
            }
        }
        for (Transfer& transfer : transfers_) {
            if (transfer.due && *transfer.due <= Clock::now()) {
                // Cleared before sending, so that the following step waits for a new deletion.
                transfer.due.reset();
                send_step(transfer);
            }
        }
        // Finished transfers are removed after the loops, which hold references into the list.
        std::erase_if(transfers_, [](const Transfer& t) { return t.finished; });
        xcb_flush(c);
    }
}

void ScriptedOwner::handle_request(const xcb_selection_request_event_t& event) {
    // A request may come without a property; the target's atom then names the property to write.
    const Request request{event.requestor, event.selection, event.target,
                          event.property == XCB_NONE ? event.target : event.property, event.time};
    std::vector<Request> late;
    // A new request on the same property releases the ones held for it. They are taken off the
    // list first and answered below.
    std::erase_if(held_, [&](const Request& h) {
        if (h.property != request.property) {
            return false;
        }
        late.push_back(h);
        return true;
    });
    const std::optional<std::size_t> index = index_of(request.target);
    if (index && targets_[*index].delivery == Delivery::Late) {
        for (const Request& h : late) {
            // Sent as AtOnce so that the content is written now.
            announce(h, write_answer(h, Delivery::AtOnce));
            ++late_answers_;
        }
        held_.push_back(request);
        return;
    }
    // For a target that is not late, the new answer is written first and the held one then
    // replaces it in the shared property. If A was held and B follows from the same window, the
    // property holds A's content when A and then B are announced.
    const bool answered = write_answer(request, index ? targets_[*index].delivery : Delivery::AtOnce);
    for (const Request& h : late) {
        announce(h, write_answer(h, Delivery::AtOnce));
        ++late_answers_;
    }
    announce(request, answered);
}

bool ScriptedOwner::write_answer(const Request& request, Delivery delivery) {
    xcb_connection_t* c = display_.connection.get();
    // The list of targets is made up of atoms, so it is written as 32-bit items and names itself
    // first.
    if (request.target == targets_atom_) {
        std::vector<xcb_atom_t> list = {targets_atom_};
        list.insert(list.end(), atoms_.begin(), atoms_.end());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        return true;
    }
    const std::optional<std::size_t> index = index_of(request.target);
    if (!index) {
        return false;
    }
    const std::string& bytes = *targets_[*index].bytes;
    // The maximum request length counts 4-byte units, and 64 bytes are left for the request's
    // header. With 65535 units the limit is 65535 * 4 - 64 = 262076 bytes, less than the 1 MiB
    // step.
    const std::size_t largest = std::min<std::size_t>(kAtOnceStep, xcb_get_maximum_request_length(c) * 4u - 64u);
    if (delivery != Delivery::Trickle && bytes.size() <= largest) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                            static_cast<std::uint32_t>(bytes.size()), bytes.data());
        return true;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Asks for property events on the requestor's window. It comes before the INCR property is
    // written, because a deletion before that would go unseen and the transfer would stall.
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The property first holds the total size as one 32-bit number; the content follows once the
    // requestor deletes it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1, &size);
    const bool trickle = delivery == Delivery::Trickle;
    // A content too large for one request goes out in the largest pieces without a pause, and a
    // trickled one in small pieces with a pause.
    transfers_.push_back({request.requestor, request.property, *index, trickle ? kTrickleStep : largest,
                          trickle ? Clock::duration(kTricklePause) : Clock::duration::zero()});
    return true;
}

void ScriptedOwner::announce(const Request& request, bool answered) {
    xcb_selection_notify_event_t notify = {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // No property tells the requestor that the target is not offered.
    notify.property = answered ? request.property : XCB_NONE;
    char wire[32] = {};
    std::memcpy(wire, &notify, sizeof notify);
    xcb_send_event(display_.connection.get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire);
}

// One INCR step; the empty one ends the transfer.
void ScriptedOwner::send_step(Transfer& transfer) {
    const std::string& bytes = *targets_[transfer.index].bytes;
    // With a step of 4096, a content of 10000 bytes goes out as 4096, 4096, 1808 and then 0 bytes.
    const std::size_t length = std::min(transfer.step, bytes.size() - transfer.offset);
    xcb_change_property(display_.connection.get(), XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                        atoms_[transfer.index], 8, static_cast<std::uint32_t>(length), bytes.data() + transfer.offset);
    transfer.offset += length;
    // The length becomes zero when the offset has reached the end, so the last piece with content
    // is followed by one more step.
    transfer.finished = length == 0;
}

}  // namespace vantrel::test
