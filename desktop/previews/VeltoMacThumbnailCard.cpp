/*
 * Builds a small card from a Markdown document in two separate stages. The first streams parsed
 * windows, gathers the text spans inside the first usable heading and paragraph into a bounded
 * byte buffer, and cleans that buffer into a title and an excerpt. The second computes rectangles
 * in y-up space, shrinks the title font until its widest word fits, and paints with the rectangles
 * flipped. Drawing uses the size as given; clamping it is a separate step for the caller.
 */
#include "desktop/previews/VeltoMacThumbnailCard.hpp"

#include <QPainter>

#include <algorithm>
#include <optional>
#include <vector>

#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextBox.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto::VeltoMacThumbnailCard {

namespace {

// Below this size the title stops shrinking.
constexpr double smallestTitlePoints = 12;
constexpr double titleStepPoints = 0.5;
constexpr double excerptLineSpacing = 3;

// The block whose text is being collected: the first heading or paragraph.
struct OpenBlock {
    bool isTitle = false;
    ByteRange range;
    // Spans with a greater depth that end inside the range count as the block's content.
    uint16_t depth = 0;
    std::vector<uint8_t> buffer;
    // Set only when a byte was refused, so text that exactly fills the limit is kept whole.
    bool cut = false;

    std::size_t limit() const {
        return static_cast<std::size_t>(isTitle ? maximumTitleBytes : maximumExcerptBytes);
    }
};

// `text` without white space and line breaks at either end.
std::string trimmed(const std::string& text) {
    // Both scans step by whole characters, so the text has to be valid UTF-8; text of white space
    // alone comes out empty.
    const auto bytes = Utf8::bytesOf(text);
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end) {
        const auto decoded = Utf8::decode(bytes, start);
        if (!Unicode::isWhiteSpace(decoded.scalar)) break;
        start += decoded.length;
    }
    while (end > start) {
        // Walks back over continuation bytes to the lead byte, because decoding has to start
        // there.
        std::size_t lead = end - 1;
        while (lead > start && Utf8::isContinuation(bytes[lead])) --lead;
        if (!Unicode::isWhiteSpace(Utf8::decode(bytes, lead).scalar)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

// The text a finished block leaves: a cut buffer loses a trailing partial
// character (and may lose one whole multi-byte character), the rest is
// decoded with replacement and trimmed.
std::string finishedText(OpenBlock& block) {
    std::vector<uint8_t>& buffer = block.buffer;
    if (block.cut) {
        while (!buffer.empty() && Utf8::isContinuation(buffer.back())) buffer.pop_back();
        // The continuation bytes are gone, so a byte from 0xC0 up is a lead without its tail. A
        // buffer ending in E2 82 loses both bytes, one ending in a complete C3 A9 loses that
        // character too, and one ending in ASCII loses nothing.
        if (!buffer.empty() && buffer.back() >= 0xC0) buffer.pop_back();
    }
    return trimmed(Utf8::decodeReplacingInvalid(buffer));
}

// The first `count` characters (grapheme clusters) of `text`.
std::string firstCharacters(std::string_view text, std::size_t count) {
    // Moves from boundary to boundary, so a cluster is never split; a text with fewer clusters is
    // returned whole.
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) end = Unicode::nextGraphemeBoundary(text, end);
    return std::string(text.substr(0, end));
}

// The words of `text` split at white space, empty ones dropped.
std::vector<std::string_view> words(std::string_view text) {
    // The views point into the text, which has to outlive them.
    std::vector<std::string_view> result;
    const auto bytes = Utf8::bytesOf(text);
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = Utf8::decode(bytes, at);
        if (Unicode::isWhiteSpace(decoded.scalar)) {
            // A run of white space leaves start equal to at, which is how empty words are dropped:
            // "a  b" gives "a" and "b".
            if (at > start) result.push_back(text.substr(start, at - start));
            start = at + decoded.length;
        }
        at += decoded.length;
    }
    if (text.size() > start) result.push_back(text.substr(start));
    return result;
}

// A rectangle of the card's y-up space in the painter's y-down space.
QRectF flipped(const QRectF& rect, double height) {
    // The rectangle's top edge becomes its y: on a card 256 high, y 20 with height 100 becomes 256
    // - 20 - 100 = 136.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

void drawText(QPainter& painter, std::string_view text, const VeltoFont& font, const VeltoColor& color,
              const QRectF& rect, double lineSpacing) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.foreground = VeltoColors::qColor(color);
    VeltoAttributedLine line;
    line.append(text, attributes);
    line.setParagraphStyle({VeltoParagraphStyle::LineBreak::byWord, VeltoParagraphStyle::Alignment::natural});
    VeltoQPainterTextPainter textPainter(painter);
    VeltoTextBox(line, rect, lineSpacing).draw(textPainter);
}

} // namespace

