#pragma once
// The shell's routing of a page's command call: the access check, the hand-over to the
// command's handler, and the answer the shell gives itself when nobody else does.
//
// A GUI shell calls route_command once per call the page makes:
//
//   shell::route_command(context.access.table, handlers,
//                        {"main", shell::CallOrigin::LocalPage, name, std::string(json_text)},
//                        [reply](shell::CommandAnswer answer) {
//                            if (answer.success) resolve(reply, shell::answer_json_text(answer));
//                            else reject(reply, shell::answer_error_message(answer));
//                        });
//
// The callback runs exactly once per call, on the calling thread, before route_command returns
// (a handler answers before it returns; the router answers whatever it left unanswered).
#include <functional>
#include <string>
#include <variant>

#include "shell/access_table.h"
#include "shell/command_call.h"

namespace vantrel::shell {

// A call as the GUI shell receives it from a page.
struct IncomingCall {
    std::string window_label;
    CallOrigin origin = CallOrigin::LocalPage;
    std::string command;
    // JSON text (the page's invoke sends one object with the named arguments; send "{}" when it
    // sent none) or a raw byte body.
    std::variant<std::string, BytesBody> body;
};

// Takes a call and answers it through its responder (true), or declines it without answering
// (false), in which case the router answers "Command NAME not found".
using CommandHandler = std::function<bool(CommandCall)>;

struct CommandHandlers {
    CommandHandler native;   // the application's own commands, e.g. the command dispatcher
    CommandHandler builtin;  // the shell's "plugin:" commands, after the access check admitted them
};

// Names that begin with "plugin:" are built-in: the access table must admit them (else
// "Command NAME not allowed by ACL"). Other names from the local page go to the native handler
// without a look-up; from any other origin (or when the application declared permissions for
// its own commands) they are looked up the same way. Arguments that are not one whole JSON value
// (read by parse_page_json) are refused before any handler runs.
void route_command(const AccessTable& access, const CommandHandlers& handlers, IncomingCall call,
                   AnswerCallback answer);

// The shell's own refusal texts.
std::string not_allowed_text(std::string_view command);  // "Command NAME not allowed by ACL"
std::string not_found_text(std::string_view command);    // "Command NAME not found"

}  // namespace vantrel::shell
