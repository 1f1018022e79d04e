#include "app/dispatch_command.h"

#include <string_view>
#include <variant>
#include <vector>

#include "app/decode_args.h"
#include "engine/state.h"
#include "shell/storage_space.h"

namespace vantrel::app {
namespace {

template <typename Decode, typename Update>
void apply(shell::CommandCall& call, std::string_view key, Decode decode, Update update,
           std::vector<shell::PageEvent> events = {}) {
    auto decoded = decode(shell::ArgumentItem{call.name, key, call.arguments});
    if (!decoded) {
        call.responder.reject(std::move(decoded.error().text));
        return;
    }
    update(std::move(decoded).value());
    call.responder.resolve(nullptr, std::move(events));
}

std::uintmax_t arguments_size(const shell::CommandArguments& arguments) {
    if (const auto* bytes = std::get_if<shell::BytesBody>(&arguments)) return bytes->bytes.size();
    return std::get<shell::Json>(arguments).dump(-1, ' ', false, shell::Json::error_handler_t::replace).size();
}

// The page pushes its tree right after storing it: whether that write can reach the disk is
// told with the answer, so a full disk is not reported as saved.
shell::PageEvent storage_event(const shell::CommandCall& call) {
    return {"vantrel-storage", {{"lasting", shell::stored_write_lasts(arguments_size(call.arguments))}}};
}

}  // namespace

bool dispatch_command(shell::CommandCall call) {
    if (call.name == "update_snippets_state") {
        apply(call, "snippets", decode_snippets_arg, engine::update_snippets_state, {storage_event(call)});
        return true;
    }
    if (call.name == "update_settings") {
        apply(call, "settings", decode_settings_arg, engine::update_settings);
        return true;
    }
    return false;
}

}  // namespace vantrel::app
