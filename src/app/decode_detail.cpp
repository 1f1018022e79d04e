/*
 * Puts decoding failures into words. found_text describes the offending value, and
 * invalid_type_detail sets that description beside what was expected. Scalars and strings are
 * shown with their content, arrays and objects by kind alone, so a large argument does not swell
 * the message.
 */
#include "app/decode_detail.h"

#include <charconv>

#include "engine/settings.h"

namespace vantrel::app {
namespace {

// Shortest text that reads back as the same number, always marked as not an integer.
std::string float_text(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer has room to spare.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 5.0 comes out of to_chars as "5" and becomes "5.0", while 1e+30 already carries its mark.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "n": inf and nan
    return text;
}

}  // namespace

std::string found_text(const shell::Json& value) {
    using Type = shell::Json::value_t;
    switch (value.type()) {
    case Type::null:
        return "null";
    case Type::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned because values above the signed 64-bit maximum would not fit the case
    // before.
    case Type::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string:
        return "string " + engine::debug_quote(value.get_ref<const std::string&>());
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
        return "byte array";
    case Type::discarded:
        break;
    }
    // A discarded value ends up here.
    return "unit value";
}

std::string invalid_type_detail(const shell::Json& found, std::string_view expected) {
    return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

std::string invalid_length_detail(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_detail(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

}  // namespace vantrel::app
