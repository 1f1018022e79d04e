/*
 * Checks the shape of manifest and capability JSON, then flattens each capability's permission
 * references into commands. Parsing looks at one document at a time; whether a reference names
 * something real is decided in resolve_access_table, which needs the complete set of manifests.
 * There, an Expansion follows sets down to permissions and collects full command names, and the
 * capability's window patterns are filed under each name. Errors travel back as values, and the
 * first one ends the work.
 */
#include "shell/access_config.h"

#include <set>

namespace vantrel::shell {
namespace {

using Error = std::string;

// Also establishes that the value is an object, which the member lookups after it depend on.
// Rejecting unknown names means a misspelt "deny" stops loading instead of silently dropping the
// denial.
Result<Ok, Error> only_members(const Json& object, std::initializer_list<std::string_view> known,
                               std::string_view what) {
    if (!object.is_object()) return Err{Error(what).append(" is not a JSON object")};
    for (const auto& [name, value] : object.items()) {
        bool is_known = false;
        for (std::string_view k : known) is_known = is_known || name == k;
        if (!is_known) return Err{Error(what).append(" has an unknown member \"").append(name).append("\"")};
    }
    return Ok{};
}

// An absent member reads as empty text, the same as an empty string in the file, so a caller that
// requires a value has to test for empty. A member of another type is an error.
Result<std::string, Error> text_member(const Json& object, std::string_view name, std::string_view what) {
    auto member = object.find(name);
    if (member == object.end()) return std::string();
    if (!member->is_string()) return Err{Error(what).append(": \"").append(name).append("\" is not a text")};
    return member->get<std::string>();
}

// An absent list reads as an empty one. A single item that is not a string fails the whole list,
// so no partial list is returned.
Result<std::vector<std::string>, Error> text_list(const Json& object, std::string_view name, std::string_view what) {
    std::vector<std::string> texts;
    auto member = object.find(name);
    if (member == object.end()) return texts;
    if (!member->is_array()) return Err{Error(what).append(": \"").append(name).append("\" is not a list")};
    for (const Json& item : *member) {
        if (!item.is_string()) return Err{Error(what).append(": \"").append(name).append("\" holds a non-text")};
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

struct Reference {
    std::string manifest_key;
    std::string identifier;
};

// "core:window:default" -> ("core:window", "default"); a bare identifier stays in `own_key`.
Reference split_reference(const std::string& reference, const std::string& own_key) {
    // The last colon separates the two parts because manifest keys can contain colons themselves.
    const auto colon = reference.rfind(':');
    if (colon == std::string::npos) return {own_key, reference};
    return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// Working state for one capability. The sets merge a command reached through several permissions
// into one name, so the capability is filed once under it. The manifests are held by reference and
// must outlive this object.
struct Expansion {
    const PluginManifests& manifests;
    std::set<std::pair<std::string, std::string>> expanded_sets;
    std::set<std::string> allowed;  // full command names
    std::set<std::string> denied;

    // Resolves one reference, recursing through sets until it reaches permissions. `own_key` is
    // the manifest that a bare identifier belongs to. On failure the names gathered so far remain,
    // so the caller must give up the whole expansion, as resolve_access_table does.
    Result<Ok, Error> add(const std::string& reference, const std::string& own_key) {
        const Reference ref = split_reference(reference, own_key);
        auto manifest = manifests.find(ref.manifest_key);
        if (manifest == manifests.end())
            return Err{Error("unknown plugin manifest \"")
                           .append(ref.manifest_key)
                           .append("\" in \"")
                           .append(reference)
                           .append("\"")};
        const PluginManifest& m = manifest->second;
        if (auto set = m.sets.find(ref.identifier); set != m.sets.end()) {
            // Each set once: a set listed twice (or a cycle of sets) adds nothing new.
            if (!expanded_sets.emplace(m.key, ref.identifier).second) return Ok{};
            // Bare names inside a set belong to the manifest that defines the set, not to the one
            // that referred to it. If a set in another manifest lists "core:window:default", the
            // bare members of that set are looked up in "core:window".
            for (const std::string& inner : set->second.permissions) {
                auto added = add(inner, m.key);
                if (!added) return added;
            }
            return Ok{};
        }
        auto permission = m.permissions.find(ref.identifier);
        if (permission == m.permissions.end())
            return Err{Error("unknown permission \"")
                           .append(ref.identifier)
                           .append("\" in manifest \"")
                           .append(m.key)
                           .append("\"")};
        // A command may land in both sets, since allowing and denying do not cancel each other
        // here.
        for (const std::string& command : permission->second.allowed_commands)
            allowed.insert(full_command_name(m.key, command));
        for (const std::string& command : permission->second.denied_commands)
            denied.insert(full_command_name(m.key, command));
        return Ok{};
    }
};

}  // namespace

// Drops one leading "core:" from the key: "core:window" and "close" give "plugin:window|close",
// while a key without that prefix is kept whole. These strings are the keys of the access table,
// so a lookup has to use the same form.
std::string full_command_name(std::string_view manifest_key, std::string_view command) {
    constexpr std::string_view core_prefix = "core:";
    if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
    return std::string("plugin:").append(manifest_key).append("|").append(command);
}

Result<PluginManifest, std::string> parse_plugin_manifest(const Json& json) {
    if (auto ok = only_members(json, {"key", "permissions", "sets"}, "plugin manifest"); !ok) return Err{ok.error()};
    PluginManifest manifest;
    auto key = text_member(json, "key", "plugin manifest");
    if (!key) return Err{key.error()};
    // Catches a missing key as well as an empty one, because text_member returns empty text for
    // both.
    if (key.value().empty()) return Err{Error("plugin manifest without a key")};
    manifest.key = key.value();
    const std::string what = "plugin manifest \"" + manifest.key + "\"";

    // Permissions have to be read before sets, because the name check in the sets loop looks at
    // the permissions gathered here.
    if (auto permissions = json.find("permissions"); permissions != json.end()) {
        if (!permissions->is_object()) return Err{what + ": \"permissions\" is not a JSON object"};
        for (const auto& [id, body] : permissions->items()) {
            const std::string where = what + " permission \"" + id + "\"";
            if (auto ok = only_members(body, {"allow", "deny"}, where); !ok) return Err{ok.error()};
            auto allow = text_list(body, "allow", where);
            if (!allow) return Err{allow.error()};
            auto deny = text_list(body, "deny", where);
            if (!deny) return Err{deny.error()};
            manifest.permissions.emplace(id, Permission{std::move(allow).value(), std::move(deny).value()});
        }
    }
    if (auto sets = json.find("sets"); sets != json.end()) {
        if (!sets->is_object()) return Err{what + ": \"sets\" is not a JSON object"};
        for (const auto& [id, body] : sets->items()) {
            const std::string where = what + " set \"" + id + "\"";
            // Expansion::add looks among the sets first, so a shared name would make the
            // permission unreachable.
            if (manifest.permissions.contains(id)) return Err{where + " has the name of a permission"};
            if (auto ok = only_members(body, {"description", "permissions"}, where); !ok) return Err{ok.error()};
            auto description = text_member(body, "description", where);
            if (!description) return Err{description.error()};
            auto members = text_list(body, "permissions", where);
            if (!members) return Err{members.error()};
            manifest.sets.emplace(id, PermissionSet{std::move(description).value(), std::move(members).value()});
        }
    }
    return manifest;
}

// Checks form only: the identifier may be absent and stays empty, and window patterns and
// permission references are kept as plain text until resolve_access_table compiles and follows
// them.
Result<Capability, std::string> parse_capability(const Json& json) {
    if (auto ok = only_members(json, {"identifier", "windows", "permissions"}, "capability"); !ok)
        return Err{ok.error()};
    Capability capability;
    auto identifier = text_member(json, "identifier", "capability");
    if (!identifier) return Err{identifier.error()};
    capability.identifier = identifier.value();
    const std::string what = "capability \"" + capability.identifier + "\"";
    auto windows = text_list(json, "windows", what);
    if (!windows) return Err{windows.error()};
    capability.windows = std::move(windows).value();
    auto permissions = text_list(json, "permissions", what);
    if (!permissions) return Err{permissions.error()};
    capability.permissions = std::move(permissions).value();
    return capability;
}

// Builds one entry per capability and copies it under each command the capability reaches. With
// two windows and three allowed commands, one entry holding two patterns goes into three lists.
// Entries in a list follow the order of the capabilities.
Result<AccessTable, std::string> resolve_access_table(const PluginManifests& manifests,
                                                      const std::vector<Capability>& capabilities) {
    AccessTable table;
    for (const Capability& capability : capabilities) {
        AccessEntry entry;
        for (const std::string& window : capability.windows) {
            auto pattern = GlobPattern::compile(window);
            if (!pattern) return Err{"capability \"" + capability.identifier + "\": " + debug_form(pattern.error())};
            entry.window_patterns.push_back(std::move(pattern).value());
        }
        // Must be new for each capability: expanded sets are skipped, so sharing this object would
        // leave a second capability without the commands of a set that the first had already used.
        Expansion expansion{manifests, {}, {}, {}};
        for (const std::string& reference : capability.permissions) {
            // A capability belongs to no manifest, so a bare name has nothing to be looked up in.
            // This check is also why the empty `own_key` passed below is never used.
            if (reference.find(':') == std::string::npos)
                return Err{"capability \"" + capability.identifier + "\": \"" + reference +
                           "\" names no plugin manifest"};
            auto added = expansion.add(reference, {});
            if (!added) return Err{"capability \"" + capability.identifier + "\": " + added.error()};
        }
        // Names come out of the sets in byte order, as the table keeps them.
        for (const std::string& name : expansion.allowed) table.allowed[name].push_back(entry);
        // Denials are filed apart from the allowed names with the same window patterns, so a
        // command can appear in both maps; neither is weighed against the other here.
        for (const std::string& name : expansion.denied) table.denied[name].push_back(entry);
    }
    return table;
}

}  // namespace vantrel::shell
