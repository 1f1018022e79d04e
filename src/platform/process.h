#pragma once
// The program's end.

namespace vantrel::platform {

// Runs `handler` when the program ends normally (a return from main, exit(), or the quick exit
// with which the shell ends the process), before the handlers registered earlier. fatal,
// fatal_exit and signals end the program without it.
void at_program_end(void (*handler)());

}  // namespace vantrel::platform
