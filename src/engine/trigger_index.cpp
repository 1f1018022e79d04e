/*
 * Collects the distinct trigger lengths once, so that a search hashes one suffix of the typed text
 * per length and can stop at its first hit, the longest.
 */
#include "engine/trigger_index.h"

#include <algorithm>
#include <array>

namespace vantrel::engine {

TriggerIndex build_trigger_index(TriggerTable table) {
    std::array<bool, max_typed_bytes + 1> present{};
    for (const auto& entry : table) {
        if (entry.first.size() <= max_typed_bytes) present[entry.first.size()] = true;
    }
    TriggerIndex index{std::move(table), {}};
    // Triggers of 2, 5 and 5 bytes give 5, 2. An empty trigger gives length 0, tried last, and
    // matches whatever was typed.
    for (std::size_t length = present.size(); length-- > 0;) {
        if (present[length]) index.lengths_longest_first.push_back(length);
    }
    return index;
}

const TriggerEntry* find_longest_trigger(const TriggerIndex& index, std::string_view typed) {
    for (std::size_t length : index.lengths_longest_first) {
        if (length > typed.size()) continue;
        auto found = index.table.find(typed.substr(typed.size() - length));
        if (found != index.table.end()) return &*found;
    }
    return nullptr;
}

}  // namespace vantrel::engine
