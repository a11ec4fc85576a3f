#include "desktop/text/VeltoAttributedLine.hpp"

#include "markdown/base/Utf8.hpp"

namespace velto {

void appendUtf16(std::u16string& out, std::string_view utf8) {
    const auto bytes = Utf8::bytesOf(utf8);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const uint8_t lead = bytes[offset];
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            ++offset;
            continue;
        }
        const auto decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        const char32_t c = decoded.scalar;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
}

VeltoAttributedLine::VeltoAttributedLine(std::u16string_view text, VeltoTextAttributes attributes) {
    append(text, attributes);
}

void VeltoAttributedLine::append(std::string_view utf8, const VeltoTextAttributes& attributes) {
    const auto start = text_.size();
    appendUtf16(text_, utf8);
    if (text_.size() == start) return;
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text_.size() - start), attributes, {}});
}

void VeltoAttributedLine::append(std::u16string_view text, const VeltoTextAttributes& attributes) {
    if (text.empty()) return;
    const auto start = text_.size();
    text_.append(text);
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text.size()), attributes, {}});
}

void VeltoAttributedLine::appendPlaceholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes) {
    const auto start = text_.size();
    text_.push_back(placeholderCharacter);
    runs_.push_back({static_cast<uint32_t>(start), 1, attributes, metrics});
}

} // namespace velto
