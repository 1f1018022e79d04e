// The WebKitGTK shell's run: GTK on the calling thread, the configured windows once the event
// loop is ready, then the set-up hook, and the process ends with the loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "shell/application_builder.h"
#include "shell/builtin_commands.h"
#include "shell/webkitgtk/gobject_ptr.h"
#include "shell/webkitgtk/main_window.h"
#include "shell/webkitgtk/page_scheme.h"
#include "shell/webkitgtk/web_context.h"

namespace vantrel::shell {

// The running application: what the builder and the context brought, and what the shell made.
struct AppHandle {
    ApplicationBuilder builder;
    Context context;
    gtk::GObjectPtr<WebKitWebContext> web_context;
    std::vector<std::unique_ptr<gtk::OpenWindow>> windows;
    int open_windows = 0;
};

namespace {

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* app = static_cast<AppHandle*>(data);
    if (--app->open_windows == 0) gtk_main_quit();
}

const gtk::OpenWindow* find_window(const AppHandle& app, const std::string& label) {
    for (const auto& window : app.windows)
        if (window->label == label) return window.get();
    return nullptr;
}

// Built-in calls come only from a window's page, so the window they ask about exists.
CommandHandlers handlers_for(AppHandle* app, std::string label) {
    CommandHandler builtin = [app, label = std::move(label)](CommandCall call) {
        const BuiltinSources sources{app->context.config, app->context.package,
                                     [app, &label] { return gtk::read_window_facts(*find_window(*app, label)); }};
        return answer_builtin_command(std::move(call), sources);
    };
    return CommandHandlers{app->builder.command_handler, std::move(builtin)};
}

// Runs once, when the loop is ready. A failure here is the shell's own, and fatal.
gboolean on_loop_ready(gpointer data) {
    auto* app = static_cast<AppHandle*>(data);
    const bool automated = gtk::automation_requested();
    app->web_context = gtk::make_web_context(app->context.config, automated);
    gtk::register_page_scheme(app->web_context.get(), *app->context.assets, app->context.config.security);

    for (const WindowConfig& config : app->context.config.windows) {
        if (!config.create) continue;
        gtk::InvokeTarget route{app->context.access.table, handlers_for(app, config.label), config.label, nullptr};
        const gtk::WindowParts parts{app->web_context.get(), &app->context.default_window_icon, automated};
        auto opened = gtk::open_window(config, parts, std::move(route));
        if (!opened) platform::fatal_exit("failed to create the window \"" + config.label + "\": " + opened.error());
        ++app->open_windows;
        g_signal_connect(opened.value()->window, "destroy", G_CALLBACK(on_window_destroyed), app);
        if (automated) gtk::offer_to_automation(app->web_context.get(), app->context.package, opened.value()->view);
        app->windows.push_back(std::move(opened.value()));
    }

    auto status = app->builder.setup_hook(*app);
    if (!status) platform::fatal_exit("the application's set-up failed: " + status.error());
    return G_SOURCE_REMOVE;
}

// A request to end (a session logging out, Ctrl+C in a terminal) ends the program as closing its
// window does, so that the keys it holds are released, a pending clipboard restore is done and
// the clipboard goes to a clipboard manager.
gboolean on_end_requested(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

// The display GTK tried: the one its own variable names.
std::string display_name() {
    const char* name = g_getenv("DISPLAY");
    return name != nullptr ? std::string(name) : std::string();
}

}  // namespace

Result<Ok, ShellError> run_application(ApplicationBuilder builder, Context context) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const std::string name = display_name();
        return Err(ShellError{"Display", name.empty() ? std::string("no display to open (DISPLAY is not set)")
                                                      : "cannot open display \"" + name + "\""});
    }
    // Lives until the process ends: the loop's callbacks point into it.
    auto* app = new AppHandle{std::move(builder), std::move(context), {}, {}, 0};
    g_idle_add(on_loop_ready, app);
    g_unix_signal_add(SIGTERM, on_end_requested, nullptr);
    g_unix_signal_add(SIGINT, on_end_requested, nullptr);
    gtk_main();

    // The process ends here, with the loop, which ends when its last window closes or the program
    // is asked to end (exit code 0). Detached threads are not stopped and static values not torn down under them;
    // only the standard streams are flushed and the quick-exit handlers run (the clipboard hands
    // what it owns to a clipboard manager there).
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(0);
}

}  // namespace vantrel::shell
