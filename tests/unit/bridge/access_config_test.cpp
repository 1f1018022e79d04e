/*
 * Checks how plugin manifests and capabilities become the table that decides which window may call
 * which command. The first test pins the counts and the grants of the authority that
 * build_access_authority() returns. The other two feed small JSON texts to load_access_authority:
 * one follows nested sets, denials and window patterns through to admitting_entries, the other
 * expects each broken configuration to be refused with a telling message.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/access_authority.h"

namespace vantrel::shell {
namespace {

// The totals are exact, so a command added to or dropped from the packaged configuration fails
// here until the numbers are updated with it.
TEST(PackagedAccess, GrantsTheCoreDefaultSetsToMainOnly) {
    const AccessAuthority authority = build_access_authority();
    const AccessTable& table = authority.table;

    std::map<std::string, int> per_plugin;
    for (const auto& [name, entries] : table.allowed) {
        ASSERT_TRUE(name.starts_with("plugin:")) << name;
        // Takes the part between "plugin:" (7 characters) and the bar: in "plugin:window|title"
        // the bar is at 13, so 6 characters, "window", are kept. The assertion above makes the
        // fixed offset valid.
        per_plugin[name.substr(7, name.find('|') - 7)]++;
        ASSERT_EQ(entries.size(), 1u) << name;
        // These size checks must be ASSERTs, because the next line indexes the first element.
        ASSERT_EQ(entries[0].window_patterns.size(), 1u) << name;
        EXPECT_EQ(entries[0].window_patterns[0].text(), "main") << name;
    }
    EXPECT_EQ(table.allowed.size(), 92u);
    // Commands granted per plugin; they add up to the 92 above.
    const std::map<std::string, int> expected = {{"app", 8},   {"event", 4},   {"image", 5},
                                                 {"menu", 22}, {"path", 8},    {"resources", 1},
                                                 {"tray", 12}, {"webview", 4}, {"window", 28}};
    EXPECT_EQ(per_plugin, expected);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.app_commands_declared);

    // Permissions exist for far more commands than the grant allows.
    EXPECT_EQ(authority.manifests.size(), 11u);
    std::size_t permissions = 0, commands = 0;
    for (const auto& [key, manifest] : authority.manifests) {
        permissions += manifest.permissions.size();
        // Counts only what permissions allow; a permission that only denies raises the first total
        // but not this one.
        for (const auto& [id, permission] : manifest.permissions) commands += permission.allowed_commands.size();
    }
    EXPECT_EQ(permissions, 328u);
    EXPECT_EQ(commands, 164u);
    EXPECT_TRUE(authority.manifests.at("core:window").permissions.contains("allow-set-title"));
    EXPECT_TRUE(authority.manifests.at("log").sets.at("default").permissions == std::vector<std::string>{"allow-log"});
}

std::vector<PackagedFile> files(std::initializer_list<std::string_view> texts) {
    std::vector<PackagedFile> result;
    for (std::string_view text : texts) result.push_back({"test.json", text});
    return result;
}

// The two sets name each other, so expansion has to stop at a set it has already visited. "nested"
// also both allows and denies close, which puts that command in both tables.
constexpr std::string_view kWindowManifest = R"({
  "key": "core:window",
  "permissions": {
    "allow-title": {"allow": ["title"]},
    "allow-close": {"allow": ["close"]},
    "deny-close": {"deny": ["close"]}
  },
  "sets": {
    "default": {"description": "", "permissions": ["allow-title", "nested"]},
    "nested": {"description": "", "permissions": ["allow-close", "deny-close", "default"]}
  }
})";

// Capability "a" reaches title and close through the default set, "b" reaches title alone. That
// gives title two entries and close one, and the cycle between the sets adds no duplicates.
TEST(AccessResolution, ExpandsNestedSetsAndFillsDenials) {
    auto authority = load_access_authority(
        files({kWindowManifest}),
        files({R"({"identifier": "a", "windows": ["main", "tool-*"], "permissions": ["core:window:default"]})",
               R"({"identifier": "b", "windows": ["other"], "permissions": ["core:window:allow-title"]})"}));
    ASSERT_TRUE(authority.ok()) << authority.error();
    const AccessTable& table = authority.value().table;

    ASSERT_EQ(table.allowed.size(), 2u);
    EXPECT_EQ(table.allowed.at("plugin:window|title").size(), 2u);  // one entry per capability
    EXPECT_EQ(table.allowed.at("plugin:window|close").size(), 1u);
    EXPECT_EQ(table.denied.at("plugin:window|close").size(), 1u);

    // "tool-7" fits only the pattern "tool-*" of "a", and "other" fits only "b", so each finds one
    // of title's two entries.
    EXPECT_EQ(admitting_entries(table, "plugin:window|title", "tool-7", CallOrigin::LocalPage).size(), 1u);
    EXPECT_EQ(admitting_entries(table, "plugin:window|title", "other", CallOrigin::LocalPage).size(), 1u);
    // The window "main" does fit "a" here; the origin alone makes the result empty.
    EXPECT_TRUE(admitting_entries(table, "plugin:window|title", "main", CallOrigin::Other).empty());
    // The denial fits the same window, so it wins over the grant.
    EXPECT_TRUE(admitting_entries(table, "plugin:window|close", "main", CallOrigin::LocalPage).empty());
}

// Each case pairs manifests with one capability and names a part of the expected error. Where the
// fault is in the manifests, the capability is a bare identifier.
TEST(AccessResolution, RefusesBrokenConfigurations) {
    struct Case {
        std::vector<std::string_view> manifests;
        std::string_view capability;
        std::string_view error_part;
    };
    // The glob case reports a zero-based position: in "main[" the bracket is at 4.
    const Case cases[] = {
        {{kWindowManifest},
         R"({"identifier": "a", "windows": ["main"], "permissions": ["core:tray:default"]})",
         "unknown plugin manifest \"core:tray\""},
        {{kWindowManifest},
         R"({"identifier": "a", "windows": ["main"], "permissions": ["core:window:allow-nothing"]})",
         "unknown permission \"allow-nothing\""},
        {{kWindowManifest},
         R"({"identifier": "a", "windows": ["main"], "permissions": ["default"]})",
         "names no plugin manifest"},
        {{kWindowManifest},
         R"({"identifier": "a", "windows": ["main["], "permissions": []})",
         "GlobError { position: 4, message: \"unclosed character class\" }"},
        {{kWindowManifest},
         R"({"identifier": "a", "window": ["main"], "permissions": []})",
         "unknown member \"window\""},
        {{kWindowManifest, kWindowManifest}, R"({"identifier": "a"})", "a second plugin manifest"},
        {{R"({"key": "x", "permissions": {"p": {"allow": "title"}}})"},
         R"({"identifier": "a"})",
         "\"allow\" is not a list"},
        {{R"({"key": "x", "permissions": )"}, R"({"identifier": "a"})", "parse error"},
    };
    for (const Case& c : cases) {
        std::vector<PackagedFile> manifests;
        for (std::string_view text : c.manifests) manifests.push_back({"m.json", text});
        auto authority = load_access_authority(manifests, files({c.capability}));
        // An accepted configuration ends the whole test here, since there would be no error to
        // read; a wrong message below lets the remaining cases run.
        ASSERT_FALSE(authority.ok()) << c.error_part;
        EXPECT_NE(authority.error().find(c.error_part), std::string::npos) << authority.error();
    }
}

}  // namespace
}  // namespace vantrel::shell
