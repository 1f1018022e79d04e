#pragma once
#include <string>
#include <string_view>

namespace vantrel::engine {

// The expansion settings. Stored as they come: unknown texts select the default styles.
struct Settings {
    std::string date_format = "numeric";  // "nominal" selects the long Portuguese date
    std::string time_format = "24h";      // "12h" selects the 12-hour clock

    bool operator==(const Settings&) const = default;
};

// Text between double quotes with control characters, non-printing characters and combining
// marks escaped, so a console line always stays one line.
std::string debug_quote(std::string_view text);

// Settings { date_format: "numeric", time_format: "24h" }
std::string debug_form(const Settings& settings);

}  // namespace vantrel::engine
