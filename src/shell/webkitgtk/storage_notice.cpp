#include "shell/webkitgtk/storage_notice.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace vantrel::shell::gtk {
namespace {

constexpr const char* lasting_key = "vantrel-storage-lasting";
constexpr const char* kept_aside_key = "vantrel-storage-kept-aside";

constexpr const char* not_lasting_script =
    "Object.defineProperty(globalThis, 'vantrelStorageLasting', "
    "{ value: false, writable: false, configurable: false });";

// The copy holds the user's library: it is not left behind in the scratch folder.
std::string& private_copy() {
    static std::string path;
    return path;
}

void remove_private_copy() {
    std::error_code ignored;
    if (!private_copy().empty()) std::filesystem::remove_all(private_copy(), ignored);
}

std::string kept_aside_script(const KeptAside& kept) {
    const nlohmann::json detail = {{"path", kept.path}, {"recovered", kept.recovered}};
    return "Object.defineProperty(globalThis, 'vantrelStorageKeptAside', "
           "{ value: Object.freeze(" +
           detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "), writable: false, configurable: false });";
}

void add_script(WebKitUserContentManager* manager, const char* source) {
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);  // takes its own reference
    webkit_user_script_unref(script);
}

}  // namespace

void remember_storage(WebKitWebContext* context, const StorageFolder& storage, const std::optional<KeptAside>& kept) {
    g_object_set_data(G_OBJECT(context), lasting_key, GINT_TO_POINTER(storage.lasting ? 1 : 0));
    if (kept) {
        g_object_set_data_full(G_OBJECT(context), kept_aside_key, new std::string(kept_aside_script(*kept)),
                               [](gpointer script) { delete static_cast<std::string*>(script); });
    }
    if (!storage.lasting && !storage.path.empty() && private_copy().empty()) {
        private_copy() = storage.path;
        platform::at_program_end(remove_private_copy);
    }
}

void announce_storage(WebKitUserContentManager* manager, WebKitWebContext* context) {
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), lasting_key)) == 0) add_script(manager, not_lasting_script);
    if (const auto* kept = static_cast<const std::string*>(g_object_get_data(G_OBJECT(context), kept_aside_key)))
        add_script(manager, kept->c_str());
}

}  // namespace vantrel::shell::gtk
