#pragma once
// Every test of this folder runs on an X server of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xvfb_server.h"

namespace vantrel::test {

// Starts a private X server and points DISPLAY at it; a fatal test failure when it cannot start.
inline void start_private_display(std::optional<XvfbServer>& server, const std::vector<std::string>& extra = {}) {
    std::string error;
    server = XvfbServer::start(extra, &error);
    ASSERT_TRUE(server) << error;
    server->export_display();
}

}  // namespace vantrel::test
