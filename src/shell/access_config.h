#pragma once
// The access configuration as the program packages it: plugin manifests (permissions and
// permission sets) and capabilities (which windows get which permissions), and the access
// table resolved from them.
#include <map>
#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/access_table.h"
#include "shell/command_call.h"

namespace vantrel::shell {

// A named access rule of one plugin. Command names carry neither prefix nor plugin name.
struct Permission {
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

// A named list of permissions. An entry is a permission or set of the same manifest
// ("allow-title") or one of another manifest ("core:window:default").
struct PermissionSet {
    std::string description;
    std::vector<std::string> permissions;
};

struct PluginManifest {
    std::string key;  // "core:window"; the plugin name in command names is the key without "core:"
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

using PluginManifests = std::map<std::string, PluginManifest>;  // by key, in byte order

// Grants permissions to the windows whose labels fit the patterns, for the local page.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;      // glob patterns of window labels
    std::vector<std::string> permissions;  // qualified references: "core:default"
};

// From the packaged JSON forms:
//   {"key": K, "permissions": {ID: {"allow": [...], "deny": [...]}}, "sets": {ID: {"description": D, "permissions":
//   [...]}}}
//   {"identifier": I, "windows": [...], "permissions": [...]}
// Unknown members are errors, so a misspelt member cannot silently grant nothing.
Result<PluginManifest, std::string> parse_plugin_manifest(const Json& json);
Result<Capability, std::string> parse_capability(const Json& json);

// Expands each capability's references (sets stand for all their permissions) and gives every
// command a permission allows one entry per capability with that capability's window patterns;
// denials fill the denied commands the same way. Fails on a reference to nothing or a window
// pattern that does not compile.
Result<AccessTable, std::string> resolve_access_table(const PluginManifests& manifests,
                                                      const std::vector<Capability>& capabilities);

// "plugin:" + plugin name + "|" + command
std::string full_command_name(std::string_view manifest_key, std::string_view command);

}  // namespace vantrel::shell
