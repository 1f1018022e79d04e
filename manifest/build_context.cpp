/*
 * Builds everything the shell needs to start. The identity feeds the configuration, whose name and
 * version feed the package information; the page files, access rules and icon join them in one
 * context that is moved out to the caller.
 */
#include "manifest/build_context.h"

#include <memory>

#include "manifest/app_config.h"
#include "manifest/default_icon.h"
#include "manifest/identity.h"
#include "platform/thread.h"
#include "shell/access_authority.h"

namespace vantrel::manifest {
namespace {

template <typename T>
T unwrap(Result<T, std::string> result) {
    // Ends in the fatal call on an error, so the value is read only from a successful result.
    if (!result) platform::fatal("called `Result::unwrap()` on an `Err` value: \"" + result.error() + "\"");
    return std::move(result).value();
}

}  // namespace

shell::Context build_context(shell::PageFileTable page_files) {
    const Identity identity = packaged_identity();
    shell::AppConfig config = app_config(identity);

    // No script hashes are carried: they only ever extend a content-security policy, and none
    // is configured.
    auto assets = std::make_unique<shell::AssetStore>(page_files, shell::ScriptHashes{});

    // Reads from config, so it must stay ahead of the return below, which moves config away.
    shell::PackageInfo package{config.product_name, unwrap(shell::parse_semantic_version(config.version))};

    shell::AccessAuthority access = shell::build_access_authority();

    return shell::Context{
        .config = std::move(config),
        .package = std::move(package),
        .default_window_icon = default_window_icon(),
        .access = std::move(access),
        .assets = std::move(assets),
    };
}

}  // namespace vantrel::manifest
