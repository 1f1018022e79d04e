#include "shell/webkitgtk/web_context.h"

#include <cstdio>
#include <string>

#include "shell/storage_check.h"
#include "shell/storage_folder.h"
#include "shell/storage_space.h"
#include "shell/webkitgtk/storage_notice.h"

namespace vantrel::shell::gtk {
namespace {

std::string under(const char* base, const std::string& identifier) {
    GCharPtr path(g_build_filename(base, identifier.c_str(), nullptr));
    return path.get();
}

struct AutomationOffer {
    std::string name;
    SemanticVersion semver;
    // Held without a reference, so the view must still exist when a session asks for it.
    WebKitWebView* view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<AutomationOffer*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* offer = static_cast<AutomationOffer*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, offer->name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(offer->semver.major),
                                        static_cast<guint64>(offer->semver.minor),
                                        static_cast<guint64>(offer->semver.patch));
    webkit_automation_session_set_application_info(session, info);
    // The session took its own reference to the info, so the one made here is given up.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), offer);
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config, bool automation) {
    const std::string data_dir = user_data_folder(config.identifier);
    const std::string cache_dir = under(g_get_user_cache_dir(), config.identifier);
    // Never a folder that cannot take a write: see storage_folder.h.
    const StorageFolder storage = choose_storage_folder(data_dir, {g_get_user_runtime_dir(), g_get_tmp_dir()});
    // Before the web view opens the database: see storage_check.h. A private copy goes at the
    // program's end, so only the user's own folder is checked.
    std::optional<KeptAside> kept;
    if (storage.lasting) kept = keep_damaged_storage_aside(storage.path);
    if (kept) {
        std::fprintf(stderr, "A biblioteca guardada não pôde ser lida inteira; o arquivo danificado foi guardado em %s\n",
                     kept->path.c_str());
    }
    GObjectPtr<WebKitWebsiteDataManager> data(
        storage.path.empty() ? webkit_website_data_manager_new_ephemeral()
                             : WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
                                   WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", storage.path.c_str(),
                                   "base-cache-directory", cache_dir.c_str(), nullptr)));
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
    remember_storage(context.get(), storage, kept);
    set_storage_in_use(storage);
    webkit_web_context_set_automation_allowed(context.get(), automation ? TRUE : FALSE);
    return context;
}

// Only the variable's presence counts; an empty value is a request as well.
bool automation_requested() { return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

void offer_to_automation(WebKitWebContext* context, const PackageInfo& package, WebKitWebView* view) {
    auto* offer = new AutomationOffer{package.name, package.version, view};
    // The connection owns the offer and deletes it when it is removed; the session's own handler
    // merely borrows it.
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), offer,
                          [](gpointer p, GClosure*) { delete static_cast<AutomationOffer*>(p); }, GConnectFlags(0));
}

}  // namespace vantrel::shell::gtk
