#pragma once
// Carries the storage folder's verdict from the web context to each window's page.
#include <webkit2/webkit2.h>

#include <optional>

#include "shell/storage_check.h"
#include "shell/storage_folder.h"

namespace vantrel::shell::gtk {

// Notes on `context` whether the page's writes last, and the damaged database moved aside at this
// start if any; a private copy is removed at program end.
void remember_storage(WebKitWebContext* context, const StorageFolder& storage, const std::optional<KeptAside>& kept);

// The page learns before its scripts run, from read-only globals: `vantrelStorageLasting`
// (false) when the writes do not last, so it can tell the user instead of reporting a save;
// `vantrelStorageKeptAside` ({path, recovered}) when a damaged database was moved aside.
void announce_storage(WebKitUserContentManager* manager, WebKitWebContext* context);

}  // namespace vantrel::shell::gtk
