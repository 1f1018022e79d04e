#pragma once
// Keys that reached the application between a match and the moment the key hold took effect
// (where a hold cannot start at once): the run can take them out with its Backspaces and have them
// typed again after the paste, as long as they only added characters after the trigger.
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/keyboard.h"

namespace vantrel::platform {

// How many characters the early events left after the trigger and its Space or Enter, or nullopt
// when they did something Backspaces cannot undo (moved the caret, ran a shortcut, clicked,
// erased into the trigger): the run must then leave the text alone.
std::optional<std::size_t> characters_added_by(const std::vector<InputEvent>& early);

}  // namespace vantrel::platform
