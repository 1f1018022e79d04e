#pragma once
// What the program does once the shell's window exists: start watching the keyboard, and read
// the clipboard once on a thread of its own.
#include <string>

#include "platform/result.h"
#include "shell/application_builder.h"

namespace vantrel::app {

// Starts the listener and the clipboard warm-up thread and returns at once; always succeeds.
// From then on a lost display is reported on the standard error before the program ends.
// A thread that cannot be started is fatal ("failed to spawn thread: ...").
Result<Ok, std::string> setup_hook(shell::AppHandle& app);

// The warm-up thread's body: one clipboard read, whatever it gives is discarded.
void warm_clipboard();

}  // namespace vantrel::app
