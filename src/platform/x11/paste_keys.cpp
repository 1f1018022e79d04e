// The focused window's paste keys from its WM_CLASS, and the loan of PRIMARY for terminals that
// paste from it. Both run on the clipboard service's thread, on its connection.
#include "platform/paste_keys.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/x11/detail/clipboard_calls.h"
#include "platform/x11/detail/primary_loan.h"
#include "platform/x11/detail/selection_server.h"

namespace vantrel::platform {
namespace x11 {
namespace {

enum class Chord { ControlV, ControlShiftV, ShiftInsert };

struct ClassChord {
    std::string_view name;  // lower case; matched against both parts of WM_CLASS
    Chord chord;
};

// Terminals take Ctrl+V for themselves (xterm sends it on as the byte 0x16). xterm and the rxvt
// family paste PRIMARY on Shift+Insert; the others paste the clipboard on Ctrl+Shift+V.
constexpr ClassChord kTerminals[] = {
    {"xterm", Chord::ShiftInsert},           {"uxterm", Chord::ShiftInsert},
    {"koi8rxterm", Chord::ShiftInsert},      {"lxterm", Chord::ShiftInsert},
    {"urxvt", Chord::ShiftInsert},           {"rxvt", Chord::ShiftInsert},
    {"rxvt-unicode", Chord::ShiftInsert},    {"aterm", Chord::ShiftInsert},
    {"st", Chord::ControlShiftV},            {"st-256color", Chord::ControlShiftV},
    {"gnome-terminal", Chord::ControlShiftV}, {"gnome-terminal-server", Chord::ControlShiftV},
    {"org.gnome.terminal", Chord::ControlShiftV}, {"kgx", Chord::ControlShiftV},
    {"org.gnome.console", Chord::ControlShiftV}, {"xfce4-terminal", Chord::ControlShiftV},
    {"lxterminal", Chord::ControlShiftV},     {"mate-terminal", Chord::ControlShiftV},
    {"konsole", Chord::ControlShiftV},        {"terminator", Chord::ControlShiftV},
    {"tilix", Chord::ControlShiftV},          {"com.gexperts.tilix", Chord::ControlShiftV},
    {"sakura", Chord::ControlShiftV},         {"kitty", Chord::ControlShiftV},
    {"alacritty", Chord::ControlShiftV},      {"terminology", Chord::ControlShiftV},
    {"qterminal", Chord::ControlShiftV},      {"tilda", Chord::ControlShiftV},
    {"guake", Chord::ControlShiftV},          {"roxterm", Chord::ControlShiftV},
    {"yakuake", Chord::ControlShiftV},        {"cool-retro-term", Chord::ControlShiftV},
    {"org.wezfurlong.wezterm", Chord::ControlShiftV}, {"termite", Chord::ControlShiftV},
    {"deepin-terminal", Chord::ControlShiftV}, {"lilyterm", Chord::ControlShiftV},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

PasteKeys keys_of(Chord chord) {
    switch (chord) {
        case Chord::ControlShiftV:
            return control_shift_v_paste();
        case Chord::ShiftInsert:
            return shift_insert_paste();
        case Chord::ControlV:
            break;
    }
    return control_v_paste();
}

// WM_CLASS holds the instance and the class name, each ended by a NUL.
std::optional<Chord> chord_for_class(std::string_view wm_class) {
    while (!wm_class.empty()) {
        const std::size_t end = wm_class.find('\0');
        const std::string part = lower(wm_class.substr(0, end));
        for (const ClassChord& terminal : kTerminals) {
            if (terminal.name == part) return terminal.chord;
        }
        if (end == std::string_view::npos) break;
        wm_class.remove_prefix(end + 1);
    }
    return std::nullopt;
}

PasteKeys keys_for(std::string_view wm_class) { return keys_of(chord_for_class(wm_class).value_or(Chord::ControlV)); }

std::optional<std::string> wm_class_of(xcb_connection_t* c, xcb_window_t window) {
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8 || xcb_get_property_value_length(reply.get()) == 0) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_window_t parent_of(xcb_connection_t* c, xcb_window_t window) {
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->parent : XCB_NONE;
}

struct KeyWindow {
    bool discarded = false;  // the focus is None: the server throws keys away
    xcb_window_t window = XCB_NONE;
};

// The window that gets the keys: the focus, or with the focus following the pointer, the
// top-level window under it.
KeyWindow key_window(ClipboardService& service) {
    xcb_connection_t* c = service.connection();
    XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus) return {};
    if (focus->focus == XCB_NONE) return {true, XCB_NONE};
    if (focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != service.root()) return {false, focus->focus};
    XcbPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, service.root()), nullptr));
    return {false, pointer ? pointer->child : xcb_window_t{XCB_NONE}};
}

