/*
 * Turns packaged JSON texts into the manifests and the access table, stopping at the first error.
 * All manifests are loaded before any reference is resolved, so the order of the files does not
 * affect which references are found.
 */
#include "shell/access_authority.h"

#include "platform/thread.h"

namespace vantrel::shell {
namespace {

// Turns the JSON library's exception into an error value that starts with the file name, so
// callers handle syntax errors like the other failures.
Result<Json, std::string> parse_file(const PackagedFile& file) {
    try {
        return Json::parse(file.text);
    } catch (const Json::exception& error) {
        return Err{std::string(file.name).append(": ").append(error.what())};
    }
}

}  // namespace

Result<AccessAuthority, std::string> load_access_authority(std::span<const PackagedFile> manifests,
                                                           std::span<const PackagedFile> capabilities) {
    AccessAuthority authority;
    for (const PackagedFile& file : manifests) {
        auto json = parse_file(file);
        if (!json) return Err{json.error()};
        auto manifest = parse_plugin_manifest(json.value());
        if (!manifest) return Err{std::string(file.name).append(": ").append(manifest.error())};
        // Copied because the manifest is moved into the map on the next line, while the key is
        // still needed for the error text.
        std::string key = manifest.value().key;
        // emplace leaves an existing entry alone and reports false, so a repeated key is an error
        // and never replaces the earlier manifest.
        if (!authority.manifests.emplace(key, std::move(manifest).value()).second)
            return Err{std::string(file.name).append(": a second plugin manifest \"").append(key).append("\"")};
    }
    std::vector<Capability> granted;
    for (const PackagedFile& file : capabilities) {
        auto json = parse_file(file);
        if (!json) return Err{json.error()};
        auto capability = parse_capability(json.value());
        if (!capability) return Err{std::string(file.name).append(": ").append(capability.error())};
        granted.push_back(std::move(capability).value());
    }
    auto table = resolve_access_table(authority.manifests, granted);
    if (!table) return Err{table.error()};
    authority.table = std::move(table).value();
    return authority;
}

AccessAuthority build_access_authority() {
    auto authority = load_access_authority(packaged_plugin_manifests(), packaged_capabilities());
    // The value below exists only on success, so this relies on fatal not returning.
    if (!authority) platform::fatal("called `Result::unwrap()` on an `Err` value: " + authority.error());
    return std::move(authority).value();
}

}  // namespace vantrel::shell
