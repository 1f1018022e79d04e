#pragma once
// Expansion runs take turns: each match gets a ticket in match order, and its run starts only
// when every earlier ticket has been given up. The run's thread gives its ticket up when the run's
// keys are done; a restore still waiting then is taken over by the next run.
#include <cstdint>
#include <memory>

namespace vantrel::engine {

class RunTicket {
public:
    explicit RunTicket(std::uint64_t number) : number_(number) {}
    RunTicket(const RunTicket&) = delete;
    RunTicket& operator=(const RunTicket&) = delete;
    ~RunTicket();

    std::uint64_t number() const { return number_; }

private:
    std::uint64_t number_;
};

using SharedRunTicket = std::shared_ptr<RunTicket>;

// The next ticket; never waits for a run.
SharedRunTicket issue_run_ticket();

// Waits until every earlier ticket has been given up.
void wait_for_turn(const RunTicket& ticket);

}  // namespace vantrel::engine
