/*
 * Answers a page request from the packaged files. The raw path is first normalised to a table key,
 * then the store is asked for that key and a few variants of it in turn, and the first entry found
 * is returned with a content type chosen from its own key.
 */
#include "shell/page_request.h"

#include <array>
#include <utility>

namespace vantrel::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    // One pass, so decoded output is not decoded again: "%2541" becomes "%41" and not "A".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_extension(std::string_view key, std::string_view extension) {
    // Needs at least one character before the dot, so ".js" alone does not match. The extension
    // must be given in lower case, since only the key's letters are folded.
    if (key.size() <= extension.size() + 1) return false;
    const std::size_t start = key.size() - extension.size();
    if (key[start - 1] != '.') return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        if (ascii_lower(key[start + i]) != extension[i]) return false;
    }
    return true;
}

}  // namespace

std::string request_key(std::string_view path) {
    // Decoding comes before splitting, so an escaped slash separates components too: "a%2Fb" gives
    // "/a/b". `rest` views `decoded`, which must therefore live through the loop.
    std::string decoded = percent_decode(path);
    std::string_view rest = decoded;
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) rest = "index.html";

    std::string key;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // "a//./b" gives "/a/b". A ".." is not resolved but kept as an ordinary component.
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // A path of nothing but separators names the root, whose document is the page.
    return key.empty() ? std::string("/index.html") : key;
}

std::optional<PageResponse> serve_page_request(const AssetStore& store, std::string_view path) {
    const std::string key = request_key(path);
    // The order is the preference: "/docs" tries "/docs", "/docs.html", "/docs/index.html" and
    // last "/index.html".
    const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", "/index.html"};
    for (const std::string& candidate : candidates) {
        if (auto body = store.get(candidate)) {
            // Typed by the entry found, not the path asked for, so a missing "/app.js" answered by
            // the page document goes out as text/html.
            return PageResponse{candidate, std::move(*body), std::string(content_type_for(candidate))};
        }
    }
    return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    };
    for (const auto& [extension, type] : types) {
        if (ends_with_extension(key, extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace vantrel::shell
