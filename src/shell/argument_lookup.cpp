/*
 * Finds a named argument in a call's JSON object and words the failures. A failed look-up yields
 * only the detail text, which argument_error_text can wrap with the command and key.
 */
#include "shell/argument_lookup.h"

namespace vantrel::shell {

Result<const Json*, std::string> look_up_argument(const ArgumentItem& item) {
    if (std::holds_alternative<BytesBody>(item.arguments)) {
        return Err{std::string("command ")
                       .append(item.command)
                       .append(" expected a value for key ")
                       .append(item.key)
                       .append(" but the IPC call used a bytes payload")};
    }
    const Json& arguments = std::get<Json>(item.arguments);
    if (arguments.is_object()) {
        // Heterogeneous find: no copy of the key.
        auto member = arguments.find(item.key);
        // The pointer leads into the call's own arguments, so it is valid only while they live
        // unchanged. A member holding null counts as found.
        if (member != arguments.end()) return &*member;
    }
    return Err{std::string("command ").append(item.command).append(" missing required key ").append(item.key)};
}

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail) {
    return std::string("invalid args `")
        .append(key)
        .append("` for command `")
        .append(command)
        .append("`: ")
        .append(detail);
}

}  // namespace vantrel::shell
