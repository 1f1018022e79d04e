#pragma once
// The detail texts with which decoding a command argument says what went wrong.
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/command_call.h"

namespace vantrel::app {

// What stood where another kind of value was wanted: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"text\"", "sequence", "map".
std::string found_text(const shell::Json& value);

// "invalid type: FOUND, expected EXPECTED"
std::string invalid_type_detail(const shell::Json& found, std::string_view expected);
// "invalid length N, expected EXPECTED"
std::string invalid_length_detail(std::size_t length, std::string_view expected);
// "missing field `NAME`"
std::string missing_field_detail(std::string_view field);

}  // namespace vantrel::app
