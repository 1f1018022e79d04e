#include "platform/x11/detail/clipboard_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/x11/detail/clipboard_manager_handoff.h"
#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform::x11 {
namespace {

// How long the program's exit may wait for a clipboard manager to copy our content.
constexpr auto kExitWait = std::chrono::seconds(4);
constexpr auto kServerTimeWait = std::chrono::seconds(1);

std::atomic<ClipboardService*> started_service{nullptr};

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void wait_readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    poll(&entry, 1, timeout_ms);
}

}  // namespace

ClipboardService::ClipboardService(DisplayConnection display)
    : display_(std::move(display)),
      server_(std::make_unique<SelectionServer>(*this, &ClipboardAtoms::clipboard)),
      primary_server_(std::make_unique<SelectionServer>(*this, &ClipboardAtoms::primary)) {}

ClipboardService* ClipboardService::instance() {
    static ClipboardService* service = start();
    return service;
}

ClipboardService* ClipboardService::start() {
    ConnectResult result = connect_display();
    if (!result.display) {
        return nullptr;
    }
    // Never destroyed: threads may still use the clipboard while the program exits.
    auto* service = new ClipboardService(std::move(*result.display));
    if (!service->set_up()) {
        delete service;
        return nullptr;
    }
    try {
        service->thread_ = std::thread([service] { service->thread_main(); });
    } catch (const std::system_error&) {
        delete service;
        return nullptr;
    }
    started_service.store(service);
    return service;
}

ClipboardService* ClipboardService::started() { return started_service.load(); }

void ClipboardService::shut_down_started() {
    if (ClipboardService* running = started_service.exchange(nullptr)) running->shut_down();
}

bool ClipboardService::set_up() {
    xcb_connection_t* c = connection();
    const char* names[] = {"CLIPBOARD",     "TARGETS",        "TIMESTAMP",        "MULTIPLE",
                           "INCR",          "ATOM_PAIR",      "SAVE_TARGETS",     "CLIPBOARD_MANAGER",
                           "_VANTREL_TIME", "_VANTREL_SAVED", "_VANTREL_TRANSFER"};
    xcb_atom_t* slots[] = {&atoms_.clipboard,  &atoms_.targets,       &atoms_.timestamp,    &atoms_.multiple,
                           &atoms_.incr,       &atoms_.atom_pair,     &atoms_.save_targets, &atoms_.clipboard_manager,
                           &atoms_.time_probe, &atoms_.saved_targets, &atoms_.transfer};
    constexpr std::size_t kCount = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[kCount];
    for (std::size_t i = 0; i < kCount; ++i) {
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string_view(names[i]).size()), names[i]);
    }
    for (std::size_t i = 0; i < kCount; ++i) {
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        if (!reply) {
            return false;
        }
        *slots[i] = reply->atom;
        atoms_by_name_.emplace(names[i], reply->atom);
        names_by_atom_.emplace(reply->atom, names[i]);
    }

    window_ = xcb_generate_id(c);
    const std::uint32_t event_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    auto cookie = xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window_, display_.root, -10, -10, 1, 1, 0,
                                            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                                            &event_mask);
    if (XcbPtr<xcb_generic_error_t> failure{xcb_request_check(c, cookie)}) {
        return false;
    }
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wake_fd_ >= 0;
}

bool ClipboardService::post(std::function<void()> work) {
    {
        std::lock_guard lock(queue_mutex_);
        if (stopping_) {
            return false;
        }
        queue_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_fd_, &one, sizeof one);
    return true;
}

void ClipboardService::thread_main() {
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(queue_mutex_);
            work.swap(queue_);
            if (work.empty() && stopping_) {
                break;
            }
        }
        for (auto& item : work) {
            item();
        }
        handle_pending_events();
        server_->expire(Clock::now());
        primary_server_->expire(Clock::now());

        int timeout_ms = -1;
        if (auto deadline = next_deadline()) {
            timeout_ms = milliseconds_until(*deadline);
        }
        pollfd entries[2] = {{wake_fd_, POLLIN, 0}, {xcb_get_file_descriptor(connection()), POLLIN, 0}};
        // A broken connection stays readable forever; then only new work can wake us.
        poll(entries, broken() ? 1 : 2, timeout_ms);
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    thread_ended_.set_value();
}

