#pragma once
// Where one run of the program keeps its things: a fresh home folder whose data, cache and
// configuration folders start empty, and the environment that points the program at it.
#include <string>
#include <vector>

namespace vantrel::test {

// A new empty folder under /tmp; empty text when it could not be made.
std::string make_temporary_home();

// DISPLAY, HOME and the XDG folders under `home`, no accessibility bus, no shader cache.
std::vector<std::string> program_environment(const std::string& display, const std::string& home);

}  // namespace vantrel::test
