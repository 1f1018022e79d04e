/*
 * Checks the engine's shared snippet table and settings, which each update replaces as a whole and
 * the current_ functions read back. Every update also writes one console line, collected by the
 * fake platform, so the tests compare both the stored value and the exact lines in order. The last
 * test sets a writer thread against a reading one to catch values that mix two updates.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/state.h"
#include "engine_test_support.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::engine {
namespace {

class StateTest : public test::EngineTest {};

namespace fake = platform::fake;

TEST_F(StateTest, StartsEmptyWithDefaultSettings) {
    EXPECT_TRUE(current_snippets().empty());
    EXPECT_EQ(current_settings(), Settings{});
    EXPECT_TRUE(fake::stdout_lines().empty());
}

TEST_F(StateTest, SnippetsUpdateReplacesTheTableAndWritesItsCount) {
    // An empty trigger is an ordinary entry: it is stored and counted, which makes the total 3.
    update_snippets_state({{"/email", "me@example.com"}, {"", "empty trigger"}, {"/sig", "Regards"}});
    EXPECT_EQ(current_snippets(), (TriggerTable{{"/email", "me@example.com"}, {"", "empty trigger"}, {"/sig", "Regards"}}));

    update_snippets_state({{"/new", "x"}});
    // The earlier three entries are gone, so an update does not merge into the old table.
    EXPECT_EQ(current_snippets(), (TriggerTable{{"/new", "x"}}));

    update_snippets_state({});
    EXPECT_TRUE(current_snippets().empty());

    EXPECT_EQ(fake::stdout_lines(), (std::vector<std::string>{"Snippets atualizados no lado nativo. Total: 3",
                                                              "Snippets atualizados no lado nativo. Total: 1",
                                                              "Snippets atualizados no lado nativo. Total: 0"}));
}

TEST_F(StateTest, SettingsUpdateStoresTextsAsTheyComeAndWritesThemQuoted) {
    update_settings(Settings{"Nominal", "12h "});
    // The capital letter and the trailing space survive, so texts are neither normalized nor
    // checked against known formats when stored.
    EXPECT_EQ(current_settings(), (Settings{"Nominal", "12h "}));
    update_settings(Settings{"nominal", "a\"\\\nb"});
    update_settings(Settings{"nominal", "a\"\\\nb"});  // an equal value still writes its line
    EXPECT_EQ(current_settings(), (Settings{"nominal", "a\"\\\nb"}));
    EXPECT_EQ(fake::stdout_lines(),
              (std::vector<std::string>{
                  "Configurações atualizadas no lado nativo: Settings { date_format: \"Nominal\", time_format: \"12h \" }",
                  "Configurações atualizadas no lado nativo: Settings { date_format: \"nominal\", time_format: \"a\\\"\\\\\\nb\" }",
                  "Configurações atualizadas no lado nativo: Settings { date_format: \"nominal\", time_format: \"a\\\"\\\\\\nb\" }",
              }));
}

TEST_F(StateTest, ReadersSeeWholeValuesWhileUpdatesRace) {
    // Every table written has N entries all mapping to the same text, every settings value has
    // equal fields: a reader that ever sees a mixture has found a torn update.
    std::thread writer([] {
        for (int round = 0; round < 200; ++round) {
            const std::string text = std::to_string(round);
            update_snippets_state({{"a", text}, {"b", text}, {"c", text}});
            update_settings(Settings{text, text});
        }
    });
    for (int read = 0; read < 200; ++read) {
        const TriggerTable table = current_snippets();
        // A read may come before the writer's first update, and the table is then still empty.
        if (!table.empty()) {
            ASSERT_EQ(table.size(), 3u);
            EXPECT_EQ(table.at("a"), table.at("b"));
            EXPECT_EQ(table.at("b"), table.at("c"));
        }
        const Settings settings = current_settings();
        // The default settings have two different fields, \"numeric\" and \"24h\", so a read
        // before the first update must be left out of the equality check.
        if (settings != Settings{}) {
            EXPECT_EQ(settings.date_format, settings.time_format);
        }
    }
    writer.join();
    // After the join the last round, 199, must be the one in effect. Its 200 rounds wrote two
    // lines each, which makes 400.
    EXPECT_EQ(current_snippets().at("a"), "199");
    EXPECT_EQ(fake::stdout_lines().size(), 400u);
}

}  // namespace
}  // namespace vantrel::engine
