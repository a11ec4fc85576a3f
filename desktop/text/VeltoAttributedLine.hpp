#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/text/VeltoTextAttributes.hpp"

namespace velto {

class VeltoTextAttachmentCell;

// How a text frame lays out a text: one style for the whole text.
struct VeltoParagraphStyle {
    enum class LineBreak : uint8_t { byWord = 0, byCharacter = 1, truncatingTail = 2 };
    enum class Alignment : uint8_t { natural = 0, centered = 1 };

    LineBreak lineBreak = LineBreak::byWord;
    Alignment alignment = Alignment::natural;

    friend bool operator==(const VeltoParagraphStyle&, const VeltoParagraphStyle&) = default;
};

// One line of text with attribute runs: the text of a display line as it is
// measured and drawn. Offsets are UTF-16 indices of `text()`. A placeholder
// is one U+FFFC that carries its own metrics and draws nothing, unless it
// holds an attachment cell, which draws in its place. The text may hold line
// ends (LF, CR, CR LF); only text frames break lines at them.
class VeltoAttributedLine {
public:
    static constexpr char16_t placeholderCharacter = 0xFFFC;

    struct Run {
        uint32_t start = 0;
        uint32_t length = 0;
        VeltoTextAttributes attributes;
        std::optional<VeltoPlaceholderMetrics> placeholder;

        friend bool operator==(const Run&, const Run&) = default;
    };

    VeltoAttributedLine() = default;
    VeltoAttributedLine(std::u16string_view text, VeltoTextAttributes attributes);

    // UTF-8 text (ill-formed sequences become U+FFFD) with the attributes;
    // the empty string adds nothing.
    void append(std::string_view utf8, const VeltoTextAttributes& attributes);
    void append(std::u16string_view text, const VeltoTextAttributes& attributes);
    void append(std::u16string_view text, VeltoTextAttributes&& attributes);
    void appendPlaceholder(VeltoPlaceholderMetrics metrics, const VeltoTextAttributes& attributes);
    // A placeholder with the cell's metrics that draws through the cell.
    void appendAttachment(std::shared_ptr<const VeltoTextAttachmentCell> cell,
                          VeltoTextAttributes attributes = {});
    // The text and runs of `other` after this one's.
    void append(const VeltoAttributedLine& other);

    // Over the runs that meet [start, end) of the text, split at the ends;
    // the range is clamped to the text.
    void setFont(std::size_t start, std::size_t end, const VeltoFont& font);
    void setBaselineOffset(std::size_t start, std::size_t end, double offset);
    void addBaselineOffset(std::size_t start, std::size_t end, double delta);
    void setUnderline(std::size_t start, std::size_t end, VeltoUnderlineStyle style, std::optional<QColor> color);

    // The text and runs of [start, end), clamped to the text, with the same
    // paragraph style.
    VeltoAttributedLine slice(std::size_t start, std::size_t end) const;
    // The attributes at `index`; those of the last run at or past the end,
    // the defaults for an empty text.
    VeltoTextAttributes attributesAt(std::size_t index) const;

    const VeltoParagraphStyle& paragraphStyle() const { return paragraphStyle_; }
    void setParagraphStyle(VeltoParagraphStyle style) { paragraphStyle_ = style; }

    // An immutable copy that caches keep and any thread may draw.
    std::shared_ptr<const VeltoAttributedLine> frozen() const&;
    std::shared_ptr<const VeltoAttributedLine> frozen() &&;

    const std::u16string& text() const { return text_; }
    const std::vector<Run>& runs() const { return runs_; }

private:
    friend class VeltoTextLine; // takes the text and runs of a line it is built from
    std::u16string text_;
    std::vector<Run> runs_;
    VeltoParagraphStyle paragraphStyle_;

    template <typename Change>
    void changeRange(std::size_t start, std::size_t end, Change change);
};

} // namespace velto
