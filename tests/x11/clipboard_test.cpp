// The clipboard against a private X server, with xclip standing for the other programs.
#include <gtest/gtest.h>

#include <chrono>

#include "clipboard_tools.h"
#include "platform/clipboard.h"
#include "platform/x11/detail/clipboard_content.h"
#include "private_display.h"
#include "scripted_owner.h"

using namespace std::string_literals;

namespace vantrel::test {
namespace {

using platform::ClipboardError;
using platform::ClipboardItem;
using platform::ClipboardMark;
using platform::ClipboardSnapshot;

// Each test gets an X server of its own, so no test sees clipboard content left by another or by
// the user's session.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside a helper returns only from that helper; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(start_private_display(server_));
    }

    // Opens the clipboard and places content with `place` (set_text or restore).
    template <typename Content>
    static std::optional<ClipboardMark> place(
        Result<ClipboardMark, ClipboardError> (*place)(platform::OpenClipboard, Content),
        Content content) {
        auto opened = platform::clipboard_open();
        if (!opened) {
            return std::nullopt;
        }
        // This calls the function pointer parameter, which hides the method of the same name. The
        // opened clipboard is moved into it, so each placement opens a new one.
        auto placed = place(std::move(opened.value()), content);
        if (!placed) {
            return std::nullopt;
        }
        return placed.value();
    }
    static std::optional<ClipboardMark> set_text(std::string_view text) {
        return place(&platform::clipboard_set_text, text);
    }
    static std::optional<ClipboardMark> restore(const ClipboardSnapshot& snapshot) {
        // The type is spelled out because deduction would find two answers: a reference from the
        // function's signature and a plain value from `snapshot`.
        return place<const ClipboardSnapshot&>(&platform::clipboard_restore, snapshot);
    }

    // The pointer refers into `snapshot` and is valid only as long as that is. Null means that no
    // item has this format.
    static const ClipboardItem* find_item(const ClipboardSnapshot& snapshot, std::string_view format) {
        for (const ClipboardItem& item : snapshot.items) {
            if (item.format == format) {
                return &item;
            }
        }
        return nullptr;
    }

    // Every item is exactly what `owner` gives for the item's own target: nothing cut short,
    // nothing filed under another target.
    static void expect_only_what_is_offered(const ClipboardSnapshot& snapshot, const ScriptedOwner& owner) {
        for (const ClipboardItem& item : snapshot.items) {
            const std::string* offered = owner.bytes_of(item.format);
            ASSERT_NE(offered, nullptr) << "not offered: " << item.format;
            // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not
            // megabytes of image bytes.
            EXPECT_TRUE(item.bytes == *offered) << item.format << ": " << item.bytes.size() << " bytes of "
                                                << offered->size();
        }
    }

    std::optional<XvfbServer> server_;
};

// Lets several targets offer the same bytes without a copy for each; six copies of the 24 MiB
// image below would take 144 MiB.
std::shared_ptr<const std::string> shared(std::string bytes) {
    return std::make_shared<const std::string>(std::move(bytes));
}

TEST_F(ClipboardTest, TextWeSetIsServedInEveryTextTarget) {
    const std::string text = "olá €\nsegunda linha";
    const std::optional<ClipboardMark> mark = set_text(text);
    ASSERT_TRUE(mark);
    EXPECT_TRUE(platform::clipboard_holds(*mark));

    auto own = platform::clipboard_get_text();
    ASSERT_TRUE(own);
    EXPECT_EQ(own.value(), text);

    // STRING is Latin-1: á becomes the single byte E1, while € has no Latin-1 code and is served
    // as a question mark. The other targets give the UTF-8 bytes unchanged.
    const std::pair<const char*, std::string> targets[] = {
        {"UTF8_STRING", text},
        {"text/plain;charset=utf-8", text},
        {"TEXT", text},
        {"STRING", "ol\xE1 ?\nsegunda linha"},  // Latin-1
    };
    for (const auto& [target, expected] : targets) {
        EXPECT_EQ(xclip_reads(target), expected) << target;
    }
    const std::optional<std::string> offered = xclip_reads("TARGETS");
    ASSERT_TRUE(offered);
    for (const auto& [target, expected] : targets) {
        EXPECT_NE(offered->find(target), std::string::npos) << target << " missing from " << *offered;
    }
}

