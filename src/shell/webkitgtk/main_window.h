#pragma once
// A configured window with its web view, showing the packaged page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/result.h"
#include "shell/builtin_commands.h"
#include "shell/config.h"
#include "shell/window_icon.h"
#include "shell/webkitgtk/invoke_bridge.h"

namespace vantrel::shell::gtk {

struct WindowParts {
    WebKitWebContext* web_context = nullptr;
    const WindowIcon* icon = nullptr;
    bool controlled_by_automation = false;
};

// Lives as long as its GTK window; the toplevel belongs to GTK, which destroys it on close.
struct OpenWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<InvokeTarget> invoke;
};

// Creates the window and its view, starts loading the page and shows the window as configured.
// `route` gets the window's label and view filled in.
Result<std::unique_ptr<OpenWindow>, std::string> open_window(const WindowConfig& config, const WindowParts& parts,
                                                             InvokeTarget route);

// Title and sizes in physical pixels, as the window queries report them.
WindowFacts read_window_facts(const OpenWindow& window);

}  // namespace vantrel::shell::gtk
