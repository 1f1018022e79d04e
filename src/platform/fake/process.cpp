#include "platform/process.h"

#include <cstdlib>

namespace vantrel::platform {

// Tests end through a return from main.
void at_program_end(void (*handler)()) { std::atexit(handler); }

}  // namespace vantrel::platform