TEST_F(ClipboardTest, ReadsTheTextOfAnotherOwner) {
    auto empty = platform::clipboard_get_text();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), ClipboardError::NoText) << "nobody owns the clipboard yet";

    // The `s` suffix keeps the literal's full length. As a plain C string it would end at the NUL,
    // and xclip would never be sent the part that the read has to cut off.
    std::optional<ChildProcess> xclip = xclip_owns("de outro programa: ç\0depois"s);
    ASSERT_TRUE(xclip);
    auto text = platform::clipboard_get_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "de outro programa: ç") << "text ends at the first NUL";

    // An owner without any text target must give the same error as no owner at all.
    std::optional<ChildProcess> image = xclip_owns("\x89PNG", "image/png");
    ASSERT_TRUE(image);
    auto no_text = platform::clipboard_get_text();
    ASSERT_FALSE(no_text);
    EXPECT_EQ(no_text.error(), ClipboardError::NoText);
}

TEST_F(ClipboardTest, LargeTextsTravelBothWaysInIncrSteps) {
    std::string large;
    for (int i = 0; large.size() < 3'000'000; ++i) {
        large += "linha " + std::to_string(i) + " ação\n";
    }
    ASSERT_TRUE(set_text(large));
    EXPECT_EQ(xclip_reads(), large);

    std::optional<ChildProcess> xclip = xclip_owns(large + "!");
    ASSERT_TRUE(xclip);
    auto text = platform::clipboard_get_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), large + "!");

    // A real owner's 30 MB text comes back whole in a snapshot.
    while (large.size() < 30'000'000) large += large.substr(0, 30'000'000 - large.size());
    xclip = xclip_owns(large);
    ASSERT_TRUE(xclip);
    auto snapshot = platform::clipboard_snapshot(10000);
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot.value().incomplete);
    const ClipboardItem* utf8 = find_item(snapshot.value(), "UTF8_STRING");
    ASSERT_NE(utf8, nullptr);
    EXPECT_TRUE(utf8->bytes == large) << utf8->bytes.size() << " bytes of " << large.size();
}

TEST_F(ClipboardTest, SnapshotAndRestoreKeepEveryTargetByteForByte) {
    auto empty = platform::clipboard_snapshot(10000);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.value().items.empty()) << "nobody owns the clipboard yet";

    const std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    std::optional<ChildProcess> xclip = xclip_owns(image, "image/png");
    ASSERT_TRUE(xclip);
    auto snapshot = platform::clipboard_snapshot(10000);
    ASSERT_TRUE(snapshot);
    const ClipboardItem* png = find_item(snapshot.value(), "image/png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->bytes, image);
    for (const char* meta : {"TARGETS", "TIMESTAMP", "MULTIPLE"}) {
        EXPECT_EQ(find_item(snapshot.value(), meta), nullptr) << meta;
    }

    ASSERT_TRUE(set_text("colado"));  // xclip loses the clipboard and ends
    const std::optional<ClipboardMark> restored = restore(snapshot.value());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(platform::clipboard_holds(*restored));
    EXPECT_EQ(xclip_reads("image/png"), image);
    const std::optional<std::string> offered = xclip_reads("TARGETS");
    ASSERT_TRUE(offered);
    EXPECT_NE(offered->find("image/png"), std::string::npos);
    EXPECT_EQ(offered->find("UTF8_STRING"), std::string::npos) << "the pasted text is gone";

    // Our own content comes back from a snapshot of it, too.
    auto own = platform::clipboard_snapshot(10000);
    ASSERT_TRUE(own);
    ASSERT_NE(find_item(own.value(), "image/png"), nullptr);
    EXPECT_EQ(find_item(own.value(), "image/png")->bytes, image);
}

TEST_F(ClipboardTest, AnOwnerThatDoesNotAnswerMakesTheClipboardOccupied) {
    std::optional<SilentOwner> silent = SilentOwner::take();
    ASSERT_TRUE(silent);
    auto text = platform::clipboard_get_text();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), ClipboardError::Occupied);
    auto snapshot = platform::clipboard_snapshot(10000);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), ClipboardError::Occupied);

    // Setting needs no answer from the old owner.
    const std::optional<ClipboardMark> mark = set_text("nosso");
    ASSERT_TRUE(mark);
    EXPECT_TRUE(platform::clipboard_holds(*mark));
    EXPECT_EQ(xclip_reads(), "nosso");
}

