/*
 * Registers the handler twice because exit and quick_exit keep separate handler lists.
 */
#include "platform/process.h"

#include <cstdlib>

namespace vantrel::platform {

void at_program_end(void (*handler)()) {
    std::atexit(handler);
    std::at_quick_exit(handler);
}

}  // namespace vantrel::platform
