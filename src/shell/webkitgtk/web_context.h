#pragma once
// The web context every window's view shares: where the page's local storage lives, and
// whether a WebDriver session may drive the views.
#include <webkit2/webkit2.h>

#include "shell/config.h"
#include "shell/package_info.h"
#include "shell/webkitgtk/gobject_ptr.h"

namespace vantrel::shell::gtk {

// Local storage and caches in the user's data and cache folders, under the identifier, so the
// page's data survives a restart.
GObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config, bool automation);

// True when WebKit was started for remote automation (its WebDriver sets WebKit's inspector
// server variable for the browser it launches).
bool automation_requested();

// Hands `view` (created as controlled by automation) to the WebDriver session when one starts.
void offer_to_automation(WebKitWebContext* context, const PackageInfo& package, WebKitWebView* view);

}  // namespace vantrel::shell::gtk
