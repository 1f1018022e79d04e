#pragma once
// The engine's process-wide values and the two operations that replace them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/settings.h"

namespace vantrel::engine {

// Transparent so that a trigger can be looked up by a string_view of the typed text.
struct TriggerHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Trigger text -> expansion text, compared byte for byte.
using TriggerTable = std::unordered_map<std::string, std::string, TriggerHash, std::equal_to<>>;

// Replaces the whole trigger table (and writes the snippets line). Whatever preparation the
// table needs is done before the write lock is taken.
void update_snippets_state(TriggerTable table);

// Replaces the whole settings value (and writes the settings line).
void update_settings(Settings settings);

// Copies of the current values, each taken under its read lock.
TriggerTable current_snippets();
Settings current_settings();

}  // namespace vantrel::engine
