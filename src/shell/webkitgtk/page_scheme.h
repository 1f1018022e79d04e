#pragma once
// Serves the packaged page files on the shell's local origin.
#include <webkit2/webkit2.h>

#include "shell/asset_store.h"
#include "shell/config.h"

namespace vantrel::shell::gtk {

// Registers the local scheme on `context`. Requests for any host but the local origin's fail;
// the rest are answered from `store` by the page serving rules. Both references must outlive
// the web context.
void register_page_scheme(WebKitWebContext* context, const AssetStore& store, const SecurityConfig& security);

}  // namespace vantrel::shell::gtk