void ClipboardService::handle_pending_events() {
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
        handle_event(*event);
    }
}

// Requests and clears go to the server of their selection; property changes (INCR steps) to both,
// each of which knows its own transfers.
void ClipboardService::handle_event(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    xcb_atom_t selection = XCB_NONE;
    if (type == XCB_SELECTION_REQUEST) {
        selection = reinterpret_cast<const xcb_selection_request_event_t&>(event).selection;
    } else if (type == XCB_SELECTION_CLEAR) {
        selection = reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection;
    } else {
        server_->handle_event(event);
        primary_server_->handle_event(event);
        return;
    }
    (selection == atoms_.primary ? primary_server_ : server_)->handle_event(event);
}

std::optional<Clock::time_point> ClipboardService::next_deadline() const {
    auto clipboard = server_->next_deadline();
    auto primary = primary_server_->next_deadline();
    if (!clipboard) return primary;
    if (!primary) return clipboard;
    return std::min(*clipboard, *primary);
}

xcb_atom_t ClipboardService::atom(std::string_view name) {
    if (auto found = atoms_by_name_.find(std::string(name)); found != atoms_by_name_.end()) {
        return found->second;
    }
    const xcb_atom_t value = intern_atom(connection(), name);
    if (value != XCB_NONE) {
        atoms_by_name_.emplace(std::string(name), value);
        names_by_atom_.emplace(value, std::string(name));
    }
    return value;
}

std::string ClipboardService::name_of(xcb_atom_t value) {
    if (auto found = names_by_atom_.find(value); found != names_by_atom_.end()) {
        return found->second;
    }
    std::string name = atom_name(connection(), value);
    if (!name.empty()) {
        atoms_by_name_.emplace(name, value);
        names_by_atom_.emplace(value, name);
    }
    return name;
}

XcbPtr<xcb_generic_event_t> ClipboardService::wait_for_event(
    const std::function<bool(const xcb_generic_event_t&)>& wanted, Clock::time_point deadline) {
    xcb_connection_t* c = connection();
    xcb_flush(c);
    for (;;) {
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if (wanted(*event)) {
                return event;
            }
            handle_event(*event);
        }
        if (broken() || Clock::now() >= deadline) {
            return nullptr;
        }
        wait_readable(xcb_get_file_descriptor(c), milliseconds_until(deadline));
    }
}

void ClipboardService::serve_until(const std::function<bool()>& done, Clock::time_point deadline) {
    xcb_connection_t* c = connection();
    for (;;) {
        xcb_flush(c);
        handle_pending_events();
        if (done() || broken() || Clock::now() >= deadline) {
            return;
        }
        wait_readable(xcb_get_file_descriptor(c), milliseconds_until(deadline));
    }
}

std::optional<xcb_timestamp_t> ClipboardService::server_time() {
    xcb_change_property(connection(), XCB_PROP_MODE_APPEND, window_, atoms_.time_probe, XCB_ATOM_INTEGER, 32, 0,
                        nullptr);
    auto event = wait_for_event(
        [this](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                return false;
            }
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return notify.window == window_ && notify.atom == atoms_.time_probe;
        },
        Clock::now() + kServerTimeWait);
    if (!event) {
        return std::nullopt;
    }
    return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
}

void ClipboardService::shut_down() {
    auto handed = std::make_shared<std::promise<void>>();
    std::future<void> handed_over = handed->get_future();
    if (post([this, handed] {
            hand_over_to_clipboard_manager(*this, Clock::now() + kExitWait);
            handed->set_value();
        })) {
        handed_over.wait_for(kExitWait + std::chrono::milliseconds(500));
    }
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_fd_, &one, sizeof one);
    if (thread_ended_.get_future().wait_for(std::chrono::milliseconds(500)) == std::future_status::ready) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

}  // namespace vantrel::platform::x11
