#pragma once
// How a request on the local origin is answered from the packaged page files.
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_store.h"

namespace vantrel::shell {

struct PageResponse {
    std::string key;  // the entry served
    std::string body;
    std::string content_type;
};

// The table key for a request path: percent escapes decoded, one leading "/" dropped, an empty
// path taken as "index.html", then "/" + the non-empty components (other than ".") joined by "/".
std::string request_key(std::string_view path);

// The entry for the path's key; else the key + ".html", the key + "/index.html", and last the
// page document. None only when the table lacks even the page document.
std::optional<PageResponse> serve_page_request(const AssetStore& store, std::string_view path);

// By the file name's extension, ASCII case-insensitive; "application/octet-stream" for others.
std::string_view content_type_for(std::string_view key);

}  // namespace vantrel::shell
