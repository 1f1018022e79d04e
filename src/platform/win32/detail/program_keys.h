#pragma once
// What the key hold needs to know of the keys this program synthesises.
#include <cstdint>

namespace vantrel::platform::win32 {

// True while a key pressed through synthesize_key(s) has not been released through them.
bool is_pressed_by_program(std::uint16_t virtual_key);

// Releases every key the program holds down and refuses every key sent after it. Runs at the
// program's end; safe to call more than once.
void release_program_keys();

}  // namespace vantrel::platform::win32
