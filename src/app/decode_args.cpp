/*
 * Turns a command's JSON argument into a trigger table or a settings value, or into one finished
 * error text. The two outer decoders look the argument up, check its JSON kind and hand it to a
 * helper. A helper reports failure as a bare detail string, which the outer decoder wraps with the
 * command and key. The first failure ends the decoding, and whatever was filled in by then is
 * dropped.
 */
#include "app/decode_args.h"

#include <algorithm>

#include "app/decode_detail.h"

namespace vantrel::app {
namespace {

// Room reserved up front, at most: a huge object still decodes whole, growing as it goes.
constexpr std::size_t kMaxReservedTriggers = 21'845;

// The first wording answers a value that is neither array nor object, the second an array that
// ends too early.
constexpr std::string_view kSettingsExpected = "struct Settings";
constexpr std::string_view kSettingsLengthExpected = "struct Settings with 2 elements";

// T appears only in the return type, so each call has to name it.
template <typename T>
Result<T, ArgumentError> argument_error(const shell::ArgumentItem& item, std::string_view detail) {
    return Err{ArgumentError{shell::argument_error_text(item.command, item.key, detail)}};
}

}  // namespace

Result<engine::TriggerTable, std::string> trigger_table_from_object(const shell::Json& object) {
    engine::TriggerTable table;
    table.reserve(std::min(object.size(), kMaxReservedTriggers));
    for (const auto& [trigger, expansion] : object.items()) {
        // The kind is checked first because get_ref needs the stored value to be a string.
        if (!expansion.is_string()) return Err{invalid_type_detail(expansion, "a string")};
        table.emplace(trigger, expansion.get_ref<const std::string&>());
    }
    return table;
}

Result<engine::Settings, std::string> settings_from_object(const shell::Json& object) {
    engine::Settings settings;
    // Presence is kept in flags because an empty text is a valid value and could not be told from
    // a missing member.
    bool has_date = false, has_time = false;
    for (const auto& [name, value] : object.items()) {
        std::string* field = name == "dateFormat"   ? &settings.date_format
                             : name == "timeFormat" ? &settings.time_format
                                                    : nullptr;
        if (!field) continue;  // other members, other letter cases included, are not looked at
        if (!value.is_string()) return Err{invalid_type_detail(value, "a string")};
        *field = value.get_ref<const std::string&>();
        (field == &settings.date_format ? has_date : has_time) = true;
    }
    // Tested after the loop, so a wrong kind is reported before a missing name: {"timeFormat": 5}
    // fails on the integer, not on the absent dateFormat.
    if (!has_date) return Err{missing_field_detail("dateFormat")};
    if (!has_time) return Err{missing_field_detail("timeFormat")};
    return settings;
}

Result<engine::Settings, std::string> settings_from_array(std::span<const shell::Json> elements) {
    engine::Settings settings;
    // Elements and length are checked in reading order: [5] is reported as an integer, ["a"] as
    // length 1, and ["a", "b", 3] as length 3 without its last element being looked at.
    if (elements.empty()) return Err{invalid_length_detail(0, kSettingsLengthExpected)};
    if (!elements[0].is_string()) return Err{invalid_type_detail(elements[0], "a string")};
    settings.date_format = elements[0].get_ref<const std::string&>();
    if (elements.size() == 1) return Err{invalid_length_detail(1, kSettingsLengthExpected)};
    if (!elements[1].is_string()) return Err{invalid_type_detail(elements[1], "a string")};
    settings.time_format = elements[1].get_ref<const std::string&>();
    if (elements.size() > 2) return Err{invalid_length_detail(elements.size(), "fewer elements in array")};
    return settings;
}

Result<engine::TriggerTable, ArgumentError> decode_snippets_arg(const shell::ArgumentItem& item) {
    auto argument = shell::look_up_argument(item);
    if (!argument) return argument_error<engine::TriggerTable>(item, argument.error());
    const shell::Json& value = *argument.value();
    if (!value.is_object()) return argument_error<engine::TriggerTable>(item, invalid_type_detail(value, "a map"));
    auto table = trigger_table_from_object(value);
    if (!table) return argument_error<engine::TriggerTable>(item, table.error());
    return std::move(table).value();
}

Result<engine::Settings, ArgumentError> decode_settings_arg(const shell::ArgumentItem& item) {
    auto argument = shell::look_up_argument(item);
    if (!argument) return argument_error<engine::Settings>(item, argument.error());
    const shell::Json& value = *argument.value();
    // The last branch spells out the Result type so that the conditional's branches agree. A null
    // argument ends there with "invalid type: null, expected struct Settings".
    Result<engine::Settings, std::string> settings =
        value.is_array()    ? settings_from_array(value.get_ref<const shell::Json::array_t&>())
        : value.is_object() ? settings_from_object(value)
                            : Result<engine::Settings, std::string>(Err{invalid_type_detail(value, kSettingsExpected)});
    if (!settings) return argument_error<engine::Settings>(item, settings.error());
    return std::move(settings).value();
}

}  // namespace vantrel::app
