#pragma once
// The X server's keyboard as the tests need to see it. With no window manager under Xvfb, a test
// gives a window the focus itself and waits until the server has moved it before it types; and
// it waits until a paste run has let go of its keys before it types on or ends the program.
#include <chrono>
#include <string>

namespace vantrel::test {

// Waits until the input focus is the window titled `title` (WM_NAME) on `display`.
bool wait_for_input_focus(const std::string& display, const std::string& title, std::chrono::milliseconds timeout);

// Waits until no key is down on `display`.
bool wait_for_all_keys_up(const std::string& display, std::chrono::milliseconds timeout);

}  // namespace vantrel::test
