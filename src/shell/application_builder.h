#pragma once
// Assembling and running the desktop shell: a builder that carries the command handler and the
// set-up hook, and the run that opens the configured windows and keeps the event loop going.
#include <functional>
#include <string>

#include "platform/result.h"
#include "shell/command_router.h"
#include "shell/context.h"

namespace vantrel::shell {

// The running application, as the set-up hook receives it. Opaque here.
struct AppHandle;

// Called once, after the configured windows exist and before any event is handled.
using SetupHook = std::function<Result<Ok, std::string>(AppHandle&)>;

struct ApplicationBuilder {
    CommandHandler command_handler;  // default: declines every call
    SetupHook setup_hook;            // default: reports success
};

ApplicationBuilder make_application_builder();

// Each replaces (and releases) the one the builder held.
void set_command_handler(ApplicationBuilder& builder, CommandHandler handler);
void set_setup_hook(ApplicationBuilder& builder, SetupHook hook);

// Why the application could not be built.
struct ShellError {
    std::string kind;  // e.g. "Display"
    std::string message;
};

// ShellError { kind: "Display", message: "cannot open display \":7\"" }
std::string debug_form(const ShellError& error);

// Builds the application on the calling thread and runs its event loop there. When the loop
// ends, the process ends with the loop's exit code; returns only when the application cannot be
// built. A failure after the loop started (a window that cannot be created, a set-up hook that
// reports an error) is fatal.
Result<Ok, ShellError> run_application(ApplicationBuilder builder, Context context);

}  // namespace vantrel::shell
