// Feeds arbitrary command names and argument texts through the shell's routing into the command
// dispatcher and the engine. Whatever comes in, every call must get exactly one answer.
//
// Input: one control byte, then the name (up to the first line feed) when the control byte asks
// for a name of its own, then the body.
//   bits 0-2  name: update_snippets_state, update_settings, plugin:window|title,
//             plugin:window|set_title, plugin:log|log, or taken from the input (5-7)
//   bits 3-4  body: as it stands, wrapped as {"snippets": BODY}, as {"settings": BODY}, or raw bytes
//   bit 5     the call comes from another origin
//   bit 6     the call comes from a window other than "main"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/dispatch_command.h"
#include "platform/fake/fake_platform.h"
#include "shell/access_authority.h"
#include "shell/command_router.h"

namespace {

using namespace vantrel;

const shell::AccessTable& access_table() {
    static const shell::AccessAuthority authority = shell::build_access_authority();
    return authority.table;
}

bool answer_builtin(shell::CommandCall call) {
    return call.responder.resolve(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    static constexpr std::string_view kNames[] = {"update_snippets_state", "update_settings", "plugin:window|title",
                                                  "plugin:window|set_title", "plugin:log|log"};
    std::string name;
    if ((control & 7) < 5) {
        name = kNames[control & 7];
    } else {
        const std::size_t end = rest.find('\n');
        name = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }

    shell::IncomingCall call;
    call.window_label = (control & 0x40) ? "other" : "main";
    call.origin = (control & 0x20) ? shell::CallOrigin::Other : shell::CallOrigin::LocalPage;
    call.command = std::move(name);
    switch ((control >> 3) & 3) {
    case 0:
        call.body = std::string(rest);
        break;
    case 1:
        call.body = "{\"snippets\": " + std::string(rest) + "}";
        break;
    case 2:
        call.body = "{\"settings\": " + std::string(rest) + "}";
        break;
    default:
        call.body = shell::BytesBody{{rest.begin(), rest.end()}};
        break;
    }

    int answers = 0;
    shell::route_command(access_table(), {app::dispatch_command, answer_builtin}, std::move(call),
                         [&answers](shell::CommandAnswer answer) {
                             ++answers;
                             // What the GUI shell sends on must always be producible.
                             (void)shell::answer_json_text(answer);
                             (void)shell::answer_error_message(answer);
                         });
    if (answers != 1) std::abort();

    // The fake platform keeps every console line; forget them now and then.
    static unsigned calls = 0;
    if (++calls % 4096 == 0) platform::fake::reset();
    return 0;
}
