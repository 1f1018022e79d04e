#pragma once
// Other programs on the test's X server: xclip as a clipboard owner and reader, an owner that
// never answers, and a look at who owns CLIPBOARD.
#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::test {

// The current owner of CLIPBOARD (XCB_NONE when nobody owns it).
xcb_window_t clipboard_owner();

// Waits until CLIPBOARD is owned by someone other than `previous`.
bool wait_for_new_owner(xcb_window_t previous);

// xclip owning CLIPBOARD with `data` as `target`, until it loses the clipboard or is stopped.
std::optional<ChildProcess> xclip_owns(const std::string& data, const std::string& target = "UTF8_STRING");

// What the current owner gives for `target`, read by xclip.
std::optional<std::string> xclip_reads(const std::string& target = "UTF8_STRING");

// A new window on `display` made the owner of `selection`; XCB_NONE when the server did not make
// it the owner.
xcb_window_t take_selection(const platform::x11::DisplayConnection& display, xcb_atom_t selection);

// Takes CLIPBOARD on a connection of its own and never answers a request.
class SilentOwner {
public:
    static std::optional<SilentOwner> take();

private:
    explicit SilentOwner(platform::x11::DisplayConnection display) : display_(std::move(display)) {}
    platform::x11::DisplayConnection display_;
};

}  // namespace vantrel::test
