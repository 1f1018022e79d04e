#pragma once
// Owning handles for XCB and xkbcommon objects, and the few blocking helpers every part needs.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform::x11 {

struct FreeWithFree {
    void operator()(void* p) const { std::free(p); }
};
// A reply, event or error that XCB allocated with malloc.
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithFree>;

struct DisconnectXcb {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, DisconnectXcb>;

struct UnrefXkbContext {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
};
struct UnrefXkbKeymap {
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
};
struct UnrefXkbState {
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};
struct UnrefComposeTable {
    void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};
struct UnrefComposeState {
    void operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }
};
using XkbContext = std::unique_ptr<xkb_context, UnrefXkbContext>;
using XkbKeymap = std::unique_ptr<xkb_keymap, UnrefXkbKeymap>;
using XkbState = std::unique_ptr<xkb_state, UnrefXkbState>;
using ComposeTable = std::unique_ptr<xkb_compose_table, UnrefComposeTable>;
using ComposeState = std::unique_ptr<xkb_compose_state, UnrefComposeState>;

// A connection to the display named by $DISPLAY and its first screen's root window.
struct DisplayConnection {
    XcbConnection connection;
    xcb_window_t root = XCB_NONE;
};

// The connection, or the XCB connection error (XCB_CONN_ERROR and friends) that prevented it.
struct ConnectResult {
    std::optional<DisplayConnection> display;
    int error = 0;
};
ConnectResult connect_display();

// Interns `name` (one round trip); XCB_NONE when the connection failed.
xcb_atom_t intern_atom(xcb_connection_t* c, std::string_view name);

// The name of `atom` (one round trip); empty when unknown.
std::string atom_name(xcb_connection_t* c, xcb_atom_t atom);

// Sends what is queued and waits until the server has handled every request before this one (one
// round trip); false when the connection broke.
bool wait_for_server(xcb_connection_t* c);

}  // namespace vantrel::platform::x11
