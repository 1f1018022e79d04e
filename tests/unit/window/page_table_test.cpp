// The generated page-file table holds every file of the page folder, each a Brotli stream that
// decodes to the file's exact bytes; the store decodes on every get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "manifest/packaged_page.h"
#include "shell/asset_store.h"

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that the comparison with the decoded bytes is exact; a file that fails
// to open gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Checks both directions: each file on disk must decode from the table, and the final set
// comparison rejects table entries that have no file.
TEST(PageTable, EveryPageFileRoundTripsByteForByte) {
    const AssetStore store(manifest::packaged_page_files(), {});
    std::set<std::string> expected_keys;
    for (const auto& entry : fs::recursive_directory_iterator(VANTREL_PAGE_DIR)) {
        const fs::path relative = entry.path().lexically_relative(VANTREL_PAGE_DIR);
        // Skips folders and names starting with a dot. Only the last path component is looked at,
        // so an ordinary file inside a dot folder is still expected.
        if (!entry.is_regular_file() || relative.filename().string().starts_with(".")) continue;
        // generic_string uses forward slashes on every platform, so assets/a.js below the page
        // folder becomes "/assets/a.js".
        const std::string key = "/" + relative.generic_string();
        expected_keys.insert(key);
        auto decoded = store.get(key);
        ASSERT_TRUE(decoded.has_value()) << key;
        EXPECT_TRUE(*decoded == read_file(entry.path())) << key << " does not decode to the file";
    }

    std::set<std::string> keys;
    // The empty string sorts before every non-empty key, so the first entry passes. The strict
    // comparison in the loop also rejects duplicate keys.
    std::string previous;
    for (const PageFile& file : store.entries()) {
        EXPECT_LT(previous, file.key) << "entries out of key order";
        previous = std::string(file.key);
        keys.insert(std::string(file.key));
        auto decoded = store.get(file.key);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_LT(file.compressed.size(), decoded->size()) << file.key << " is stored uncompressed";
    }
    EXPECT_EQ(keys, expected_keys);
    EXPECT_TRUE(keys.count("/index.html"));
    EXPECT_TRUE(keys.count("/assets/index-D0OIjvZZ.js"));
    EXPECT_TRUE(keys.count("/assets/index-YXDa5DTo.css"));
}

// The store itself does no tidying: "/" and "index.html" find nothing here, although a page
// request for either gets the document.
TEST(PageTable, LookupIsByExactKey) {
    const AssetStore store(manifest::packaged_page_files(), {});
    for (const char* key : {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "", "/"}) {
        EXPECT_FALSE(store.get(key).has_value()) << key;
    }
}

TEST(BrotliDecode, RefusesDamagedStreams) {
    // If the key is absent this yields a default entry with no bytes, which the assertion below
    // reports before any decoding.
    const PageFile index = [] {
        for (const PageFile& f : manifest::packaged_page_files().files)
            if (f.key == "/index.html") return f;
        return PageFile{};
    }();
    ASSERT_FALSE(index.compressed.empty());
    const auto whole = index.compressed;
    EXPECT_TRUE(brotli_decode(whole).has_value());
    // Half a stream may decode to some output, but without the stream's end it must count as a
    // failure.
    EXPECT_FALSE(brotli_decode(whole.first(whole.size() / 2)).has_value()) << "truncated";
    std::vector<std::uint8_t> trailing(whole.begin(), whole.end());
    // The stream before this byte is complete, so the decoder has to notice that input is left
    // over.
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decode(trailing).has_value()) << "bytes after the end";
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(brotli_decode(garbage).has_value());
}

}  // namespace
}  // namespace vantrel::shell
