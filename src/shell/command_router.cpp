#include "shell/command_router.h"

#include <memory>

#include "shell/page_json.h"

namespace vantrel::shell {
namespace {

constexpr std::string_view kBuiltinPrefix = "plugin:";

Result<CommandArguments, std::string> parse_arguments(std::variant<std::string, BytesBody> body) {
    if (auto* bytes = std::get_if<BytesBody>(&body)) return CommandArguments(std::move(*bytes));
    auto parsed = parse_page_json(std::get<std::string>(body));
    if (!parsed) return Err{std::move(parsed.error())};
    return CommandArguments(std::move(parsed).value());
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
    return std::string("Command ").append(command).append(" not allowed by ACL");
}

std::string not_found_text(std::string_view command) {
    return std::string("Command ").append(command).append(" not found");
}

void route_command(const AccessTable& access, const CommandHandlers& handlers, IncomingCall call,
                   AnswerCallback answer) {
    auto slot = std::make_shared<AnswerSlot>(std::move(answer));
    const bool builtin = call.command.starts_with(kBuiltinPrefix);

    std::vector<const AccessEntry*> entries;
    if (builtin || call.origin != CallOrigin::LocalPage || access.app_commands_declared) {
        entries = admitting_entries(access, call.command, call.window_label, call.origin);
        if (entries.empty()) {
            slot->deliver({false, not_allowed_text(call.command)});
            return;
        }
    }

    auto arguments = parse_arguments(std::move(call.body));
    if (!arguments) {
        slot->deliver({false, std::string("Command ")
                                  .append(call.command)
                                  .append(" sent arguments that are not JSON: ")
                                  .append(arguments.error())});
        return;
    }

    // The router keeps its own hold on the slot, so it still knows after the handler has
    // released the call whether an answer went out.
    const std::string name = call.command;
    const CommandHandler& handler = builtin ? handlers.builtin : handlers.native;
    const bool taken = handler && handler(CommandCall{std::move(call.command), std::move(arguments).value(),
                                                      Responder(slot), std::move(entries)});
    // Each of these is dropped when the handler has answered. A handler that took a call must
    // answer it; the page's promise must not hang when one does not.
    if (!taken) {
        slot->deliver({false, not_found_text(name)});
    } else {
        slot->deliver({false, std::string("Command ").append(name).append(" gave no answer")});
    }
}

}  // namespace vantrel::shell
