#pragma once
// The program's start: assemble the shell, build the application context on a thread of its
// own, and run the shell with it.
#include <string>

#include "shell/context.h"

namespace vantrel::app {

// Builder, command handler, set-up hook, context (built and joined), then the shell's run. In
// normal operation it does not return: the shell ends the process with its event loop. When a
// copy of the program already runs on the display, it asks that copy to show its window, says
// so on the standard error and returns; when a copy on another display or machine uses the same
// data folder, it says where that copy runs and returns.
void run();

inline constexpr const char* already_running_line =
    "O Vantrel já está em execução nesta tela: a janela aberta foi trazida para a frente";

// What a start says when another copy holds its library elsewhere.
std::string running_elsewhere_line(const std::string& library, const std::string& holder);

// The body of the context thread: the context built from the packaged manifest and page.
shell::Context context_thread();

// The context thread's name and stack size.
inline constexpr const char* context_thread_name = "shell-gen-ctx";
inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

}  // namespace vantrel::app
