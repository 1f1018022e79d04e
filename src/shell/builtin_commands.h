#pragma once
// The shell's built-in ("plugin:") commands, once the access check has admitted a call. The
// application and window queries answer; every other built-in answers "not supported".
#include <functional>
#include <string>
#include <string_view>

#include "shell/command_call.h"
#include "shell/config.h"
#include "shell/package_info.h"

namespace vantrel::shell {

struct PhysicalSize {
    long width = 0;
    long height = 0;
};

// What the window queries report about the calling window, read when a query asks.
struct WindowFacts {
    std::string title;
    PhysicalSize inner;  // content area
    PhysicalSize outer;  // with the frame
};

using WindowFactsSource = std::function<WindowFacts()>;

struct BuiltinSources {
    const AppConfig& config;
    const PackageInfo& package;
    WindowFactsSource window;
};

// Answers the call through its responder; always takes it.
bool answer_builtin_command(CommandCall call, const BuiltinSources& sources);

// "Command NAME not supported"
std::string not_supported_text(std::string_view command);

}  // namespace vantrel::shell
