/*
 * Formats a hook failure as the hook text followed by its code in parentheses.
 */
#include <string>

#include "platform/keyboard.h"

namespace vantrel::platform {

std::string debug_form(const ListenError& error) {
    return error.hook + "(" + std::to_string(error.code) + ")";
}

}  // namespace vantrel::platform
