#pragma once
// Just enough of a WebDriver client to drive the real program's web view through WebKit's
// driver: start the driver, open a session that launches the program, run scripts in the page.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace vantrel::test {

using Json = nlohmann::json;

// One HTTP/1.1 exchange with a server on 127.0.0.1; nullopt when it could not be had.
struct HttpReply {
    int status = 0;
    std::string body;
};
std::optional<HttpReply> http_request(int port, const std::string& method, const std::string& path,
                                      const std::string& body, std::chrono::milliseconds timeout);

class WebDriverSession {
public:
    // Starts the driver with `environment` (which the program it launches inherits) and a
    // session that runs `program`. nullopt when either fails; `error` says why.
    static std::optional<WebDriverSession> start(const std::string& program, const std::vector<std::string>& environment,
                                                 std::string* error);

    WebDriverSession(WebDriverSession&& other) noexcept
        : driver_(std::move(other.driver_)), port_(other.port_), session_(std::exchange(other.session_, {})) {}
    WebDriverSession& operator=(WebDriverSession&&) = delete;
    ~WebDriverSession();

    // Runs `script` as an async script: its last argument is the callback that finishes it.
    // The callback's value, or nullopt with `error` set when the driver reported a failure.
    std::optional<Json> execute_async(const std::string& script, std::string* error = nullptr);

    // Any command of the session: `method` on /session/<id>`path` with `body`. The answer's
    // value, or nullopt with `error` set when the driver reported a failure.
    std::optional<Json> command(const std::string& method, const std::string& path, const Json& body,
                                std::string* error = nullptr);

    // The driver's output, which carries the program's standard output and error.
    ChildProcess& driver() { return *driver_; }
    const std::string& session_id() const { return session_; }

private:
    WebDriverSession(ChildProcess driver, int port, std::string session)
        : driver_(std::move(driver)), port_(port), session_(std::move(session)) {}

    std::optional<ChildProcess> driver_;
    int port_ = 0;
    std::string session_;
};

}  // namespace vantrel::test
