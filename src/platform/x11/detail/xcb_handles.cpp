#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform::x11 {

ConnectResult connect_display() {
    int screen_number = 0;
    XcbConnection connection(xcb_connect(nullptr, &screen_number));
    if (int error = xcb_connection_has_error(connection.get()); error != 0) {
        return {std::nullopt, error};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return {std::nullopt, XCB_CONN_CLOSED_INVALID_SCREEN};
    }
    xcb_window_t root = screens.data->root;
    return {DisplayConnection{std::move(connection), root}, 0};
}

xcb_atom_t intern_atom(xcb_connection_t* c, std::string_view name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data());
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

std::string atom_name(xcb_connection_t* c, xcb_atom_t atom) {
    XcbPtr<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) {
        return {};
    }
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

bool wait_for_server(xcb_connection_t* c) {
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply != nullptr && xcb_connection_has_error(c) == 0;
}

}  // namespace vantrel::platform::x11
