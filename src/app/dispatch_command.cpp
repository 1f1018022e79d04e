/*
 * Pairs each command name with a decoder and an engine update, which apply runs in turn before it
 * answers through the call's responder.
 */
#include "app/dispatch_command.h"

#include <string_view>

#include "app/decode_args.h"
#include "engine/state.h"

namespace vantrel::app {
namespace {

// The decoder's success type must be one that update accepts; a mismatched pair does not compile.
template <typename Decode, typename Update>
void apply(shell::CommandCall& call, std::string_view key, Decode decode, Update update) {
    auto decoded = decode(shell::ArgumentItem{call.name, key, call.arguments});
    if (!decoded) {
        // Returning here keeps the update from running and the call from being answered twice.
        call.responder.reject(std::move(decoded.error().text));
        return;
    }
    update(std::move(decoded).value());
    call.responder.resolve(nullptr);
}

}  // namespace

bool dispatch_command(shell::CommandCall call) {
    if (call.name == "update_snippets_state") {
        apply(call, "snippets", decode_snippets_arg, engine::update_snippets_state);
        return true;
    }
    if (call.name == "update_settings") {
        apply(call, "settings", decode_settings_arg, engine::update_settings);
        return true;
    }
    return false;
}

}  // namespace vantrel::app
