// The application context as the start-up hands it to the shell.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <vector>

#include "manifest/build_context.h"
#include "manifest/packaged_page.h"
#include "shell/access_table.h"

namespace vantrel {
namespace {

// Decodes a PNG file into tightly packed RGBA bytes, four per pixel. Any failure returns an empty
// vector and leaves width and height as the caller set them, because both are written only after
// the pixels have been read.
std::vector<std::uint8_t> decode_png_rgba(const char* path, std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    // libpng's simplified API refuses an image whose version field is not set, so this comes
    // before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return {};
    // Chosen after the header is read, since that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which computes the buffer size from it: 32 x 32 pixels x 4 bytes = 4096.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // No background is needed because the alpha channel is kept, and a row stride of 0 means rows
    // follow each other without padding.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

TEST(BuildContext, CarriesIdentityWindowBundleAndPackage) {
    const shell::Context context = manifest::build_context(manifest::packaged_page_files());
    const shell::AppConfig& config = context.config;
    EXPECT_EQ(config.identifier, "com.quorbin.vantrel");
    EXPECT_EQ(config.product_name, "Vantrel");
    EXPECT_EQ(config.version, "1.0.0");

    ASSERT_EQ(config.windows.size(), 1u);
    const shell::WindowConfig& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Vantrel");
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 700);
    EXPECT_EQ(window.min_width, 1200);
    EXPECT_EQ(window.min_height, 500);
    EXPECT_FALSE(window.x.has_value());
    EXPECT_FALSE(window.y.has_value());
    EXPECT_FALSE(window.center);
    EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_TRUE(window.decorations && window.visible && window.focus);
    EXPECT_FALSE(window.fullscreen || window.maximized || window.always_on_top || window.skip_taskbar);
    EXPECT_FALSE(window.devtools.has_value());

    EXPECT_TRUE(config.bundle.active);
    EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
    EXPECT_EQ(config.bundle.installer_kind, "nsis");
    EXPECT_FALSE(config.security.content_security_policy.has_value());

    EXPECT_EQ(context.package.name, "Vantrel");
    EXPECT_EQ(context.package.version, (shell::SemanticVersion{1, 0, 0, "", ""}));

    ASSERT_NE(context.assets, nullptr);
    EXPECT_TRUE(context.assets->get("/index.html").has_value());
}

// The expected pixels come from libpng reading the icon file, so the embedded icon is compared
// with an independent decoding.
TEST(BuildContext, DefaultWindowIconIsTheDecoded32PixelIcon) {
    const shell::Context context = manifest::build_context(manifest::packaged_page_files());
    std::uint32_t width = 0, height = 0;
    const std::vector<std::uint8_t> expected = decode_png_rgba(VANTREL_ICON_PNG, width, height);
    // Also catches a failed decode, whose result is empty and would make the comparison below pass
    // without comparing anything.
    ASSERT_EQ(expected.size(), 4096u);
    EXPECT_EQ(context.default_window_icon.width, 32u);
    EXPECT_EQ(context.default_window_icon.height, 32u);
    // Has to stop the test on a mismatch: std::equal with three iterators reads as many bytes from
    // the icon as `expected` holds.
    ASSERT_EQ(context.default_window_icon.rgba.size(), 4096u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), context.default_window_icon.rgba.begin()));
    // Straight alpha, rows top to bottom: the rounded corner is clear, the tile's middle opaque.
    EXPECT_EQ(context.default_window_icon.rgba[3], 0);
    // Row 16, column 16 is pixel 16 * 32 + 16 = 528, so its alpha byte is at 528 * 4 + 3 = 2115.
    EXPECT_EQ(context.default_window_icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(BuildContext, AccessGrantsTheCoreDefaultsToMainOnly) {
    const shell::Context context = manifest::build_context(manifest::packaged_page_files());
    const shell::AccessTable& table = context.access.table;
    // Pins the exact number of allowed entries, so a change to the granted defaults shows up here
    // and has to be made on purpose.
    EXPECT_EQ(table.allowed.size(), 92u);
    EXPECT_TRUE(table.denied.empty());
    const auto local = shell::CallOrigin::LocalPage;
    // The same command is admitted for "main" and for no other label tried, while set_title, which
    // changes the window, has no entry even for "main".
    EXPECT_FALSE(shell::admitting_entries(table, "plugin:window|title", "main", local).empty());
    EXPECT_TRUE(shell::admitting_entries(table, "plugin:window|title", "other", local).empty());
    EXPECT_TRUE(shell::admitting_entries(table, "plugin:window|set_title", "main", local).empty());
}

TEST(SemanticVersion, ParsesReleaseAndPreReleaseTextsAndRefusesTheRest) {
    const auto v = shell::parse_semantic_version("1.0.0");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value(), (shell::SemanticVersion{1, 0, 0, "", ""}));
    const auto full = shell::parse_semantic_version("2.10.3-rc.1+build.5");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value(), (shell::SemanticVersion{2, 10, 3, "rc.1", "build.5"}));
    EXPECT_EQ(shell::to_string(full.value()), "2.10.3-rc.1+build.5");

    // Besides missing parts, the list covers leading zeros ("01.0.0", and the numeric identifier
    // in "1.0.0-01"), an empty identifier ("a..b"), characters outside the grammar, and 2^64, one
    // more than a 64-bit unsigned number can hold.
    for (const char* bad : {"", "1", "1.0", "1.0.", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.0.0-a..b",
                            "1.0.0 ", "v1.0.0", "1.0.0-ü", "18446744073709551616.0.0"}) {
        const auto r = shell::parse_semantic_version(bad);
        // The quotes make the empty text and the trailing space visible in a failure message.
        EXPECT_FALSE(r.ok()) << '"' << bad << '"';
        if (!r.ok()) {
            EXPECT_FALSE(r.error().empty());
        }
    }
}

}  // namespace
}  // namespace vantrel
