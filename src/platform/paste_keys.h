#pragma once
// How the focused window takes a paste. Most programs paste the clipboard on Ctrl+V; terminals
// use that key for themselves and paste on their own chord, some of them from PRIMARY.
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace vantrel::platform {

struct PasteKeys {
    // The chord, presses then releases. Empty: the focused window cannot take a paste, so
    // nothing there may be erased.
    std::vector<KeyStroke> chord;
    // The window pastes the PRIMARY selection, not the clipboard: the text must be offered
    // there too (offer_for_paste).
    bool from_primary = false;
};

// Ctrl+V, Ctrl+Shift+V, Shift+Insert as chords.
PasteKeys control_v_paste();
PasteKeys control_shift_v_paste();
PasteKeys shift_insert_paste();

// Decided from the focused window (on X11 its WM_CLASS); Ctrl+V where nothing says otherwise.
PasteKeys focused_window_paste_keys();

// Where `keys` paste from a selection other than the clipboard, offers `text` there too, and puts
// that selection's earlier content back a little later (at once when the program ends), unless
// someone has replaced it meanwhile. Does nothing for keys that paste the clipboard.
void offer_for_paste(const PasteKeys& keys, std::string_view text);

}  // namespace vantrel::platform
