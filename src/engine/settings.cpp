/*
 * Builds the one-line settings text, quoting both styles so that neither can break the line.
 */
#include "engine/settings.h"

namespace vantrel::engine {

std::string debug_form(const Settings& settings) {
    return "Settings { date_format: " + debug_quote(settings.date_format) +
           ", time_format: " + debug_quote(settings.time_format) + " }";
}

}  // namespace vantrel::engine
