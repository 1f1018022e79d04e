/*
 * Saves the clipboard's text on request and hands it to a waiting test. A background thread owns
 * the manager selection and serves requests one at a time; for a save request it asks the
 * clipboard owner for its text, stores it, and replies afterwards, so the owner can tell from the
 * reply whether its content was kept. The stored text is the state shared with the test's thread
 * and is guarded by a mutex, while the atoms and the window are set before the thread starts and
 * need no lock.
 */
#include "fake_clipboard_manager.h"

#include "clipboard_tools.h"

#include <poll.h>

#include <cstring>

namespace vantrel::test {

using platform::x11::XcbPtr;

std::unique_ptr<FakeClipboardManager> FakeClipboardManager::start() {
    platform::x11::ConnectResult result = platform::x11::connect_display();
    if (!result.display) {
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<FakeClipboardManager> manager(new FakeClipboardManager(std::move(*result.display)));
    xcb_connection_t* c = manager->display_.connection.get();
    manager->clipboard_ = platform::x11::intern_atom(c, "CLIPBOARD");
    manager->manager_ = platform::x11::intern_atom(c, "CLIPBOARD_MANAGER");
    manager->save_targets_ = platform::x11::intern_atom(c, "SAVE_TARGETS");
    manager->utf8_ = platform::x11::intern_atom(c, "UTF8_STRING");
    manager->property_ = platform::x11::intern_atom(c, "_FAKE_MANAGER_SAVED");
    manager->window_ = take_selection(manager->display_, manager->manager_);
    if (manager->window_ == XCB_NONE) {
        return nullptr;
    }
    // Started last, because the thread reads the atoms and the window without a lock. The pointer
    // stays valid since the destructor joins the thread.
    manager->thread_ = std::thread([m = manager.get()] { m->run(); });
    return manager;
}

FakeClipboardManager::~FakeClipboardManager() {
    // The thread sees the flag within about 50 ms when idle, but a save in progress can hold up
    // the join for its two seconds.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FakeClipboardManager::run() {
    xcb_connection_t* c = display_.connection.get();
    while (!stopping_ && xcb_connection_has_error(c) == 0) {
        pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&entry, 1, 50);
        // Empties xcb's queue before polling again: events already read from the socket would not
        // wake poll.
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            // The top bit of the type marks an event sent by another client and is masked off
            // before comparing.
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                save_from(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            }
        }
    }
}

void FakeClipboardManager::save_from(const xcb_selection_request_event_t& request) {
    xcb_connection_t* c = display_.connection.get();
    bool saved = false;
    if (request.selection == manager_ && request.target == save_targets_) {
        xcb_convert_selection(c, window_, clipboard_, utf8_, property_, XCB_CURRENT_TIME);
        // Without the flush the request could stay in xcb's buffer while the loop below waits for
        // its answer.
        xcb_flush(c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!saved && std::chrono::steady_clock::now() < deadline) {
            XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)};
            if (!event) {
                pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&entry, 1, 20);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
                continue;
            }
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            // No property means that the owner refused the conversion; the loop ends early and the
            // save is reported as failed.
            if (notify->property == XCB_NONE) {
                break;
            }
            // The 1 asks the server to delete the property once it is read in full. The length
            // counts 4-byte units, so 1 << 24 allows 64 MiB.
            XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr));
            if (reply) {
                std::lock_guard lock(mutex_);
                saved_ = std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
                saved = true;
                saved_changed_.notify_all();
            }
        }
    }
    xcb_selection_notify_event_t answer = {};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    // A property of none tells the requestor that the save failed. Requests for other selections
    // or targets end here too.
    answer.property = saved ? request.property : XCB_NONE;
    // An event on the wire is 32 bytes and the struct is shorter, so it is copied into a zeroed
    // buffer of full size.
    char wire[32] = {};
    std::memcpy(wire, &answer, sizeof answer);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire);
    xcb_flush(c);
}

std::optional<std::string> FakeClipboardManager::wait_for_saved_text(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns at once when a text is already saved; after a timeout the result is empty.
    saved_changed_.wait_for(lock, timeout, [&] { return saved_.has_value(); });
    return saved_;
}

}  // namespace vantrel::test
