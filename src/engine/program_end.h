#pragma once
// What the program's end does with the keyboard and the clipboard, in one place and in one order,
// whichever part of the program was used first.
namespace vantrel::engine {

// In this order: the keys a run holds down are released and no more are sent (so no held key
// comes out with the run's Ctrl); the key hold ends (the user's held keys are typed now, not
// lost); the restores still waiting are put back (so the user's content, not the expansion, stays
// on the clipboard); the key sender lets go of the display; and the clipboard goes to a clipboard
// manager where the system would drop it with the process.
void end_input_and_clipboard();

// Has end_input_and_clipboard run at the program's end; once, however often it is called. Called
// by the listener's start and by every run.
void run_at_program_end();

}  // namespace vantrel::engine