PasteKeys paste_keys(ClipboardService& service) {
    if (service.broken()) return control_v_paste();
    xcb_connection_t* c = service.connection();
    const KeyWindow focus = key_window(service);
    if (focus.discarded) return PasteKeys{};
    xcb_window_t window = focus.window;
    // The class is set on the top-level window; the focus may sit on one of its children, or,
    // with some window managers, on the frame around it.
    const xcb_window_t focused = window;
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != service.root(); ++depth) {
        if (std::optional<std::string> wm_class = wm_class_of(c, window)) return keys_for(*wm_class);
        window = parent_of(c, window);
    }
    if (focused == XCB_NONE) return control_v_paste();
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, focused), nullptr));
    if (!tree) return control_v_paste();
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (std::optional<std::string> wm_class = wm_class_of(c, children[i])) return keys_for(*wm_class);
    }
    return control_v_paste();
}

// PRIMARY while a terminal pastes from it: what it held before the first of a row of offers, and
// the mark of what we put there. Only the service's thread touches it.
struct PrimaryLoan {
    std::optional<std::uint64_t> mark;
    ClipboardSnapshot saved;
    std::uint64_t generation = 0;
};

PrimaryLoan& primary_loan() {
    // Never destroyed: the program's end puts PRIMARY back while the exit handlers run.
    static auto* value = new PrimaryLoan();
    return *value;
}

// After the terminal has read the offer: the paste is sent right after it, and a terminal asks
// for the selection at the key.
constexpr auto kPrimaryLoan = std::chrono::milliseconds(1500);
constexpr auto kPrimarySnapshotBudget = std::chrono::milliseconds(500);

bool still_ours(SelectionServer& primary, const PrimaryLoan& loan) {
    if (!loan.mark) return false;
    auto content = primary.confirmed_content();
    return content != nullptr && content->mark == *loan.mark;
}

void put_primary_back(ClipboardService& service) {
    PrimaryLoan& loan = primary_loan();
    SelectionServer& primary = service.primary_server();
    // Someone selected something since: theirs stands.
    if (still_ours(primary, loan)) {
        if (loan.saved.items.empty()) {
            xcb_set_selection_owner(service.connection(), XCB_NONE, primary.selection(), XCB_CURRENT_TIME);
            wait_for_server(service.connection());
        } else if (auto content = content_of(loan.saved)) {
            own(service, primary, content.value());
        }
    }
    loan.mark.reset();
    loan.saved = {};
}

// Gives the generation of this offer, or nothing when PRIMARY could not be taken.
std::optional<std::uint64_t> offer_primary(ClipboardService& service, std::string_view text) {
    PrimaryLoan& loan = primary_loan();
    SelectionServer& primary = service.primary_server();
    // A run right after another: what goes back is what PRIMARY held before the first.
    if (!still_ours(primary, loan)) {
        auto saved = read_snapshot(service, primary, Clock::now() + kPrimarySnapshotBudget);
        loan.saved = saved ? std::move(saved.value()) : ClipboardSnapshot{};
    }
    std::vector<TargetData> content = text_targets(text);
    auto mark = own(service, primary, content);
    if (!mark) {
        loan.mark.reset();
        return std::nullopt;
    }
    loan.mark = mark.value().value;
    return ++loan.generation;
}

}  // namespace

void return_primary_loan() {
    if (ClipboardService* service = ClipboardService::started()) {
        service->run([service] {
            put_primary_back(*service);
            return true;
        });
    }
}

}  // namespace x11

PasteKeys focused_window_paste_keys() {
    x11::ClipboardService* service = x11::ClipboardService::instance();
    if (service == nullptr) return control_v_paste();
    return service->run([service] { return x11::paste_keys(*service); }).value_or(control_v_paste());
}

void offer_for_paste(const PasteKeys& keys, std::string_view text) {
    if (!keys.from_primary) return;
    x11::ClipboardService* service = x11::ClipboardService::instance();
    if (service == nullptr) return;
    const std::optional<std::uint64_t> generation =
        service->run([service, text] { return x11::offer_primary(*service, text); }).value_or(std::nullopt);
    if (!generation) return;
    try {
        std::thread([service, generation] {
            std::this_thread::sleep_for(x11::kPrimaryLoan);
            service->run([service, generation] {
                if (x11::primary_loan().generation == *generation) x11::put_primary_back(*service);
                return true;
            });
        }).detach();
    } catch (const std::system_error&) {
        // PRIMARY then goes back at the next offer's end or the program's end.
    }
}

}  // namespace vantrel::platform
