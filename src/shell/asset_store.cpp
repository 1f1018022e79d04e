#include "shell/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vantrel::shell {

AssetStore::AssetStore(PageFileTable table, ScriptHashes hashes) : table_(table), hashes_(std::move(hashes)) {}

std::optional<std::string> AssetStore::get(std::string_view key) const {
    const auto files = table_.files;
    const auto it = std::lower_bound(files.begin(), files.end(), key,
                                     [](const PageFile& file, std::string_view k) { return file.key < k; });
    if (it == files.end() || it->key != key) return std::nullopt;
    return brotli_decode(it->compressed);
}

std::vector<std::string> AssetStore::script_hashes(std::string_view key) const {
    std::vector<std::string> all = hashes_.global;
    for (const auto& [document, sources] : hashes_.per_document) {
        if (document == key) all.insert(all.end(), sources.begin(), sources.end());
    }
    return all;
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        // No output buffer of ours: the decoder keeps the output and hands it over below.
        std::size_t available_out = 0;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr, nullptr);
        while (BrotliDecoderHasMoreOutput(state)) {
            std::size_t size = 0;
            const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
            out.append(reinterpret_cast<const char*>(chunk), size);
        }
    }
    BrotliDecoderDestroyInstance(state);
    // A stream that ends before its last block (NEEDS_MORE_INPUT) or is malformed gives nothing;
    // trailing bytes after a complete stream are malformed too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

}  // namespace vantrel::shell
