/*
 * Answers built-in queries by comparing the full command name with a fixed chain of names and
 * sending the matching value through the call's responder. The window callback runs only for
 * window queries, once for each.
 */
#include "shell/builtin_commands.h"

namespace vantrel::shell {
namespace {

Json size_json(PhysicalSize size) { return Json{{"width", size.width}, {"height", size.height}}; }

}  // namespace

std::string not_supported_text(std::string_view command) {
    return "Command " + std::string(command) + " not supported";
}

bool answer_builtin_command(CommandCall call, const BuiltinSources& sources) {
    // The reference stays valid throughout, because answering empties only the responder and
    // leaves the call's name in place.
    const std::string& name = call.name;
    if (name == "plugin:app|name") {
        call.responder.resolve(sources.package.name);
    } else if (name == "plugin:app|version") {
        call.responder.resolve(to_string(sources.package.version));
    } else if (name == "plugin:app|identifier") {
        call.responder.resolve(sources.config.identifier);
    } else if (name == "plugin:app|bundle_type") {
        call.responder.resolve(sources.config.bundle.installer_kind);
    } else if (name == "plugin:window|title") {
        call.responder.resolve(sources.window().title);
    } else if (name == "plugin:window|inner_size") {
        call.responder.resolve(size_json(sources.window().inner));
    } else if (name == "plugin:window|outer_size") {
        call.responder.resolve(size_json(sources.window().outer));
    } else {
        call.responder.reject(not_supported_text(name));
    }
    // True even for an unsupported name: that call already has its rejection, and false would tell
    // the router it was declined.
    return true;
}

}  // namespace vantrel::shell
