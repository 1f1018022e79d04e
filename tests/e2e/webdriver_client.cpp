/*
 * Drives WebKitWebDriver, run as a child process, with a small HTTP client over loopback. Starting
 * a session picks a port, spawns the driver and repeats the new-session request until something
 * answers; the id in the answer then goes into the path of each later command, and the destructor
 * uses it to delete the session. Every request has its own connection and asks for it to be
 * closed, so the end of the stream marks the end of a reply.
 */
#include "webdriver_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace vantrel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor on every way out of a function; -1 means there is none. A copy would close
// the same descriptor twice, so keep it as a plain local.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// A port that was free a moment ago; the driver binds it next.
int free_port() {
    Socket s{socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the system choose one; getsockname then tells which.
    // A result of 0 means that the bind failed.
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t size = sizeof address;
    getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

// Joins the data of a chunked body. In "4\r\nWiki\r\n0\r\n\r\n" the size line ends at 1, the data
// starts at 3, and the next size line is at 1 + 2 + 4 + 2 = 9, where the zero ends the loop. Sizes
// are hexadecimal, so "1a" means 26 bytes.
std::string dechunk(const std::string& body) {
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t line_end = body.find("\r\n", at);
        if (line_end == std::string::npos) break;
        const std::size_t size = std::stoul(body.substr(at, line_end - at), nullptr, 16);
        if (size == 0) break;
        out += body.substr(line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
    return out;
}

}  // namespace

std::optional<HttpReply> http_request(int port, const std::string& method, const std::string& path,
                                      const std::string& body, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    Socket s{socket(AF_INET, SOCK_STREAM, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // While the driver is not yet listening, the connection is refused; the empty result is what
    // makes `start` try again.
    if (connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;

    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // A send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error result instead of a signal that would end the test process.
        const ssize_t n = send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return std::nullopt;
        sent += static_cast<std::size_t>(n);
    }

    std::string response;
    char buffer[4096];
    while (true) {
        // Worked out anew for each read, so a reply that trickles in cannot outlast the timeout as
        // a whole.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{s.fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        const ssize_t n = recv(s.fd, buffer, sizeof buffer, 0);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        response.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t head_end = response.find("\r\n\r\n");
    // A status line needs at least the 12 characters of "HTTP/1.1 200"; the code is the three
    // digits from offset 9.
    if (head_end == std::string::npos || response.size() < 12) return std::nullopt;
    HttpReply reply;
    reply.status = std::atoi(response.substr(9, 3).c_str());
    const std::string head = response.substr(0, head_end);
    reply.body = response.substr(head_end + 4);
    if (head.find("chunked") != std::string::npos) reply.body = dechunk(reply.body);
    return reply;
}

std::optional<WebDriverSession> WebDriverSession::start(const std::string& program,
                                                        const std::vector<std::string>& environment,
                                                        std::string* error) {
    const int port = free_port();
    ChildOptions options;
    options.environment = environment;
    options.pipe_stdout = true;
    auto driver = ChildProcess::spawn({"WebKitWebDriver", "--port=" + std::to_string(port)}, options);
    if (!driver) {
        if (error) *error = "WebKitWebDriver did not start";
        return std::nullopt;
    }
    const Json capabilities = {
        {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", program}, {"args", Json::array()}}}}}}}};
    std::optional<HttpReply> reply;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Only a missing reply is retried; any HTTP status ends the loop and is judged below. The 20
    // seconds are checked after a failed attempt, so they do not cut short a request under way,
    // which has its own limit of 60.
    while (!(reply = http_request(port, "POST", "/session", capabilities.dump(), std::chrono::seconds(60)))) {
        if (Clock::now() > deadline) {
            if (error) *error = "WebKitWebDriver did not answer";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Parsing is told not to throw. Text that is not JSON gives a discarded value, which contains
    // no key, and so ends in the same error branch as a refusal.
    const Json answer = Json::parse(reply->body, nullptr, false);
    if (reply->status != 200 || !answer.contains("value") || !answer["value"].contains("sessionId")) {
        if (error) *error = "no session: " + reply->body;
        return std::nullopt;
    }
    return WebDriverSession(std::move(*driver), port, answer["value"]["sessionId"].get<std::string>());
}

WebDriverSession::~WebDriverSession() {
    if (driver_ && !session_.empty()) {
        // Sent from the destructor's body, while the driver member still exists to receive it. The
        // reply is ignored, as nothing is left to do with a failure.
        http_request(port_, "DELETE", "/session/" + session_, "", std::chrono::seconds(10));
    }
}

std::optional<Json> WebDriverSession::execute_async(const std::string& script, std::string* error) {
    // No arguments are passed, so the driver's callback is the only one the script sees.
    return command("POST", "/execute/async", {{"script", script}, {"args", Json::array()}}, error);
}

std::optional<Json> WebDriverSession::command(const std::string& method, const std::string& path, const Json& body,
                                              std::string* error) {
    auto reply = http_request(port_, method, "/session/" + session_ + path, body.dump(), std::chrono::seconds(40));
    if (!reply) {
        if (error) *error = "no answer from the driver";
        return std::nullopt;
    }
    Json answer = Json::parse(reply->body, nullptr, false);
    if (reply->status != 200 || !answer.contains("value")) {
        if (error) *error = "HTTP " + std::to_string(reply->status) + ": " + reply->body;
        return std::nullopt;
    }
    return answer["value"];
}

}  // namespace vantrel::test
