#pragma once
// Carries the storage folder's verdict from the web context to each window's page.
#include <webkit2/webkit2.h>

#include "shell/storage_folder.h"

namespace vantrel::shell::gtk {

// Notes on `context` whether the page's writes last; a private copy is removed at program end.
void remember_storage(WebKitWebContext* context, const StorageFolder& storage);

// When the writes do not last, the page learns it before its scripts run, from the read-only
// global `vantrelStorageLasting` (false), and can tell the user instead of reporting a save.
void announce_storage(WebKitUserContentManager* manager, WebKitWebContext* context);

}  // namespace vantrel::shell::gtk
