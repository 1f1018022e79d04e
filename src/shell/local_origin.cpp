#include "shell/local_origin.h"

namespace vantrel::shell {

std::string local_url(std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    return std::string(local_origin) + "/" + std::string(relative);
}

bool is_local_address(std::string_view uri) {
    if (!uri.starts_with(local_origin)) return false;
    const std::string_view rest = uri.substr(local_origin.size());
    // The authority must end right after the host: a path, a query, a fragment, or nothing.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vantrel::shell
