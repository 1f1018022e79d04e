#include "shell/webkitgtk/storage_notice.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace vantrel::shell::gtk {
namespace {

constexpr const char* lasting_key = "vantrel-storage-lasting";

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

}  // namespace

void remember_storage(WebKitWebContext* context, const StorageFolder& storage) {
    g_object_set_data(G_OBJECT(context), lasting_key, GINT_TO_POINTER(storage.lasting ? 1 : 0));
    if (!storage.lasting && !storage.path.empty() && private_copy().empty()) {
        private_copy() = storage.path;
        platform::at_program_end(remove_private_copy);
    }
}

void announce_storage(WebKitUserContentManager* manager, WebKitWebContext* context) {
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), lasting_key)) != 0) return;
    WebKitUserScript* script = webkit_user_script_new(not_lasting_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);  // takes its own reference
    webkit_user_script_unref(script);
}

}  // namespace vantrel::shell::gtk
