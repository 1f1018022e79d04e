#pragma once
// Bringing the program's open windows to the front, as when the user asks for the program again.

namespace vantrel::shell {

// Safe from any thread: the work is handed to the shell's main loop.
void present_windows();

}  // namespace vantrel::shell
