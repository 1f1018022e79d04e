// A program that ends while it holds synthesised keys down must not leave them held: the server
// would otherwise turn every key the user types next into a Ctrl shortcut.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <vector>

#include "child_process.h"
#include "platform/x11/detail/xcb_handles.h"
#include "private_display.h"

namespace vantrel::test {
namespace {

std::vector<unsigned> keys_down(xcb_connection_t* c) {
    std::vector<unsigned> down;
    platform::x11::XcbPtr<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keymap) {
        ADD_FAILURE() << "no keymap reply";
        return down;
    }
    for (unsigned code = 8; code < 256; ++code) {
        if ((keymap->keys[code / 8] >> (code % 8)) & 1u) down.push_back(code);
    }
    return down;
}

TEST(KeyExit, KeysHeldByTheProgramAreReleasedWhenItEnds) {
    std::optional<XvfbServer> server;
    ASSERT_NO_FATAL_FAILURE(start_private_display(server));
    // Connected first: a server whose last client leaves resets and refuses connections meanwhile.
    platform::x11::ConnectResult connected = platform::x11::connect_display();
    ASSERT_TRUE(connected.display);
    ASSERT_EQ(run_command({VANTREL_KEY_EXIT_HELPER}), "held\n");
    EXPECT_EQ(keys_down(connected.display->connection.get()), std::vector<unsigned>{});
}

}  // namespace
}  // namespace vantrel::test
