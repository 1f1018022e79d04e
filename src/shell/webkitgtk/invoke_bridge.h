#pragma once
// The page's way to the application: a global function `vantrelInvoke(command, args)`,
// installed before any page script runs, that returns a promise. The call travels as one
// message with reply; the shell's routing answers it, and the answer settles the promise
// (success: resolved with the JSON value; failure: rejected with an Error carrying the text).
#include <webkit2/webkit2.h>

#include <string>

#include "shell/access_table.h"
#include "shell/command_router.h"

namespace vantrel::shell::gtk {

struct InvokeTarget {
    const AccessTable& access;
    CommandHandlers handlers;
    std::string window_label;
    WebKitWebView* view = nullptr;  // whose current address tells the call's origin
};

// Adds the function to every page the manager's views load, and routes its calls to `target`,
// which must outlive the manager.
void install_invoke_bridge(WebKitUserContentManager* manager, InvokeTarget* target);

}  // namespace vantrel::shell::gtk
