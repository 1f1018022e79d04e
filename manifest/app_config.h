#pragma once
// The configuration the shell starts from: the identity, the one window, the page source, the
// bundle and the security settings.
#include "manifest/identity.h"
#include "shell/config.h"

namespace vantrel::manifest {

shell::AppConfig app_config(const Identity& identity);

}  // namespace vantrel::manifest
