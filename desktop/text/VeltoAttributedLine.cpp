#include "desktop/text/VeltoAttributedLine.hpp"

#include "markdown/base/Utf16.hpp"

namespace velto {

VeltoAttributedLine::VeltoAttributedLine(std::u16string_view text, VeltoTextAttributes attributes) {
    append(text, attributes);
}

void VeltoAttributedLine::append(std::string_view utf8, const VeltoTextAttributes& attributes) {
    append(std::u16string_view(Utf16::fromUtf8(utf8)), attributes);
}

void VeltoAttributedLine::append(std::u16string_view text, const VeltoTextAttributes& attributes) {
    if (text.empty()) return;
    const auto start = text_.size();
    text_.append(text);
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text.size()), attributes, {}});
}

void VeltoAttributedLine::append(std::u16string_view text, VeltoTextAttributes&& attributes) {
    if (text.empty()) return;
    const auto start = text_.size();
    text_.append(text);
    runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(text.size()), std::move(attributes), {}});
}

void VeltoAttributedLine::appendPlaceholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes) {
    const auto start = text_.size();
    text_.push_back(placeholderCharacter);
    runs_.push_back({static_cast<uint32_t>(start), 1, attributes, metrics});
}

} // namespace velto
