#pragma once
// The keyboard hook's callback: keeps the text typed since the last Space or Enter and starts an
// expansion run when that text ends with a trigger.
#include <string>

#include "platform/keyboard.h"

namespace vantrel::engine {

// Runs on the listener thread for every input event; never waits for a run.
void handle_key_event(platform::InputEvent event);

// A copy of the typed text, taken under its lock.
std::string current_typed_text();

}  // namespace vantrel::engine
