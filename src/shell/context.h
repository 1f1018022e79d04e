#pragma once
// The application context: everything the shell needs before it opens a window. Built once
// (on the context thread), then moved to the shell and only read.
#include <memory>

#include "shell/access_authority.h"
#include "shell/asset_store.h"
#include "shell/config.h"
#include "shell/package_info.h"
#include "shell/window_icon.h"

namespace vantrel::shell {

struct Context {
    AppConfig config;
    PackageInfo package;
    WindowIcon default_window_icon;
    AccessAuthority access;
    std::unique_ptr<AssetStore> assets;
};

}  // namespace vantrel::shell
