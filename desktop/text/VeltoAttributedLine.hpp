#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/text/VeltoTextAttributes.hpp"

namespace velto {

// One line of text with attribute runs: the text of a display line as it is
// measured and drawn. Offsets are UTF-16 indices of `text()`. A placeholder
// is one U+FFFC that carries its own metrics and draws nothing.
class VeltoAttributedLine {
public:
    static constexpr char16_t placeholderCharacter = 0xFFFC;

    struct Run {
        uint32_t start = 0;
        uint32_t length = 0;
        VeltoTextAttributes attributes;
        std::optional<VeltoPlaceholderMetrics> placeholder;
    };

    VeltoAttributedLine() = default;
    VeltoAttributedLine(std::u16string_view text, VeltoTextAttributes attributes);

    // UTF-8 text (ill-formed sequences become U+FFFD) with the attributes;
    // the empty string adds nothing.
    void append(std::string_view utf8, const VeltoTextAttributes& attributes);
    void append(std::u16string_view text, const VeltoTextAttributes& attributes);
    void append(std::u16string_view text, VeltoTextAttributes&& attributes);
    void appendPlaceholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes);

    const std::u16string& text() const { return text_; }
    const std::vector<Run>& runs() const { return runs_; }

private:
    friend class VeltoTextLine; // takes the text and runs of a line it is built from
    std::u16string text_;
    std::vector<Run> runs_;
};

} // namespace velto
