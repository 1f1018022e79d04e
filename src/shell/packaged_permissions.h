#pragma once
// The access configuration's files, compiled into the program from manifest/permissions/.
#include <span>
#include <string_view>

namespace vantrel::shell {

struct PackagedFile {
    std::string_view name;  // file name, for messages
    std::string_view text;  // JSON text
};

std::span<const PackagedFile> packaged_plugin_manifests();
std::span<const PackagedFile> packaged_capabilities();

}  // namespace vantrel::shell