TEST_F(ClipboardTest, ASnapshotOfASlowOrHugeOwnerKeepsTheTextAndStaysWithinItsLimits) {
    std::string pixels(24 << 20, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<char>(i * 131 + i / 4099);
    }
    const auto image = shared(std::move(pixels));
    const auto caption = shared("legenda da imagem ✓");
    std::string text(60 << 20, 'x');
    for (std::size_t i = 0; i < text.size(); i += 4099) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    const auto large_text = shared(std::move(text));
    struct Case {
        const char* name;
        std::vector<OwnedTarget> targets;
        std::vector<std::string> kept;  // must be in the snapshot
        std::vector<std::string> left_out;
        bool incomplete;
    };
    const Case cases[] = {
        {"one image of 24 MiB in six formats, listed before the text",
         {{"image/png", image},
          {"image/bmp", image},
          {"image/tiff", image},
          {"image/jpeg", image},
          {"image/x-icon", image},
          {"image/webp", image},
          {"UTF8_STRING", caption},
          {"text/plain;charset=utf-8", caption}},
         {"UTF8_STRING", "text/plain;charset=utf-8"},
         {},
         true},
        {"a transfer that trickles for seconds, listed first",
         {{"application/x-trickle", shared(std::string(256 << 10, 't')), Delivery::Trickle},
          {"UTF8_STRING", caption}},
         {"UTF8_STRING"},
         {"application/x-trickle"},
         true},
        // Text is timed by its progress, not by the budget of the rest.
        {"a text of 60 MiB in two encodings", {{"UTF8_STRING", large_text}, {"text/plain", large_text}},
         {"UTF8_STRING"}, {}, false},
        {"a text that trickles for 1.6 s", {{"UTF8_STRING", shared(std::string(64 << 10, 't')), Delivery::Trickle}},
         {"UTF8_STRING"}, {}, false},
        {"a text above the cap", {{"UTF8_STRING", shared(std::string(65 << 20, 'x'))}}, {}, {"UTF8_STRING"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ScriptedOwner> owner = ScriptedOwner::take(c.targets);
        ASSERT_TRUE(owner);
        const auto started = std::chrono::steady_clock::now();
        auto snapshot = platform::clipboard_snapshot(10000);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot.value().incomplete, c.incomplete);
        expect_only_what_is_offered(snapshot.value(), *owner);
        for (const std::string& format : c.kept) {
            EXPECT_NE(find_item(snapshot.value(), format), nullptr) << format;
        }
        for (const std::string& format : c.left_out) {
            EXPECT_EQ(find_item(snapshot.value(), format), nullptr) << format;
        }
        std::size_t bytes = 0;
        for (const ClipboardItem& item : snapshot.value().items) {
            bytes += item.bytes.size();
        }
        EXPECT_LE(bytes, platform::x11::kSnapshotByteCap);
    }
}

TEST_F(ClipboardTest, ALateAnswerIsNeverTakenForAnotherTarget) {
    // The late image is listed first and the text last, so that a reader which reuses the
    // image's property a few requests later meets the late answer while it reads the text.
    const std::unique_ptr<ScriptedOwner> owner = ScriptedOwner::take({
        {"image/png", shared("\x89PNG tarde"), Delivery::Late},
        {"image/bmp", shared("BM")},
        {"image/gif", shared("GIF89a")},
        {"image/tiff", shared("II*")},
        {"UTF8_STRING", shared("texto")},
    });
    ASSERT_TRUE(owner);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto snapshot = platform::clipboard_snapshot(10000);
        ASSERT_TRUE(snapshot);
        expect_only_what_is_offered(snapshot.value(), *owner);
        EXPECT_NE(find_item(snapshot.value(), "UTF8_STRING"), nullptr);
    }
    EXPECT_GE(owner->late_answers(), 1) << "the owner never answered late";
    auto text = platform::clipboard_get_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "texto");
}

TEST_F(ClipboardTest, HoldsOnlyTheLatestContentWhileWeStillOwnIt) {
    // A default mark stands for no placement, so it must not match a clipboard that nobody owns.
    EXPECT_FALSE(platform::clipboard_holds(ClipboardMark{}));
    const std::optional<ClipboardMark> first = set_text("primeiro");
    const std::optional<ClipboardMark> second = set_text("segundo");
    ASSERT_TRUE(first && second);
    // We still own the clipboard here, so ownership is not enough: the mark must belong to the
    // latest content.
    EXPECT_FALSE(platform::clipboard_holds(*first));
    EXPECT_TRUE(platform::clipboard_holds(*second));

    std::optional<ChildProcess> xclip = xclip_owns("copiado pelo usuário");
    ASSERT_TRUE(xclip);
    // No race here: xclip_owns() has already seen the new owner.
    EXPECT_FALSE(platform::clipboard_holds(*second));
    auto text = platform::clipboard_get_text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "copiado pelo usuário");
}

}  // namespace
}  // namespace vantrel::test
