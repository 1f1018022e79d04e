#pragma once
// The clipboard's content as X moves it: per target, the property type, the unit size and the
// bytes. Kept by name so that it can leave the backend as ClipboardItems and come back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace vantrel::platform::x11 {

struct TargetData {
    std::string target;
    std::string type;
    std::uint8_t format = 8;  // bits per unit: 8, 16 or 32; 32-bit units kept as 4 bytes each
    std::string bytes;
};

// What setting `text` offers: UTF8_STRING, text/plain;charset=utf-8, STRING (Latin-1) and TEXT.
std::vector<TargetData> text_targets(std::string_view text);

// The item's format is the target's name, followed by "\n", the type's name, "\n" and the unit
// size when the data's type is not the target itself or its units are not bytes.
ClipboardItem to_item(const TargetData& data);
std::optional<TargetData> from_item(const ClipboardItem& item);

// Targets that describe or act on the selection rather than hold its content, and targets whose
// data is a pointer into the owner's memory: a snapshot leaves them out.
bool is_snapshot_skipped(std::string_view target);

// A snapshot runs between erasing a trigger and pasting its expansion, while the user's keys are
// held back, so all but the plain text must fit in a short budget (not counting the time the
// text took). The text is timed by its transfer's progress only, up to a ceiling against an owner
// that trickles forever. No more bytes than the cap are kept (the saved content is held, then
// served again, by this process). What does not fit is left out and the snapshot says so.
inline constexpr auto kSnapshotBudget = std::chrono::milliseconds(500);
inline constexpr auto kSnapshotTextCeiling = std::chrono::seconds(10);
inline constexpr std::size_t kSnapshotByteCap = std::size_t{64} << 20;

// The order in which a snapshot asks for targets, lowest first: plain text, then other text
// (markup, file lists), then the rest, so a large image cannot crowd the text out.
inline constexpr int kPlainTextPriority = 0;
int snapshot_priority(std::string_view target);

}  // namespace vantrel::platform::x11
