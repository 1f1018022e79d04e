/*
 * Strikes off each prefix as a line begins with it, and returns the rest when time or lines run
 * out.
 */
#include "program_output.h"

namespace vantrel::test {

std::vector<std::string> wait_for_lines(ChildProcess& child, std::vector<std::string> prefixes,
                                        std::chrono::milliseconds timeout, std::string* seen) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!prefixes.empty()) {
        // Each read gets only what is left of the whole timeout, so a stream of unrelated lines
        // cannot prolong the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        auto line = child.read_line(left);
        if (!line) break;
        if (seen) *seen += *line + "\n";
        std::erase_if(prefixes, [&](const std::string& p) { return line->starts_with(p); });
    }
    return prefixes;
}

}  // namespace vantrel::test
