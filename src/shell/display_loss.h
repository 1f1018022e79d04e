#pragma once
// A word on the standard error when the toolkit's own display connection goes away.
#include <string>

namespace vantrel::shell {

// Writes `line` to the standard error when the toolkit's display connection is lost, before
// the toolkit ends the program. Call once the toolkit has opened its display.
void report_display_loss(std::string line);

}  // namespace vantrel::shell
