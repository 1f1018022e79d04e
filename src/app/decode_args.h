#pragma once
// Decoding the two native commands' arguments into the engine's types. An object's members are
// visited in ascending byte order of their names (the order the JSON object keeps them in), so
// which failure is reported never depends on the order of the JSON text.
#include <span>
#include <string>

#include "engine/settings.h"
#include "engine/state.h"
#include "platform/result.h"
#include "shell/argument_lookup.h"

namespace vantrel::app {

// The failure answer: "invalid args `KEY` for command `COMMAND`: DETAIL".
struct ArgumentError {
    std::string text;
};

// "snippets": an object of strings, trigger -> expansion.
Result<engine::TriggerTable, ArgumentError> decode_snippets_arg(const shell::ArgumentItem& item);
// "settings": {"dateFormat": ..., "timeFormat": ...} (other members ignored) or [date, time].
Result<engine::Settings, ArgumentError> decode_settings_arg(const shell::ArgumentItem& item);

// Each takes a value of the kind its name says and gives the detail text on failure. Texts are
// copied as they stand: nothing is trimmed, compared or refused, the empty text included.
Result<engine::TriggerTable, std::string> trigger_table_from_object(const shell::Json& object);
Result<engine::Settings, std::string> settings_from_object(const shell::Json& object);
Result<engine::Settings, std::string> settings_from_array(std::span<const shell::Json> elements);

}  // namespace vantrel::app
