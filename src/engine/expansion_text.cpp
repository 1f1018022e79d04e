#include "engine/expansion_text.h"

#include <algorithm>

#include "platform/clock.h"

namespace vantrel::engine {

namespace {

// The closing braces keep the date token from matching inside the longer date-only one.
constexpr std::string_view date_only_token = "{{date_only}}";
constexpr std::string_view time_only_token = "{{time_only}}";
constexpr std::string_view date_token = "{{date}}";
constexpr std::string_view caret_token = "{{cursor}}";

constexpr const char* month_names[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                       "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// Zero-padded decimal, formatted by hand so that no locale can change the digits.
std::string padded(int value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? 0 : value);
    // Pads but never cuts: 7 at width 2 gives "07", and 123 stays "123".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string date_text(const platform::LocalTime& now, bool nominal) {
    const std::string day = padded(now.day, 2);
    const std::string year = padded(now.year, 4);
    if (!nominal) return day + "/" + padded(now.month, 2) + "/" + year;
    // Clamping keeps the index between 0 and 11 whatever month comes in; month 3 reads index 2,
    // "Março".
    const int month_index = std::clamp(now.month, 1, 12) - 1;
    return day + " de " + month_names[month_index] + " de " + year;
}

std::string time_text(const platform::LocalTime& now, bool twelve_hour) {
    const std::string minute = padded(now.minute, 2);
    if (!twelve_hour) return padded(now.hour, 2) + ":" + minute;
    // Hours 0 and 12 both show as 12, and 13 as 01; the suffix tells midnight (A.M.) from noon
    // (P.M.).
    const int hour = now.hour % 12 == 0 ? 12 : now.hour % 12;
    return padded(hour, 2) + ":" + minute + (now.hour < 12 ? " A.M." : " P.M.");
}

// Left to right, non-overlapping; inserted text is not scanned again.
std::string replace_all(std::string_view text, std::string_view token, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    // The token must not be empty: it would match at 0 and remove nothing, and the loop would not
    // end.
    for (std::size_t at; (at = text.find(token)) != std::string_view::npos;) {
        out.append(text.substr(0, at));
        out.append(replacement);
        text.remove_prefix(at + token.size());
    }
    out.append(text);
    return out;
}

}  // namespace

PreparedExpansion prepare_expansion(std::string_view expansion, const Settings& settings) {
    const bool nominal = settings.date_format == "nominal";
    const bool twelve_hour = settings.time_format == "12h";

    const std::string date = date_text(platform::local_now(), nominal);
    const std::string time = time_text(platform::local_now(), twelve_hour);
    const std::string date_and_time = date + (nominal ? ", às " : " ") + time;

    std::string filled = replace_all(expansion, date_only_token, date);
    filled = replace_all(filled, time_only_token, time);
    filled = replace_all(filled, date_token, date_and_time);

    const std::size_t caret = filled.find(caret_token);
    if (caret == std::string::npos) return PreparedExpansion{std::move(filled), 0};

    PreparedExpansion prepared;
    prepared.text = replace_all(filled, caret_token, "");
    const CaretWalk walk = walk_back_to(prepared.text, caret, caret_move_limit);
    prepared.caret_moves = walk.moves;
    prepared.caret_key = walk.key;
    prepared.caret_stays = walk.stays;
    prepared.caret_clusters = walk.clusters;
    return prepared;
}

}  // namespace vantrel::engine
