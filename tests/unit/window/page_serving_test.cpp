// How a request on the local origin is answered: keys, the three fall-backs, content types.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manifest/packaged_page.h"
#include "shell/page_request.h"

namespace vantrel::shell {
namespace {

// Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be opened
// reads as an empty string, so callers have to check for that where it matters.
std::string read_page_file(const std::string& relative) {
    std::ifstream in(std::string(VANTREL_PAGE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A small table of its own, so each fall-back can be shown on keys the real page lacks.
class FixtureTable {
public:
    // Takes the files by value and sorts its own copy by key, so a test may list them in any order
    // while the table stays in key order, as the packaged one is.
    explicit FixtureTable(std::vector<std::pair<std::string, std::string>> files) {
        std::sort(files.begin(), files.end());
        for (auto& [key, body] : files) {
            // Room for the worst case that Brotli states for this input size, plus 16 spare bytes.
            std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(body.size()) + 16);
            // Goes in as the buffer's capacity and comes back as the number of bytes written,
            // which the resize below cuts the buffer to.
            std::size_t size = out.size();
            BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, body.size(),
                                  reinterpret_cast<const std::uint8_t*>(body.data()), &size, out.data());
            out.resize(size);
            keys_.push_back(key);
            streams_.push_back(std::move(out));
        }
        // A second loop on purpose: the entries refer to the strings and streams held here, and
        // growing keys_ while they were being made could move short strings away from under them.
        for (std::size_t i = 0; i < keys_.size(); ++i) files_.push_back(PageFile{keys_[i], streams_[i]});
    }
    // The store's entries lead back to bytes this fixture owns, so the fixture has to outlive the
    // store.
    AssetStore store() const { return AssetStore(PageFileTable{files_}, {}); }

private:
    std::vector<std::string> keys_;
    std::vector<std::vector<std::uint8_t>> streams_;
    std::vector<PageFile> files_;
};

// Splitting on "/" and dropping empty and "." parts explains most rows: "/assets/" loses its empty
// last part and becomes "/assets". That is also why a folder address with a final slash can still
// reach the folder's document. ".." is kept as an ordinary part.
TEST(RequestKey, TurnsRequestPathsIntoTableKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/index-D0OIjvZZ.js", "/assets/index-D0OIjvZZ.js"},
        {"//assets//a.js", "/assets/a.js"},  // only one leading "/" is dropped; empty parts go
        {"/./assets/./a.js", "/assets/a.js"},
        {"/assets/", "/assets"},
        {"/a%20b.txt", "/a b.txt"},
        {"/%zz", "/%zz"},  // not an escape: kept
        {"/../index.html", "/../index.html"},  // no climbing: such a key is simply absent
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(request_key(path), key) << "path " << path;
}

// The content type follows the file that was found, not the path asked for: the missing
// "/assets/missing.js" is answered with the page document as text/html.
TEST(ServePageRequest, PackagedPageAnswersByKeyAndFallsBackToTheDocument) {
    const AssetStore store(manifest::packaged_page_files(), {});
    const std::string document = read_page_file("index.html");
    // An unreadable page folder would otherwise surface as confusing mismatches in the cases
    // below.
    ASSERT_FALSE(document.empty());

    struct Case {
        const char* path;
        std::string body;
        const char* content_type;
    };
    const Case cases[] = {
        {"/", document, "text/html"},
        {"index.html", document, "text/html"},
        {"/assets/index-D0OIjvZZ.js", read_page_file("assets/index-D0OIjvZZ.js"), "text/javascript"},
        {"/assets/index-YXDa5DTo.css", read_page_file("assets/index-YXDa5DTo.css"), "text/css"},
        {"/vantrel.svg", read_page_file("vantrel.svg"), "image/svg+xml"},  // no page file refers to it
        {"/favicon.ico", document, "text/html"},
        {"/assets/missing.js", document, "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Called with the path as requested; turning it into a key is left to serve_page_request.
        auto response = serve_page_request(store, c.path);
        ASSERT_TRUE(response.has_value());
        // The sizes are compared first because a mismatch prints two short numbers, while the body
        // check below is a plain truth test that keeps whole files out of the output.
        EXPECT_EQ(response->body.size(), c.body.size());
        EXPECT_TRUE(response->body == c.body);
        EXPECT_EQ(response->content_type, c.content_type);
    }
}

// For "/nothing" the keys tried are "/nothing", "/nothing.html", "/nothing/index.html" and finally
// "/index.html". "/docs" must reach the folder's document and not "/docs.txt", since only those
// suffixes are tried.
TEST(ServePageRequest, TriesHtmlSuffixThenFolderDocumentThenThePage) {
    const FixtureTable table({{"/index.html", "page"},
                              {"/about.html", "about"},
                              {"/docs/index.html", "docs"},
                              {"/docs.txt", "text"}});
    const AssetStore store = table.store();
    const std::pair<const char*, const char*> cases[] = {
        {"/about", "about"},      // key + ".html"
        {"/docs", "docs"},        // key + "/index.html"
        {"/docs/", "docs"},
        {"/docs.txt", "text"},    // the exact key wins
        {"/nothing", "page"},     // last the page document
        {"/DOCS.TXT", "page"},    // keys are exact, case included
    };
    for (const auto& [path, body] : cases) {
        auto response = serve_page_request(store, path);
        ASSERT_TRUE(response.has_value()) << path;
        EXPECT_EQ(response->body, body) << path;
    }
}

// The page document is the last resort, so without it there is no answer at all, even though the
// table is not empty.
TEST(ServePageRequest, NothingWhenEvenThePageDocumentIsMissing) {
    const FixtureTable table({{std::string("/other.html"), std::string("x")}});
    EXPECT_FALSE(serve_page_request(table.store(), "/").has_value());
}

// The extension is matched without regard to case (".JS"), unlike the table keys, and an unknown
// or absent one gives the general binary type.
TEST(ContentType, FollowsTheFileNameExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},   {"/a/b.JS", "text/javascript"}, {"/s.css", "text/css"},
        {"/logo.svg", "image/svg+xml"}, {"/i.png", "image/png"},        {"/d.json", "application/json"},
        {"/f.woff2", "font/woff2"},     {"/noext", "application/octet-stream"},
        {"/js", "application/octet-stream"},  // a name, not an extension
    };
    for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace vantrel::shell
