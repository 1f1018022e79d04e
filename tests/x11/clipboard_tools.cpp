/*
 * Gives the tests a view of who owns the clipboard and ways to change it, through xclip processes
 * and separate X connections. xclip_owns notes the current owner, feeds xclip its data and polls
 * until the owner changes, so callers can use the clipboard at once. take_selection claims a
 * selection for a bare window, and SilentOwner keeps the connection behind such a window open.
 * Failures come back as empty optionals, false or XCB_NONE.
 */
#include "clipboard_tools.h"

#include <chrono>
#include <thread>

namespace vantrel::test {

using platform::x11::XcbPtr;

// XCB_NONE also stands for a failed connection, so it does not prove that the clipboard is free.
xcb_window_t clipboard_owner() {
    platform::x11::ConnectResult result = platform::x11::connect_display();
    if (!result.display) {
        return XCB_NONE;
    }
    xcb_connection_t* c = result.display->connection.get();
    const xcb_atom_t clipboard = platform::x11::intern_atom(c, "CLIPBOARD");
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    return owner ? owner->owner : XCB_NONE;
}

bool wait_for_new_owner(xcb_window_t previous) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const xcb_window_t owner = clipboard_owner();
        if (owner != XCB_NONE && owner != previous) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::optional<ChildProcess> xclip_owns(const std::string& data, const std::string& target) {
    // Read before xclip starts; later, xclip's own window could be taken for the previous owner.
    const xcb_window_t before = clipboard_owner();
    ChildOptions options;
    options.pipe_stdin = true;
    options.quiet_stderr = true;
    std::optional<ChildProcess> xclip =
        ChildProcess::spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, options);
    if (!xclip || !xclip->write_stdin(data)) {
        return std::nullopt;
    }
    // xclip reads its input to the end before it takes the selection, so the wait below needs this
    // close.
    xclip->close_stdin();
    if (!wait_for_new_owner(before)) {
        return std::nullopt;
    }
    return xclip;
}

std::optional<std::string> xclip_reads(const std::string& target) {
    ChildOptions options;
    options.quiet_stderr = true;
    return run_command({"xclip", "-o", "-selection", "clipboard", "-t", target}, options);
}

xcb_window_t take_selection(const platform::x11::DisplayConnection& display, xcb_atom_t selection) {
    xcb_connection_t* c = display.connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, display.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    // Setting an owner has no reply, so the server is asked who owns the selection now.
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner == window ? window : XCB_NONE;
}

std::optional<SilentOwner> SilentOwner::take() {
    platform::x11::ConnectResult result = platform::x11::connect_display();
    if (!result.display) {
        return std::nullopt;
    }
    const xcb_atom_t clipboard = platform::x11::intern_atom(result.display->connection.get(), "CLIPBOARD");
    if (take_selection(*result.display, clipboard) == XCB_NONE) {
        return std::nullopt;
    }
    // The connection moves along because closing it would destroy the window and give up the
    // selection.
    return SilentOwner(std::move(*result.display));
}

}  // namespace vantrel::test
