// Which addresses count as the shell's own origin: only those may call native commands freely.
#include <gtest/gtest.h>

#include "shell/local_origin.h"

namespace vantrel::shell {
namespace {

TEST(LocalOrigin, OnlyTheLocalHostOfTheShellsSchemeIsLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"vantrel://localhost/index.html", true},
        {"vantrel://localhost", true},
        {"vantrel://localhost/", true},
        {"vantrel://localhost?x=1", true},
        {"vantrel://localhost#top", true},
        {"vantrel://localhost.example/index.html", false},
        {"vantrel://localhost@example/index.html", false},
        {"vantrel://localhost:8080/index.html", false},
        {"vantrel://other/index.html", false},
        {"http://localhost/index.html", false},
        {"file:///index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [uri, local] : cases) EXPECT_EQ(is_local_address(uri), local) << uri;
}

// local_url adds the slash only when the path lacks one, and what it builds must pass
// is_local_address.
TEST(LocalOrigin, PageAddressesAreOnTheOrigin) {
    EXPECT_EQ(local_url("index.html"), "vantrel://localhost/index.html");
    EXPECT_EQ(local_url("/assets/a.js"), "vantrel://localhost/assets/a.js");
    EXPECT_TRUE(is_local_address(local_url("index.html")));
}

}  // namespace
}  // namespace vantrel::shell
