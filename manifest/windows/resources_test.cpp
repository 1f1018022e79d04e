// Compiles the executable's resources with the mingw-w64 resource compiler (at build time) and
// reads the binary result back: version block, icon group order and the application manifest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The numbers Windows predefines for resource types, and the language id of US English (0x0409).
constexpr std::uint16_t kIcon = 3;
constexpr std::uint16_t kVersion = 16;
constexpr std::uint16_t kGroupIcon = 14;
constexpr std::uint16_t kManifest = 24;
constexpr std::uint16_t kEnglishUs = 1033;

// A file that cannot be opened gives an empty string, which SetUp reports.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads integers at byte offsets. It holds a reference, so the string must outlive it. Reading
// past the end throws through at(), which fails the test instead of returning garbage.
struct Bytes {
    const std::string& data;
    // Little-endian: the bytes 34 12 give 0x1234. The unsigned char casts stop a byte of 0x80 or
    // more from being sign-extended over the other half.
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(data.at(at)) |
                                          static_cast<unsigned char>(data.at(at + 1)) << 8);
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    // PNG stores its numbers big-endian: 00 00 01 00 is 256.
    std::uint32_t u32_be(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data.at(at + i));
        return v;
    }
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

struct Resource {
    std::uint16_t language = 0;
    std::string data;
};

// Numbered resources only, keyed by (type, number).
using Resources = std::map<std::pair<std::uint16_t, std::uint16_t>, Resource>;

// A .res file: a sequence of entries, each a header (sizes, type, name, flags, language) and its
// data, both padded to four bytes. Named (string) types or names do not occur in ours.
std::optional<Resources> parse_res(const std::string& file) {
    Bytes b{file};
    Resources out;
    std::size_t at = 0;
    // Each pass handles one entry and moves on to the next; the loop ends once there is no room
    // for another pair of sizes.
    while (at + 8 <= file.size()) {
        const std::uint32_t data_size = b.u32(at);
        const std::uint32_t header_size = b.u32(at + 4);
        // 0xffff in front of a type or name says that a number follows and not a string. The fixed
        // offsets below hold only for that form, so anything else is refused.
        if (b.u16(at + 8) != 0xffff || b.u16(at + 12) != 0xffff) return std::nullopt;
        const std::uint16_t type = b.u16(at + 10);
        const std::uint16_t name = b.u16(at + 14);
        // After the name come four bytes of data version and two of memory flags, which puts the
        // language at offset 22.
        const std::uint16_t language = b.u16(at + 16 + 6);
        const std::size_t data_at = at + header_size;
        if (data_at + data_size > file.size()) return std::nullopt;
        // A 32-bit .res file opens with an empty entry of type 0, which is a marker and not a
        // resource.
        if (type != 0) out[{type, name}] = Resource{language, file.substr(data_at, data_size)};
        // The stored size leaves out the padding: 5 bytes of data at offset 32 end at 37, and the
        // next entry starts at 40.
        at = align4(data_at + data_size);
    }
    return out;
}

// One node of a version block: {length, value length, type, key (UTF-16), value, children}.
struct VersionNode {
    std::string key;
    std::string value;  // raw bytes
    // Set when the type field is 1. It also decides the unit of the value length, as
    // parse_version_node shows.
    bool text = false;
    std::vector<VersionNode> children;
};

// Keeps the low byte of each UTF-16 unit, which is enough for ASCII text. Stops at the terminator
// or at the end, whichever comes first.
std::string narrow(const std::string& utf16) {
    std::string out;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        if (utf16[i] == 0 && utf16[i + 1] == 0) break;
        out += utf16[i];
    }
    return out;
}

