#include "shell/command_call.h"

namespace vantrel::shell {

std::string answer_json_text(const CommandAnswer& answer) {
    return answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_error_message(const CommandAnswer& answer) {
    if (answer.value.is_string()) return answer.value.get_ref<const std::string&>();
    return answer_json_text(answer);
}

AnswerSlot::AnswerSlot(AnswerCallback deliver) : deliver_(std::move(deliver)) {}

bool AnswerSlot::deliver(CommandAnswer answer) {
    // exchange returns the previous value, so only one of several concurrent callers sees false
    // and touches deliver_. answered() can already be true while the callback is still running.
    if (answered_.exchange(true, std::memory_order_acq_rel)) return false;
    // Only the one winner gets here; release what the callback holds as soon as it has run.
    AnswerCallback deliver = std::move(deliver_);
    deliver_ = nullptr;
    if (deliver) deliver(std::move(answer));
    return true;
}

bool Responder::resolve(Json value) {
    return answer(CommandAnswer{true, std::move(value), {}});
}

bool Responder::resolve(Json value, std::vector<PageEvent> events) {
    return answer(CommandAnswer{true, std::move(value), std::move(events)});
}

bool Responder::reject(Json error) {
    return answer(CommandAnswer{false, std::move(error), {}});
}

bool Responder::answer(CommandAnswer answer) {
    // Emptying slot_ first makes a second resolve or reject return false.
    std::shared_ptr<AnswerSlot> slot = std::move(slot_);
    slot_.reset();
    return slot && slot->deliver(std::move(answer));
}

}  // namespace vantrel::shell
