#pragma once
// The value at fraction `p` (0..1) of the sorted samples, rounded to the nearest rank.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantrel::bench {

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace vantrel::bench
