#pragma once
// One command call from the page as the shell hands it to a command handler, and the one-shot
// means of answering it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::shell {

using Json = nlohmann::json;

struct AccessEntry;

// A call whose arguments came as raw bytes instead of JSON.
struct BytesBody {
    std::vector<std::uint8_t> bytes;
};

// For the page's calls: a JSON object holding the named arguments.
using CommandArguments = std::variant<Json, BytesBody>;

// An event the page's window gets (a CustomEvent named `name` with `detail`) right before the
// call's promise settles.
struct PageEvent {
    std::string name;
    Json detail;
};

// The one answer a call gets: success with a JSON value, or failure with an error value.
struct CommandAnswer {
    bool success = false;
    Json value;
    std::vector<PageEvent> events_first = {};
};

// The answer as JSON text. Text that is not valid UTF-8 (a command name can be anything) has
// its bad bytes replaced, so this never fails.
std::string answer_json_text(const CommandAnswer& answer);

// The text a page-side rejection carries: the string itself when the value is a JSON string,
// else the value's JSON text.
std::string answer_error_message(const CommandAnswer& answer);

using AnswerCallback = std::function<void(CommandAnswer)>;

// Where a call's answer goes. Shared by the router and the responder, so the router still sees
// whether the call was answered after the handler dropped the responder.
class AnswerSlot {
public:
    explicit AnswerSlot(AnswerCallback deliver);

    // Delivers `answer` unless the call was answered before; true when it was delivered.
    bool deliver(CommandAnswer answer);
    bool answered() const { return answered_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> answered_{false};
    AnswerCallback deliver_;
};

// Answers one call, at most once. Dropping it unanswered sends nothing: the router then
// answers for the handler.
class Responder {
public:
    Responder() = default;
    explicit Responder(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Each answers the call and empties the responder; false when the call had its answer
    // already (or the responder is empty), in which case nothing is sent.
    bool resolve(Json value);
    // The same, with `events` dispatched on the page's window first.
    bool resolve(Json value, std::vector<PageEvent> events);
    bool reject(Json error);

private:
    bool answer(CommandAnswer answer);
    std::shared_ptr<AnswerSlot> slot_;
};

struct CommandCall {
    std::string name;
    CommandArguments arguments;
    Responder responder;
    // The access-table entries that admitted the call; none for the page's own native commands.
    // They point into the access table, which outlives every call.
    std::vector<const AccessEntry*> access;
};

}  // namespace vantrel::shell
