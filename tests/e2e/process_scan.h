#pragma once
// Processes found by their environment: the program's helper processes are not our children,
// but they carry the environment the test gave the program.
#include <chrono>
#include <string>

namespace vantrel::test {

// Waits until no live process has `entry` ("NAME=value") in its environment.
bool wait_until_no_process_has(const std::string& entry, std::chrono::milliseconds timeout);

// Removes a test's home folder once no process of the program runs there any more (its web-view
// helpers may still write into it for a moment after the program itself ended).
void remove_home_when_unused(const std::string& home);

}  // namespace vantrel::test
