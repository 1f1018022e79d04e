#include "app/run.h"

#include <optional>
#include <string>

#include "app/dispatch_command.h"
#include "app/setup_hook.h"
#include "manifest/build_context.h"
#include "manifest/identity.h"
#include "manifest/packaged_page.h"
#include "platform/console.h"
#include "platform/session.h"
#include "platform/thread.h"
#include "shell/application_builder.h"
#include "shell/present_window.h"
#include "shell/storage_folder.h"

namespace vantrel::app {

std::string running_elsewhere_line(const std::string& library, const std::string& holder) {
    return "O Vantrel já está em execução com esta biblioteca (" + library + ") em outro lugar: " + holder +
           "; esta cópia termina sem abrir";
}

shell::Context context_thread() { return manifest::build_context(manifest::packaged_page_files()); }

void run() {
    // Two copies would both expand every trigger and overwrite each other's saved snippets: one
    // per display (the one running here comes forward), and one per library on any display. The
    // display first: of two starts on one display, the display's claim picks one.
    if (platform::claim_single_instance(shell::present_windows) == platform::InstanceClaim::AlreadyRunning) {
        platform::write_stderr_line(already_running_line);
        return;
    }
    const std::string library = shell::user_data_folder(manifest::packaged_identity().identifier);
    const platform::LibraryClaim library_claim = platform::claim_library(library);
    if (library_claim.kind == platform::LibraryClaimKind::Held) {
        platform::write_stderr_line(running_elsewhere_line(library, library_claim.holder));
        return;
    }

    shell::ApplicationBuilder builder = shell::make_application_builder();
    shell::set_command_handler(builder, dispatch_command);
    shell::set_setup_hook(builder, setup_hook);

    std::optional<shell::Context> context;
    auto thread = platform::spawn_named(context_thread_name, context_thread_stack,
                                        [&context] { context.emplace(context_thread()); });
    if (!thread) platform::fatal("unable to create thread with 8MiB stack: " + platform::debug_form(thread.error()));
    if (!thread.value().join() || !context) {
        // The thread has reported its own failure already.
        platform::fatal_exit("the shell's generated application context failed during creation");
    }

    auto status = shell::run_application(std::move(builder), std::move(*context));
    if (!status) platform::fatal("error while running the shell application: " + shell::debug_form(status.error()));
}

}  // namespace vantrel::app
