// The focused window's paste keys read from its class, and PRIMARY lent for a paste from it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "platform/paste_keys.h"
#include "platform/x11/detail/xcb_handles.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using platform::x11::XcbPtr;

class PasteKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
        auto connected = platform::x11::connect_display();
        ASSERT_TRUE(connected.display);
        display_.emplace(std::move(*connected.display));
    }

    xcb_connection_t* c() { return display_->connection.get(); }

    // A mapped window under `parent` (the root when none), with `wm_class` ("instance\0Class\0") if given.
    xcb_window_t window(const std::string& wm_class, xcb_window_t parent = XCB_NONE) {
        const xcb_window_t id = xcb_generate_id(c());
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, id, parent == XCB_NONE ? display_->root : parent, 0, 0, 50, 50,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!wm_class.empty()) {
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(wm_class.size()), wm_class.data());
        }
        xcb_map_window(c(), id);
        platform::x11::wait_for_server(c());
        return id;
    }

    void focus(xcb_window_t window) {
        xcb_set_input_focus(c(), XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
        platform::x11::wait_for_server(c());
    }

    std::optional<XvfbServer> server_;
    std::optional<platform::x11::DisplayConnection> display_;
};

bool same_chord(const platform::PasteKeys& a, const platform::PasteKeys& b) {
    if (a.from_primary != b.from_primary || a.chord.size() != b.chord.size()) return false;
    for (std::size_t i = 0; i < a.chord.size(); ++i) {
        if (a.chord[i].virtual_key != b.chord[i].virtual_key || a.chord[i].direction != b.chord[i].direction)
            return false;
    }
    return true;
}

TEST_F(PasteKeys, ChosenByTheClassOfTheFocusedWindowOrItsTopLevel) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string wm_class;
        platform::PasteKeys expected;
    };
    const Case cases[] = {
        {"xterm", "xterm\0XTerm\0"s, platform::shift_insert_paste()},
        {"uxterm", "uxterm\0UXTerm\0"s, platform::shift_insert_paste()},
        {"urxvt", "urxvt\0URxvt\0"s, platform::shift_insert_paste()},
        {"st", "st-256color\0St\0"s, platform::control_shift_v_paste()},
        {"vte terminal", "lxterminal\0Lxterminal\0"s, platform::control_shift_v_paste()},
        {"gnome terminal", "gnome-terminal-server\0Gnome-terminal\0"s, platform::control_shift_v_paste()},
        {"text editor", "gedit\0Gedit\0"s, platform::control_v_paste()},
        {"class without NULs", "XTerm"s, platform::shift_insert_paste()},
        {"no class", ""s, platform::control_v_paste()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t top = window(c.wm_class);
        // Toolkits put the focus on a child of the window that carries the class.
        const xcb_window_t child = window("", top);
        focus(child);
        EXPECT_TRUE(same_chord(platform::focused_window_paste_keys(), c.expected));
    }
    // A window manager that focuses the frame it draws around the terminal.
    const xcb_window_t frame = window("");
    window("xterm\0XTerm\0"s, frame);
    focus(frame);
    EXPECT_TRUE(same_chord(platform::focused_window_paste_keys(), platform::shift_insert_paste()));

    focus(XCB_NONE);
    EXPECT_TRUE(platform::focused_window_paste_keys().chord.empty()) << "keys go nowhere: nothing can paste";
}

std::optional<std::string> primary_text() {
    ChildOptions options;
    options.quiet_stderr = true;
    return run_command({"xclip", "-o", "-selection", "primary"}, options);
}

xcb_window_t primary_owner(xcb_connection_t* c) {
    XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr));
    return owner ? owner->owner : XCB_NONE;
}

// Offers in a row (one run right after another) put back what PRIMARY held before the first;
// with nothing there before, nothing is left there after.
TEST_F(PasteKeys, PrimaryIsLentForThePasteAndComesBack) {
    const platform::PasteKeys keys = platform::shift_insert_paste();
    platform::offer_for_paste(keys, "first expansion");
    EXPECT_EQ(primary_text(), "first expansion");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(primary_owner(c()), static_cast<xcb_window_t>(XCB_NONE));

    ChildOptions options;
    options.pipe_stdin = true;
    options.quiet_stderr = true;
    auto xclip = ChildProcess::spawn({"xclip", "-quiet", "-selection", "primary", "-i"}, options);
    ASSERT_TRUE(xclip && xclip->write_stdin("selected by the user"));
    xclip->close_stdin();
    for (int i = 0; i < 100 && primary_text() != "selected by the user"; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(primary_text(), "selected by the user");

    platform::offer_for_paste(keys, "one");
    std::this_thread::sleep_for(500ms);
    platform::offer_for_paste(keys, "two");
    EXPECT_EQ(primary_text(), "two");
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(primary_text(), "two") << "the first offer's return waits for the second";
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(primary_text(), "selected by the user");

    // Keys that paste the clipboard leave PRIMARY alone.
    platform::offer_for_paste(platform::control_shift_v_paste(), "not offered");
    EXPECT_EQ(primary_text(), "selected by the user");
}

}  // namespace
}  // namespace vantrel::test