// Parses the node at an offset and, by recursion, its children. It takes the whole block and not a
// slice, because padding is counted from the start of the block.
VersionNode parse_version_node(const std::string& data, std::size_t at) {
    Bytes b{data};
    const std::size_t length = b.u16(at);
    const std::size_t value_length = b.u16(at + 2);
    VersionNode node;
    node.text = b.u16(at + 4) == 1;
    std::size_t p = at + 6;
    while (b.u16(p) != 0) {
        node.key += static_cast<char>(data[p]);
        p += 2;
    }
    // Skips the key's two-byte terminator, then the padding. For the root, the 15 characters of
    // VS_VERSION_INFO fill bytes 6 to 35, the terminator ends at 38 and the value starts at 40;
    // its 52 bytes put the first child at 92.
    p = align4(p + 2);
    // The length of a text value counts 16-bit units; that of a binary value counts bytes.
    const std::size_t value_bytes = node.text ? value_length * 2 : value_length;
    node.value = data.substr(p, value_bytes);
    p = align4(p + value_bytes);
    // The node's length covers its children, so they fill the space from the end of the value up
    // to that point.
    while (p < at + length) {
        node.children.push_back(parse_version_node(data, p));
        // A child's own length does not include the padding after it, hence the alignment before
        // the next one.
        p = align4(p + b.u16(p));
    }
    return node;
}

// Reads and parses the resources afresh for each test. A failed assertion in SetUp keeps the test
// body from running on missing data.
class WindowsResources : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = read_file(VANTREL_RESOURCES_PATH);
        ASSERT_FALSE(file_.empty()) << "no compiled resources at " << VANTREL_RESOURCES_PATH;
        auto parsed = parse_res(file_);
        ASSERT_TRUE(parsed.has_value()) << "malformed .res file";
        resources_ = std::move(*parsed);
    }
    // Returns null when there is no such resource. The pointer leads into resources_, so it is
    // good for the length of the test.
    const Resource* find(std::uint16_t type, std::uint16_t name) const {
        auto it = resources_.find({type, name});
        return it == resources_.end() ? nullptr : &it->second;
    }

    std::string file_;
    Resources resources_;
};

TEST_F(WindowsResources, EveryResourceIsInUsEnglishAndNothingElseIsThere) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ids;
    for (const auto& [id, resource] : resources_) {
        ids.push_back(id);
        EXPECT_EQ(resource.language, kEnglishUs) << "type " << id.first << " name " << id.second;
    }
    // The map iterates by type and then by number, so this list must be in that order: 3, 14, 16,
    // 24. A missing or an additional resource makes the comparison fail.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {kIcon, 1}, {kIcon, 2}, {kIcon, 3}, {kIcon, 4}, {kIcon, 5}, {kIcon, 6},
        {kGroupIcon, 32512}, {kVersion, 1}, {kManifest, 1}};
    EXPECT_EQ(ids, expected);
}

TEST_F(WindowsResources, IconGroupListsSixPngImagesInOrder) {
    const Resource* group = find(kGroupIcon, 32512);
    ASSERT_NE(group, nullptr);
    Bytes g{group->data};
    ASSERT_EQ(g.u16(0), 0);  // reserved
    ASSERT_EQ(g.u16(2), 1);  // icons, not cursors
    ASSERT_EQ(g.u16(4), 6);
    const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        // A 6-byte header is followed by entries of 14 bytes. The third image has its entry at 6 +
        // 2 * 14 = 34, and its id 12 bytes further on, at 46.
        const std::size_t at = 6 + i * 14;
        const unsigned listed = static_cast<unsigned char>(group->data.at(at));
        EXPECT_EQ(listed == 0 ? 256u : listed, sizes[i]);  // 0 stands for 256
        EXPECT_EQ(g.u16(at + 4), 1);                      // planes
        EXPECT_EQ(g.u16(at + 6), 32);                     // bits per pixel
        const std::uint16_t id = g.u16(at + 12);
        EXPECT_EQ(id, i + 1);

        const Resource* icon = find(kIcon, id);
        ASSERT_NE(icon, nullptr);
        // The group repeats the size of each image, and it has to agree with the icon resource it
        // points to.
        EXPECT_EQ(g.u32(at + 8), icon->data.size());
        Bytes png{icon->data};
        // A PNG signature takes 8 bytes and the IHDR chunk 25, so all the reads below stay within
        // these 33.
        ASSERT_GE(icon->data.size(), 33u);
        EXPECT_EQ(icon->data.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(icon->data.substr(12, 4), "IHDR");
        // Width, then height. The image's own size must match the one the group lists.
        EXPECT_EQ(png.u32_be(16), sizes[i]);
        EXPECT_EQ(png.u32_be(20), sizes[i]);
        EXPECT_EQ(static_cast<unsigned char>(icon->data[24]), 8u);  // bits per channel
        EXPECT_EQ(static_cast<unsigned char>(icon->data[25]), 6u);  // RGBA
    }
}

