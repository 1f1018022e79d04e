#pragma once
// Read access to the packaged page files. Files stay compressed in the executable; every get
// decodes into a buffer of its own, so concurrent readers share nothing that changes.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/page_file.h"

namespace vantrel::shell {

// Content-security sources for scripts: those for every document and those for one document.
struct ScriptHashes {
    std::vector<std::string> global;
    std::vector<std::pair<std::string, std::vector<std::string>>> per_document;  // by key
};

class AssetStore {
public:
    AssetStore(PageFileTable table, ScriptHashes hashes);

    // Nothing to prepare: the table is constant data.
    void setup() const {}

    // The decoded bytes of the file with exactly this key; none when there is no such file or
    // its stream does not decode.
    std::optional<std::string> get(std::string_view key) const;

    // Every entry, key and stored (compressed) bytes, in key order.
    std::span<const PageFile> entries() const { return table_.files; }

    // The global sources followed by those of the document with this key.
    std::vector<std::string> script_hashes(std::string_view key) const;

private:
    PageFileTable table_;
    ScriptHashes hashes_;
};

// Decodes one Brotli stream; none when it is malformed or truncated.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace vantrel::shell