VeltoMacThumbnailCardContent content(const MarkdownSource& source, const ContainerEngine& engine,
                                     std::string_view fallbackTitle, uint64_t maximumInspectionBytes) {
    std::optional<std::string> title;
    std::optional<std::string> excerpt;
    std::optional<OpenBlock> open;

    const auto finish = [&] {
        if (!open) return;
        OpenBlock block = std::move(*open);
        open.reset();
        std::string text = finishedText(block);
        // A block without visible text leaves its slot free, so a later heading or paragraph can
        // still fill it.
        if (text.empty()) return;
        std::optional<std::string>& found = block.isTitle ? title : excerpt;
        if (!found) found = std::move(text);
    };

    engine.stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
        const ByteWindow bytes = source.bytes(window.scannedRange);
        for (const SyntaxSpan& span : window.spans) {
            if (span.role) continue; // markers
            // A span starting at or past the end of the open block closes it before being
            // considered as a new block itself.
            if (open && span.range.lowerBound >= open->range.upperBound) finish();
            const MarkdownKindCategory category = span.kind.category();
            const bool opensExcerpt = category == MarkdownKindCategory::paragraph && !excerpt;
            const bool opensTitle = category == MarkdownKindCategory::heading && !title;
            // Nothing opens while a block is being collected, so a paragraph or heading nested in
            // it cannot replace it.
            if (!open && (opensExcerpt || opensTitle)) {
                open = OpenBlock{opensTitle, span.range, span.depth, {}, false};
                continue;
            }
            if (!open || span.depth <= open->depth || span.range.upperBound > open->range.upperBound) continue;
            std::vector<uint8_t>& buffer = open->buffer;
            if (category == MarkdownKindCategory::lineBreak) {
                // A line break becomes a space, so words on neighbouring lines do not run
                // together.
                if (buffer.size() < open->limit()) buffer.push_back(' ');
            } else if (category == MarkdownKindCategory::text) {
                // Only the part of the span that lies inside the window's bytes can be read.
                const uint64_t from = std::max(span.range.lowerBound, bytes.range.lowerBound);
                const uint64_t to = std::min(span.range.upperBound, bytes.range.upperBound);
                for (uint64_t offset = from; offset < to; ++offset) {
                    if (buffer.size() >= open->limit()) {
                        open->cut = true;
                        break;
                    }
                    buffer.push_back(bytes.byte(offset));
                }
            }
        }
        // A block is not carried into the next window; what this one yielded is its text.
        finish();
        if (title && excerpt) return false;
        // Checked after the window is used, so the window that reaches the limit still counts in
        // full.
        return window.scannedRange.upperBound < maximumInspectionBytes;
    });

    return {title ? std::move(*title) : firstCharacters(fallbackTitle, maximumTitleBytes),
            excerpt ? std::move(*excerpt) : std::string(fallbackExcerpt)};
}

QSizeF boundedSize(QSizeF size) {
    // A side of 40 becomes 64 and one of 3000 becomes 2048.
    const auto bounded = [](double side) { return std::min(std::max(side, 64.0), 2048.0); };
    return QSizeF(bounded(size.width()), bounded(size.height()));
}

Layout layout(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // For 256 by 256 the margin is 23.04 and the content width 209.92. The excerpt spans y 23.04
    // to 104.96, the title starts at 116.48 and is about 112.08 high, and the accent sits at about
    // 242.64. The lower bounds keep widths and heights at 1 or more on tiny cards.
    const double m = std::max(0.09 * w, 18.0);
    const double cw = std::max(w - 2 * m, 1.0);
    const double t = std::max(std::min(0.14 * h, m), 8.0);
    Layout result;
    result.accent = QRectF(m, h - 0.58 * t, 0.28 * cw, 4);
    result.excerpt = QRectF(m, t, cw, std::max(0.32 * h, 1.0));
    const double titleBottom = result.excerpt.y() + result.excerpt.height() + std::max(0.045 * h, 4.0);
    result.title = QRectF(m, titleBottom, cw, std::max(result.accent.y() - std::max(0.055 * h, 5.0) - titleBottom, 1.0));
    return result;
}

double titlePointSize(std::string_view title, double width, double tileWidth, const VeltoTheme& theme) {
    const std::vector<std::string_view> titleWords = words(title);
    // A tile 256 wide starts at 24.32 and is measured down to 12.32; the next value, 11.82, is
    // returned without measuring.
    double size = std::max(0.095 * tileWidth, 18.0);
    while (size > smallestTitlePoints) {
        if (titleWords.empty()) {
            if (width >= 0) return size;
        } else {
            VeltoTextAttributes attributes;
            attributes.font = theme.displayFont(size, VeltoFontWeight::bold);
            double widest = 0;
            // Words are measured singly because lines break between words, so only a word wider
            // than the box is a problem.
            for (std::string_view word : titleWords) {
                VeltoAttributedLine line;
                line.append(word, attributes);
                widest = std::max(widest, VeltoTextLine(std::move(line)).naturalSize().width());
            }
            if (widest <= width) return size;
        }
        size -= titleStepPoints;
    }
    return size;
}

bool draw(const VeltoMacThumbnailCardContent& content, QSizeF size, const VeltoTheme& theme, QPainter& painter) {
    const double h = size.height();
    painter.save();
    // The background goes first, since it covers the whole card.
    painter.fillRect(QRectF(QPointF(0, 0), size), VeltoColors::qColor(theme.background));
    const Layout card = layout(size);
    const double titleSize = titlePointSize(content.title, card.title.width(), size.width(), theme);
    drawText(painter, content.title, theme.displayFont(titleSize, VeltoFontWeight::bold), theme.headingText,
             flipped(card.title, h), 0);
    // The excerpt font stays at 10 points up to a card width of 250 and grows with the width
    // beyond that.
    drawText(painter, content.excerpt, theme.bodyFont(std::max(0.04 * size.width(), 10.0)), theme.mutedText,
             flipped(card.excerpt, h), excerptLineSpacing);
    painter.fillRect(flipped(card.accent, h), VeltoColors::qColor(theme.accent));
    painter.restore();
    return true;
}

} // namespace velto::VeltoMacThumbnailCard
