#pragma once
// An owner of CLIPBOARD, on a connection and thread of its own, that answers each target the way
// the test wrote it: at once, in slow INCR steps, or late.
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::test {

enum class Delivery {
    AtOnce,   // in one property, or in INCR steps of 1 MiB when larger
    Trickle,  // in INCR steps of 4 KiB, each 100 ms after the reader asked for it
    Late,     // only when a later request names the same property: then written into the first
              // request's property while the later answer is already in place but not yet announced
};

struct OwnedTarget {
    std::string target;
    std::shared_ptr<const std::string> bytes;  // shared, so many large targets can hold one buffer
    Delivery delivery = Delivery::AtOnce;
};

class ScriptedOwner {
public:
    static std::unique_ptr<ScriptedOwner> take(std::vector<OwnedTarget> targets);
    ~ScriptedOwner();

    // What the owner gives for `target`; nullptr when it does not offer it.
    const std::string* bytes_of(std::string_view target) const;
    // How many late answers it has written so far.
    int late_answers() const { return late_answers_.load(); }

private:
    struct Request {
        xcb_window_t requestor;
        xcb_atom_t selection;
        xcb_atom_t target;
        xcb_atom_t property;
        xcb_timestamp_t time;
    };
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        std::size_t index;  // into targets_
        std::size_t step;
        std::chrono::steady_clock::duration pause;  // between the reader's ask and the step
        std::size_t offset = 0;
        bool finished = false;
        std::optional<std::chrono::steady_clock::time_point> due = std::nullopt;  // when the next step goes
    };

    ScriptedOwner(platform::x11::DisplayConnection display, std::vector<OwnedTarget> targets)
        : display_(std::move(display)), targets_(std::move(targets)) {}
    void run();
    void handle_request(const xcb_selection_request_event_t& request);
    bool write_answer(const Request& request, Delivery delivery);
    void announce(const Request& request, bool answered);
    void send_step(Transfer& transfer);
    std::optional<std::size_t> index_of(xcb_atom_t target) const;

    platform::x11::DisplayConnection display_;
    std::vector<OwnedTarget> targets_;
    std::vector<xcb_atom_t> atoms_;  // one per target
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t targets_atom_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    std::vector<Request> held_;
    std::vector<Transfer> transfers_;
    std::atomic<int> late_answers_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vantrel::test
