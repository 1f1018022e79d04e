#pragma once
// One packaged page file as the build step generates it: the request key and the file's bytes
// as one Brotli stream.
#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::shell {

struct PageFile {
    std::string_view key;                     // "/" + the path inside the page folder
    std::span<const std::uint8_t> compressed;  // decodes to exactly the file's bytes
};

// Every packaged file, ordered by key (byte order), keys unique.
struct PageFileTable {
    std::span<const PageFile> files;
};

}  // namespace vantrel::shell
