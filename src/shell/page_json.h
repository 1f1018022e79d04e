#pragma once
// Reading the JSON text a page sends. A page's JSON.stringify writes a string's lone surrogate
// (one half of a UTF-16 pair on its own) as an escape such as "\ud800", which strict JSON
// readers refuse. Such an escape is read as U+FFFD, the character the same JavaScript string
// becomes in UTF-8, so one stray character cannot make a whole value unreadable.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/command_call.h"

namespace vantrel::shell {

// The one JSON value `text` holds, whole: anything after it but white space is refused. On
// failure, the reader's message.
Result<Json, std::string> parse_page_json(std::string_view text);

// `text` with every lone surrogate escape inside its strings replaced by "\ufffd", of the same
// length; nullopt when it holds none.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text);

}  // namespace vantrel::shell
