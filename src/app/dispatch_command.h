#pragma once
// The command handler for the page's two native commands:
//   update_snippets_state {snippets: {trigger: expansion, ...}}
//   update_settings       {settings: {"dateFormat": ..., "timeFormat": ...} or [date, time]}
#include "shell/command_call.h"

namespace vantrel::app {

// Takes the call when its name is one of the two commands, byte for byte: decodes the argument,
// hands the value to the engine's update of the same name and, once that has returned, answers
// null; an argument that cannot be decoded is answered with the argument error and changes
// nothing. Any other name: the call is released unanswered and the result is false, so the
// shell answers it.
bool dispatch_command(shell::CommandCall call);

}  // namespace vantrel::app
