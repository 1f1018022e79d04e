#pragma once
// The process's clipboard connection: one XCB connection with a hidden window, driven by one
// thread that owns CLIPBOARD when we have set it, serves other programs' requests, and runs every
// clipboard operation that other threads hand it, one at a time.
#include <xcb/xcb.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/x11/detail/selection_data.h"
#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform::x11 {

class SelectionServer;

struct ClipboardAtoms {
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t primary = XCB_ATOM_PRIMARY;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t timestamp = XCB_NONE;
    xcb_atom_t multiple = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t atom_pair = XCB_NONE;
    xcb_atom_t save_targets = XCB_NONE;
    xcb_atom_t clipboard_manager = XCB_NONE;
    xcb_atom_t time_probe = XCB_NONE;      // appended to, to learn the server's time
    xcb_atom_t saved_targets = XCB_NONE;   // the list of targets handed to a clipboard manager
    xcb_atom_t transfer = XCB_NONE;        // where owners put what we ask for (each request has its own window)
};

class ClipboardService {
public:
    // The service of this process, started on first use; nullptr when no display can be opened.
    static ClipboardService* instance();
    // The service if it was started and has not been shut down; never starts one.
    static ClipboardService* started();
    // For the program's end: shut_down of the service if it was started; never starts one.
    static void shut_down_started();

    // Runs `work` on the service thread and waits for it; nullopt once the service has stopped.
    template <typename F>
    auto run(F work) -> std::optional<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::future<R> result = task->get_future();
        if (!post([task] { (*task)(); })) {
            return std::nullopt;
        }
        return result.get();
    }

    // --- Everything below runs on the service thread only. ---
    xcb_connection_t* connection() const { return display_.connection.get(); }
    xcb_window_t window() const { return window_; }
    xcb_window_t root() const { return display_.root; }
    const ClipboardAtoms& atoms() const { return atoms_; }
    SelectionServer& server() { return *server_; }
    // The owner of PRIMARY while a paste takes the text from there.
    SelectionServer& primary_server() { return *primary_server_; }
    bool broken() const { return xcb_connection_has_error(connection()) != 0; }

    xcb_atom_t atom(std::string_view name);
    std::string name_of(xcb_atom_t atom);

    // Handles events until one is `wanted` (given back) or `deadline` passes (nullptr).
    XcbPtr<xcb_generic_event_t> wait_for_event(const std::function<bool(const xcb_generic_event_t&)>& wanted,
                                               Clock::time_point deadline);
    // Handles events until `done` holds or `deadline` passes.
    void serve_until(const std::function<bool()>& done, Clock::time_point deadline);

    // The server's current time, learned from a property change on our window.
    std::optional<xcb_timestamp_t> server_time();

    // Hands a content we own to a running clipboard manager, then stops the thread. Bounded.
    void shut_down();

private:
    explicit ClipboardService(DisplayConnection display);
    static ClipboardService* start();
    bool set_up();
    bool post(std::function<void()> work);
    void thread_main();
    void handle_pending_events();
    void handle_event(const xcb_generic_event_t& event);
    std::optional<Clock::time_point> next_deadline() const;

    DisplayConnection display_;
    xcb_window_t window_ = XCB_NONE;
    ClipboardAtoms atoms_;
    std::unique_ptr<SelectionServer> server_;
    std::unique_ptr<SelectionServer> primary_server_;
    std::unordered_map<std::string, xcb_atom_t> atoms_by_name_;
    std::unordered_map<xcb_atom_t, std::string> names_by_atom_;

    int wake_fd_ = -1;
    std::mutex queue_mutex_;
    std::vector<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
    std::promise<void> thread_ended_;
};

}  // namespace vantrel::platform::x11
