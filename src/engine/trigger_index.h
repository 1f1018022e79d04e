#pragma once
// The trigger table prepared for suffix search: a Space or Enter costs at most one hash lookup
// per distinct trigger length, whatever the size of the table.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/state.h"

namespace vantrel::engine {

struct TriggerIndex {
    TriggerTable table;
    // Every distinct trigger length no longer than the typed-text limit, longest first.
    std::vector<std::size_t> lengths_longest_first;
};

// The longest trigger a typed text can end with; longer ones can never match.
inline constexpr std::size_t max_typed_bytes = 100;

TriggerIndex build_trigger_index(TriggerTable table);

using TriggerEntry = std::pair<const std::string, std::string>;

// The longest trigger that is a byte-exact suffix of `typed`, or null when none is.
const TriggerEntry* find_longest_trigger(const TriggerIndex& index, std::string_view typed);

}  // namespace vantrel::engine
