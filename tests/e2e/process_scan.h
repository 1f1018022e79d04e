#pragma once
// Processes found by their environment: the program's helper processes are not our children,
// but they carry the environment the test gave the program.
#include <chrono>
#include <string>

namespace vantrel::test {

// Waits until no live process has `entry` ("NAME=value") in its environment.
bool wait_until_no_process_has(const std::string& entry, std::chrono::milliseconds timeout);

}  // namespace vantrel::test
