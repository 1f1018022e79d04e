#pragma once
// The access authority the application context carries: the plugin manifests and the access
// table resolved from them and the capabilities.
#include <span>
#include <string>

#include "platform/result.h"
#include "shell/access_config.h"
#include "shell/packaged_permissions.h"

namespace vantrel::shell {

struct AccessAuthority {
    PluginManifests manifests;
    AccessTable table;
};

// Parses the files and resolves the table; the error names the file or rule at fault.
Result<AccessAuthority, std::string> load_access_authority(std::span<const PackagedFile> manifests,
                                                           std::span<const PackagedFile> capabilities);

// The program's own authority, from its packaged files. Any failure is fatal for the calling
// thread (the context build): "called `Result::unwrap()` on an `Err` value: " and the error.
AccessAuthority build_access_authority();

}  // namespace vantrel::shell
