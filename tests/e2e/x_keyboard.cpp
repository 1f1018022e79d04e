/*
 * Waits for a keyboard state on an X server by polling it. Both public waits hand a condition to
 * poll_display, which opens a connection of its own, asks about every 20 ms and closes it on
 * return. False means either that the display could not be opened or that the time ran out.
 */
#include "x_keyboard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

namespace vantrel::test {
namespace {

// The focus may move to a window that is gone a moment later; asking about it then is no failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool focus_is_titled(Display* display, const std::string& title) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot are special values, not windows, so there is no name to fetch.
    if (focus == None || focus == PointerRoot) return false;
    char* name = nullptr;
    if (XFetchName(display, focus, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

bool all_keys_up(Display* display) {
    // One bit per keycode: 32 bytes cover all 256.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::all_of(std::begin(keys), std::end(keys), [](char bits) { return bits == 0; });
}

bool poll_display(const std::string& display, std::chrono::milliseconds timeout,
                  const std::function<bool(Display*)>& condition) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(XOpenDisplay(display.c_str()), XCloseDisplay);
    if (!connection) return false;
    // The handler is process-wide and stays set after the return.
    XSetErrorHandler(ignore_x_error);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition(connection.get())) {
        // Tested after the condition, so even a zero timeout asks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

bool wait_for_input_focus(const std::string& display, const std::string& title, std::chrono::milliseconds timeout) {
    return poll_display(display, timeout, [&](Display* d) { return focus_is_titled(d, title); });
}

bool wait_for_all_keys_up(const std::string& display, std::chrono::milliseconds timeout) {
    return poll_display(display, timeout, all_keys_up);
}

}  // namespace vantrel::test
