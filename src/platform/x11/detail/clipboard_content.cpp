#include "platform/x11/detail/clipboard_content.h"

#include "platform/x11/detail/latin1.h"

namespace vantrel::platform::x11 {

std::vector<TargetData> text_targets(std::string_view text) {
    const std::string utf8(text);
    return {
        {"UTF8_STRING", "UTF8_STRING", 8, utf8},
        {"text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, utf8},
        {"STRING", "STRING", 8, utf8_to_latin1(text)},
        {"TEXT", "UTF8_STRING", 8, utf8},
    };
}

ClipboardItem to_item(const TargetData& data) {
    if (data.type == data.target && data.format == 8) {
        return {data.target, data.bytes};
    }
    return {data.target + "\n" + data.type + "\n" + std::to_string(data.format), data.bytes};
}

std::optional<TargetData> from_item(const ClipboardItem& item) {
    TargetData data;
    const std::size_t first = item.format.find('\n');
    if (first == std::string::npos) {
        data.target = item.format;
        data.type = item.format;
    } else {
        const std::size_t second = item.format.find('\n', first + 1);
        if (second == std::string::npos) {
            return std::nullopt;
        }
        data.target = item.format.substr(0, first);
        data.type = item.format.substr(first + 1, second - first - 1);
        const std::string unit = item.format.substr(second + 1);
        if (unit == "8") {
            data.format = 8;
        } else if (unit == "16") {
            data.format = 16;
        } else if (unit == "32") {
            data.format = 32;
        } else {
            return std::nullopt;
        }
    }
    if (data.target.empty() || data.type.empty()) {
        return std::nullopt;
    }
    data.bytes = item.bytes;
    if (data.bytes.size() % (data.format / 8) != 0) {
        return std::nullopt;
    }
    return data;
}

bool is_snapshot_skipped(std::string_view target) {
    constexpr std::string_view kSkipped[] = {
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "GTK_TEXT_BUFFER_CONTENTS",
    };
    for (std::string_view name : kSkipped) {
        if (target == name) {
            return true;
        }
    }
    return target.starts_with("INSERT_");
}

int snapshot_priority(std::string_view target) {
    constexpr std::string_view kPlainText[] = {
        "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain",
    };
    for (std::string_view name : kPlainText) {
        if (target == name) {
            return kPlainTextPriority;
        }
    }
    return target.starts_with("text/") ? kPlainTextPriority + 1 : kPlainTextPriority + 2;
}

}  // namespace vantrel::platform::x11
