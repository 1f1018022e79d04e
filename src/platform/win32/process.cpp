#include "platform/process.h"

#include <cstdlib>

namespace vantrel::platform {

// The C library here has no quick exit; the process ends through exit() or ExitProcess.
void at_program_end(void (*handler)()) { std::atexit(handler); }

}  // namespace vantrel::platform
