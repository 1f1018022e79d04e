#pragma once
// Finding one named argument of a command call, and the error text a command answers with
// when its argument cannot be decoded.
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/command_call.h"

namespace vantrel::shell {

// What decoding one argument works on; it only reads the call's arguments.
struct ArgumentItem {
    std::string_view command;
    std::string_view key;
    const CommandArguments& arguments;
};

// The member of the arguments object named by the key, or the detail text that says why there
// is none: the call carried bytes, or the arguments lack that member (or are no object at all).
Result<const Json*, std::string> look_up_argument(const ArgumentItem& item);

// "invalid args `KEY` for command `COMMAND`: DETAIL"
std::string argument_error_text(std::string_view command, std::string_view key, std::string_view detail);

}  // namespace vantrel::shell
