#pragma once
// Diagnostic lines. Writing never fails the caller: a closed standard output or a pipe whose
// reader has gone drops the line (no signal ends the program).
#include <string_view>

namespace vantrel::platform {

// Writes `line` and one line feed to the standard output, in one write.
void write_stdout_line(std::string_view line);

// Writes `line` and one line feed to the standard error, in one write.
void write_stderr_line(std::string_view line);

}  // namespace vantrel::platform
