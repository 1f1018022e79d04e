/*
 * Decides whether a call is admitted by collecting the allowed entries that fit the caller, then
 * looking for a denial that fits the same caller. The returned pointers refer to entries inside
 * the table, so it must outlive them unchanged.
 */
#include "shell/access_table.h"

#include <algorithm>

namespace vantrel::shell {

bool entry_admits(const AccessEntry& entry, std::string_view window_label, CallOrigin origin) {
    if (origin != CallOrigin::LocalPage) return false;
    // An entry without patterns fits no window, because any_of over an empty list is false.
    return std::any_of(entry.window_patterns.begin(), entry.window_patterns.end(),
                       [&](const GlobPattern& pattern) { return pattern.matches(window_label); });
}

std::vector<const AccessEntry*> admitting_entries(const AccessTable& table, std::string_view command,
                                                  std::string_view window_label, CallOrigin origin) {
    std::vector<const AccessEntry*> admitting;
    auto allowed = table.allowed.find(command);
    if (allowed == table.allowed.end()) return admitting;
    for (const AccessEntry& entry : allowed->second)
        if (entry_admits(entry, window_label, origin)) admitting.push_back(&entry);
    if (admitting.empty()) return admitting;

    auto denied = table.denied.find(command);
    if (denied != table.denied.end()) {
        // One fitting denial discards all grants collected above; a denial for other windows
        // changes nothing.
        for (const AccessEntry& entry : denied->second)
            if (entry_admits(entry, window_label, origin)) return {};
    }
    return admitting;
}

}  // namespace vantrel::shell
