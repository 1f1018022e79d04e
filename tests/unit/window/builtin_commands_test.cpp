// The built-in commands the shell answers itself once the access check admitted them.
#include <gtest/gtest.h>

#include <memory>

#include "shell/builtin_commands.h"

namespace vantrel::shell {
namespace {

// Sends one command through answer_builtin_command and returns the answer it gave. The callback
// writes to locals by reference, so the answer has to arrive before this function returns; the
// count catches both a missing and a repeated answer.
CommandAnswer ask(const std::string& name, const BuiltinSources& sources) {
    CommandAnswer got;
    int answers = 0;
    auto slot = std::make_shared<AnswerSlot>([&](CommandAnswer a) {
        got = std::move(a);
        ++answers;
    });
    EXPECT_TRUE(answer_builtin_command(CommandCall{name, Json::object(), Responder(slot), {}}, sources));
    EXPECT_EQ(answers, 1) << name;
    return got;
}

TEST(BuiltinCommands, AppAndWindowQueriesAnswerOthersAreNotSupported) {
    AppConfig config;
    config.identifier = "com.quorbin.vantrel";
    config.bundle.installer_kind = "nsis";
    const PackageInfo package{"Vantrel", SemanticVersion{1, 0, 0, "", ""}};
    int window_reads = 0;
    // Counts its calls, to show when the window is really read.
    const BuiltinSources sources{config, package, [&] {
                                     ++window_reads;
                                     return WindowFacts{"Vantrel", {1200, 700}, {1210, 730}};
                                 }};

    const std::pair<const char*, Json> answered[] = {
        {"plugin:app|name", "Vantrel"},
        {"plugin:app|version", "1.0.0"},
        {"plugin:app|identifier", "com.quorbin.vantrel"},
        {"plugin:app|bundle_type", "nsis"},
        {"plugin:window|title", "Vantrel"},
        {"plugin:window|inner_size", Json{{"width", 1200}, {"height", 700}}},
        {"plugin:window|outer_size", Json{{"width", 1210}, {"height", 730}}},
    };
    for (const auto& [name, value] : answered) {
        const CommandAnswer answer = ask(name, sources);
        EXPECT_TRUE(answer.success) << name;
        EXPECT_EQ(answer.value, value) << name;
    }
    // One read for each of the three window queries; the four app queries are answered without
    // touching the window.
    EXPECT_EQ(window_reads, 3);

    // An unsupported command still counts as handled, since ask() expects true for it, but its
    // answer is a failure with a message. The name2 case shows that a known name followed by more
    // text does not match.
    for (const char* name : {"plugin:window|is_focused", "plugin:menu|new", "plugin:app|name2"}) {
        const CommandAnswer answer = ask(name, sources);
        EXPECT_FALSE(answer.success) << name;
        EXPECT_EQ(answer.value, Json("Command " + std::string(name) + " not supported"));
    }
}

}  // namespace
}  // namespace vantrel::shell
