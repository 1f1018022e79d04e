#pragma once
// What the program writes on its standard output, read line by line as it comes.
#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"

namespace vantrel::test {

// Reads the child's lines until every one of `prefixes` began a line; those not seen are left.
// Every line read is added to `seen`.
std::vector<std::string> wait_for_lines(ChildProcess& child, std::vector<std::string> prefixes,
                                        std::chrono::milliseconds timeout, std::string* seen = nullptr);

}  // namespace vantrel::test
