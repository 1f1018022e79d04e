#pragma once
// Which built-in commands the page may call, from which window. Built once with the
// application context and read-only afterwards.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glob_pattern.h"

namespace vantrel::shell {

// Where a call comes from: the page served from the packaged page files, or anything else.
enum class CallOrigin { LocalPage, Other };

// One entry of a command: a grant in the allowed commands, a denial in the denied ones. It fits
// calls from the local page only (the program grants no remote origin) whose window label fits
// one of its patterns.
struct AccessEntry {
    std::vector<GlobPattern> window_patterns;
};

// Full command name ("plugin:window|title") -> its entries, in byte order of the names.
using CommandEntries = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

struct AccessTable {
    CommandEntries allowed;
    CommandEntries denied;
    // Whether the application declared permissions for its own native commands; when it did,
    // they are looked up like built-in ones.
    bool app_commands_declared = false;
};

// Whether an entry fits a call from `window_label` and `origin`.
bool entry_admits(const AccessEntry& entry, std::string_view window_label, CallOrigin origin);

// The allowed entries that admit a call of `command`, or none when the call is not allowed:
// no allowed entry fits, or a denied entry fits (a denial wins).
std::vector<const AccessEntry*> admitting_entries(const AccessTable& table, std::string_view command,
                                                  std::string_view window_label, CallOrigin origin);

}  // namespace vantrel::shell
