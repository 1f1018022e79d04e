// Build-time tool: reads the Unicode general categories (DerivedGeneralCategory.txt) and writes
// the sorted, merged code point ranges that debug quoting shows as \u{...}: control and format
// characters, surrogates, private use, unassigned code points, line and paragraph separators,
// spaces other than U+0020, and combining marks.
//
//   escape_table_generator DerivedGeneralCategory.txt escaped_code_points.inc
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

const std::set<std::string> escaped_categories = {
    "Cc", "Cf", "Cs", "Co", "Cn",  // controls, format, surrogates, private use, unassigned
    "Zl", "Zp", "Zs",              // separators (the plain space is taken out below)
    "Mn", "Mc", "Me",              // combining marks
};

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool parse_line(const std::string& raw, Range& range, std::string& category) {
    const std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) return false;
    const auto semicolon = line.find(';');
    if (semicolon == std::string::npos) return false;
    const std::string points = trim(line.substr(0, semicolon));
    category = trim(line.substr(semicolon + 1));
    const auto dots = points.find("..");
    range.first = static_cast<std::uint32_t>(std::stoul(points.substr(0, dots), nullptr, 16));
    range.last = dots == std::string::npos ? range.first
                                           : static_cast<std::uint32_t>(std::stoul(points.substr(dots + 2), nullptr, 16));
    return true;
}

// Removes `point` from the ranges (used for U+0020, the one space that prints as itself).
void remove_point(std::vector<Range>& ranges, std::uint32_t point) {
    std::vector<Range> kept;
    for (const Range& r : ranges) {
        if (point < r.first || point > r.last) {
            kept.push_back(r);
            continue;
        }
        if (r.first < point) kept.push_back({r.first, point - 1});
        if (point < r.last) kept.push_back({point + 1, r.last});
    }
    ranges = kept;
}

std::vector<Range> merged(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> out;
    for (const Range& r : ranges) {
        if (!out.empty() && r.first <= out.back().last + 1) {
            out.back().last = std::max(out.back().last, r.last);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " DerivedGeneralCategory.txt OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Range> ranges;
    std::size_t lines_read = 0;
    std::string raw;
    while (std::getline(input, raw)) {
        Range range{};
        std::string category;
        try {
            if (!parse_line(raw, range, category)) continue;
        } catch (const std::exception&) {
            std::cerr << "unreadable line: " << raw << "\n";
            return 1;
        }
        ++lines_read;
        if (escaped_categories.count(category) != 0) ranges.push_back(range);
    }
    if (lines_read == 0 || ranges.empty()) {
        std::cerr << argv[1] << " holds no general categories\n";
        return 1;
    }
    remove_point(ranges, 0x20);
    ranges = merged(ranges);

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " at build time; do not edit.\n";
    out << "// {first, last} code point ranges, sorted and disjoint.\n";
    for (const Range& r : ranges) {
        char line[48];
        std::snprintf(line, sizeof line, "{0x%04X, 0x%04X},\n", r.first, r.last);
        out << line;
    }
    std::ofstream output(argv[2], std::ios::trunc);
    output << out.str();
    if (!output) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
