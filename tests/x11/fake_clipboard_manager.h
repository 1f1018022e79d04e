#pragma once
// A clipboard manager for the test: it owns CLIPBOARD_MANAGER and, when a clipboard owner asks it
// to SAVE_TARGETS, reads the owner's UTF8_STRING before it answers, as a real manager would.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::test {

class FakeClipboardManager {
public:
    static std::unique_ptr<FakeClipboardManager> start();
    ~FakeClipboardManager();

    // The text saved from the last owner that asked, once there is one.
    std::optional<std::string> wait_for_saved_text(std::chrono::milliseconds timeout);

private:
    explicit FakeClipboardManager(platform::x11::DisplayConnection display) : display_(std::move(display)) {}
    void run();
    void save_from(const xcb_selection_request_event_t& request);

    platform::x11::DisplayConnection display_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t manager_ = XCB_NONE;
    xcb_atom_t save_targets_ = XCB_NONE;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable saved_changed_;
    std::optional<std::string> saved_;
};

}  // namespace vantrel::test