TEST_F(WindowsResources, VersionBlockNamesProductMakerAndVersions) {
    const Resource* version = find(kVersion, 1);
    ASSERT_NE(version, nullptr);
    const VersionNode root = parse_version_node(version->data, 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");

    // The fixed part of a version block is 13 fields of 32 bits.
    ASSERT_EQ(root.value.size(), 52u);
    Bytes fixed{root.value};
    EXPECT_EQ(fixed.u32(0), 0xfeef04bdu);
    // Each field packs two version parts, the higher one in the upper half: 0x00010000 is 1 and 0.
    EXPECT_EQ(fixed.u32(8), 0x00010000u);   // file version 1.0
    EXPECT_EQ(fixed.u32(12), 0u);           //              .0.0
    EXPECT_EQ(fixed.u32(16), 0x00010000u);  // product version
    EXPECT_EQ(fixed.u32(20), 0u);
    EXPECT_EQ(fixed.u32(24), 0x3fu);     // flags mask
    EXPECT_EQ(fixed.u32(28), 0u);        // flags
    EXPECT_EQ(fixed.u32(32), 0x40004u);  // 32-bit Windows on NT
    EXPECT_EQ(fixed.u32(36), 1u);        // application
    EXPECT_EQ(fixed.u32(40), 0u);        // subtype
    EXPECT_EQ(fixed.u32(44), 0u);        // no date
    EXPECT_EQ(fixed.u32(48), 0u);

    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& strings = root.children[0];
    EXPECT_EQ(strings.key, "StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const VersionNode& table = strings.children[0];
    // Language and code page as hexadecimal text: 0000 and 04b0, which is 1200, UTF-16. The
    // Translation value checked at the end carries the same pair as numbers, and Windows uses that
    // pair to find this table.
    EXPECT_EQ(table.key, "000004b0");
    std::vector<std::pair<std::string, std::string>> values;
    // Children are kept in file order, so the comparison checks the order of the entries as well
    // as their texts. narrow drops the terminator that may end a value.
    for (const VersionNode& entry : table.children) values.emplace_back(entry.key, narrow(entry.value));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CompanyName", "quorbin"},   {"FileDescription", "Vantrel"}, {"FileVersion", "1.0.0"},
        {"ProductName", "Vantrel"},   {"ProductVersion", "1.0.0"}};
    EXPECT_EQ(values, expected);

    const VersionNode& vars = root.children[1];
    EXPECT_EQ(vars.key, "VarFileInfo");
    ASSERT_EQ(vars.children.size(), 1u);
    EXPECT_EQ(vars.children[0].key, "Translation");
    ASSERT_EQ(vars.children[0].value.size(), 4u);
    Bytes translation{vars.children[0].value};
    // The language comes first, then the code page, each as a 16-bit number.
    EXPECT_EQ(translation.u16(0), 0x0000);
    EXPECT_EQ(translation.u16(2), 0x04b0);
}

TEST_F(WindowsResources, ManifestAsksForCommonControlsSixOnly) {
    const Resource* manifest = find(kManifest, 1);
    ASSERT_NE(manifest, nullptr);
    const std::string& xml = manifest->data;
    // Searches the text without parsing it as XML, so the quotes and spacing must match exactly. A
    // search alone does not show which element an attribute belongs to; the counts below allow
    // just one assemblyIdentity.
    for (const char* attribute :
         {R"(type="win32")", R"(name="Microsoft.Windows.Common-Controls")", R"(version="6.0.0.0")",
          R"(processorArchitecture="*")", R"(publicKeyToken="6595b64144ccf1df")", R"(language="*")"}) {
        EXPECT_NE(xml.find(attribute), std::string::npos) << attribute;
    }
    // Counts occurrences of an opening tag. A closing tag has a slash after the bracket, so it is
    // not counted.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<dependency>"), 1u);
    EXPECT_EQ(count("<assemblyIdentity"), 1u);
    // With these left out, Windows applies its defaults for privileges, display scaling and
    // version compatibility.
    for (const char* absent : {"requestedExecutionLevel", "dpiAware", "supportedOS"}) {
        EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
    }
}

}  // namespace
