#include "engine/run_queue.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace vantrel::engine {

namespace {

struct RunQueue {
    std::mutex lock;
    std::condition_variable turn_changed;
    std::uint64_t next_ticket = 0;
    std::uint64_t serving = 0;        // the oldest ticket not yet given up
    std::set<std::uint64_t> given_up;  // newer tickets already given up, out of order
};

RunQueue& run_queue() {
    static auto* value = new RunQueue();
    return *value;
}

}  // namespace

SharedRunTicket issue_run_ticket() {
    RunQueue& queue = run_queue();
    std::lock_guard lock(queue.lock);
    return std::make_shared<RunTicket>(queue.next_ticket++);
}

void wait_for_turn(const RunTicket& ticket) {
    RunQueue& queue = run_queue();
    std::unique_lock lock(queue.lock);
    queue.turn_changed.wait(lock, [&] { return queue.serving == ticket.number(); });
}

RunTicket::~RunTicket() {
    // A ticket can be given up before its turn (its run never started): it is then skipped.
    RunQueue& queue = run_queue();
    std::lock_guard lock(queue.lock);
    queue.given_up.insert(number_);
    while (!queue.given_up.empty() && *queue.given_up.begin() == queue.serving) {
        queue.given_up.erase(queue.given_up.begin());
        ++queue.serving;
    }
    queue.turn_changed.notify_all();
}

}  // namespace vantrel::engine
