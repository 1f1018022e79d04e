#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_internal.h"
#include "platform/fake/fake_platform.h"

namespace vantrel::platform::fake {

namespace {

struct EndSteps {
    std::mutex lock;
    std::vector<std::string> steps;
};

EndSteps& end_steps() {
    static auto* value = new EndSteps();
    return *value;
}

}  // namespace

std::vector<std::string> program_end_steps() {
    std::lock_guard lock(end_steps().lock);
    return end_steps().steps;
}

namespace detail {

void note_end_step(std::string step) {
    std::lock_guard lock(end_steps().lock);
    end_steps().steps.push_back(std::move(step));
}

bool program_ending() {
    std::lock_guard lock(end_steps().lock);
    return !end_steps().steps.empty();
}

void clear_end_steps() {
    std::lock_guard lock(end_steps().lock);
    end_steps().steps.clear();
}

}  // namespace detail
}  // namespace vantrel::platform::fake
