/*
 * Lays out front matter, footnote definitions and HTML blocks as display lines. Front matter
 * becomes rows of keys and aligned values, while footnotes and HTML paragraphs are gathered into
 * the pass's shared piece buffer, broken and emitted. An HTML block also updates the stack of open
 * regions, which outlives the block and centres later paragraphs, and moves consumedEnd to its end
 * so that the walk does not lay out its contents a second time.
 */
#include <algorithm>

#include "editor/layout/EditorLayout.hpp"
#include "editor/layout/EditorLayoutMeasure.hpp"
#include "editor/layout/EditorLayoutPass.hpp"
#include "editor/layout/EditorLineBreaking.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {
namespace {

using Category = MarkdownKindCategory;
using Role = MarkdownTokenRole;

// One span with such a role makes layoutHtmlBlock lay out the block's paragraphs instead of
// showing its source.
bool isRegionRole(std::optional<Role> role) {
    return role == Role::htmlTagMarker || role == Role::htmlRegionOpen || role == Role::htmlCenteredRegionOpen ||
           role == Role::htmlRegionClose || role == Role::htmlCenteredTag;
}

// Whether [range) holds at least two LF bytes.
bool holdsTwoLineFeeds(ByteRange range, const MarkdownSource& source) {
    // Kept across windows, so two line feeds that fall into different windows still count
    // together. An empty or reversed range answers false.
    int count = 0;
    uint64_t at = range.lowerBound;
    while (at < range.upperBound) {
        const ByteWindow window = source.bytes({at, range.upperBound});
        if (window.isEmpty()) break;
        for (uint8_t byte : window.bytes) {
            if (byte == ByteScanner::lineFeed && ++count == 2) return true;
        }
        at = window.range.upperBound;
    }
    return false;
}

} // namespace

// Works in two steps: the first finds the widest key, the second goes line by line and sets all
// values at one common x.
void EditorLayout::layoutFrontMatter(Pass& pass, std::size_t index) const {
    const SyntaxSpan& block = pass.spans[index];
    const uint16_t depth = pass.visualDepth(index);
    const std::size_t end = pass.descendantsEnd(index);
    std::vector<ByteRange> keys;
    int32_t keyColumn = 0;
    for (std::size_t at = index + 1; at < end; ++at) {
        if (pass.spans[at].role != Role::frontMatterKey) continue;
        keys.push_back(pass.spans[at].range);
        keyColumn = std::max(keyColumn, measurer->width(pass.spans[at].range, pass.source, EditorTextStyle::code));
    }
    // The widest key plus two spaces: a key of 60 and a space of 8 put every value at 76. The sum
    // is formed in 64 bits and then clamped, so it cannot overflow.
    const int32_t valueX =
        EditorLineBreaking::clampInt32(int64_t{keyColumn} + 2 * int64_t{measurer->spaceWidth(EditorTextStyle::code)});
    const int32_t codeLine = measurer->lineHeight(EditorTextStyle::code);

    uint64_t lineStart = block.range.lowerBound;
    while (lineStart < block.range.upperBound) {
        const ByteWindow window = pass.source.bytes({lineStart, block.range.upperBound});
        const std::optional<PhysicalLine> line = ByteScanner::physicalLine(window, lineStart, block.range.upperBound);
        if (!line) break;
        const ByteRange content = line->lineRange;
        const auto key = std::find_if(keys.begin(), keys.end(), [&](ByteRange candidate) { return content.contains(candidate); });
        if (key != keys.end()) {
            // Pushed directly with the present y, because key and value are two display lines on
            // one row; y moves down once, after both.
            pass.lines.push_back({*key, block.range, pass.y, codeLine,
                                  measurer->width(*key, pass.source, EditorTextStyle::code), depth,
                                  EditorTextStyle::tableHeader, 0});
            // Skips colons and blanks after the key. For "title: Note" at byte 4 the key ends at 9
            // and the value starts at 11.
            uint64_t value = key->upperBound;
            while (value < content.upperBound) {
                const uint8_t byte = window.byte(value);
                if (byte != ':' && !ByteScanner::isSpaceOrTab(byte)) break;
                ++value;
            }
            // A key without a value leaves just the key on its row.
            if (value < content.upperBound) {
                const ByteRange valueRange{value, content.upperBound};
                pass.lines.push_back({valueRange, block.range, pass.y, codeLine,
                                      measurer->width(valueRange, pass.source, EditorTextStyle::code), depth,
                                      EditorTextStyle::code, valueX});
            }
            pass.y = advancedY(pass.y, codeLine);
        } else {
            // A line that contains no key is shown whole, in code style at the left edge.
            append(pass, {content, block.range, 0, atLeastZero(codeLine), 0, depth, EditorTextStyle::code, 0});
        }
        const uint64_t next = line->nextLineStart();
        // Ends the loop if the next line would not start further on, which would otherwise repeat
        // forever.
        if (next <= lineStart) break;
        lineStart = next;
    }
}

// Splits the definition into paragraphs by looking at the source between its text spans, and lays
// out each in turn.
void EditorLayout::layoutFootnote(Pass& pass, std::size_t index) const {
    const std::size_t end = pass.descendantsEnd(index);
    std::optional<ByteRange> label;
    std::vector<ByteRange> groups;
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& inner = pass.spans[at];
        if (!label && inner.role == Role::footnoteLabel) label = inner.range;
        if (inner.role || inner.kind.category() != Category::text) continue;
        // Two line feeds between texts start a new paragraph. Texts at 10 to 20 and 22 to 30 with
        // two line feeds between them form two groups; with at most one they merge into 10 to 30.
        if (groups.empty() || holdsTwoLineFeeds({groups.back().upperBound, inner.range.lowerBound}, pass.source)) {
            groups.push_back(inner.range);
        } else {
            groups.back().upperBound = std::max(groups.back().upperBound, inner.range.upperBound);
        }
    }
    const uint16_t depth = pass.visualDepth(index);
    // With one group or none, no range is passed, so the pieces are not limited to the text's own
    // extent.
    if (groups.size() <= 1) {
        layoutFootnoteParagraph(pass, index, label, std::nullopt, depth);
        return;
    }
    // Only the first paragraph carries the label; the others follow after a block gap.
    layoutFootnoteParagraph(pass, index, label, groups.front(), depth);
    for (std::size_t group = 1; group < groups.size(); ++group) {
        pass.y = advancedY(pass.y, pass.blockGap);
        layoutFootnoteParagraph(pass, index, std::nullopt, groups[group], depth);
    }
}

void EditorLayout::layoutFootnoteParagraph(Pass& pass, std::size_t index, std::optional<ByteRange> label,
                                           std::optional<ByteRange> paragraph,
                                           std::optional<uint16_t> indentDepth) const {
    const SyntaxSpan& definition = pass.spans[index];
    const uint16_t depth = indentDepth.value_or(definition.depth);
    const int32_t available = availableWidth(depth);
    std::vector<Piece>& pieces = pass.pieces;
    pieces.clear();
    // The label goes in as a word with a break opportunity behind it, so the text may wrap away
    // from it.
    if (label && !label->isEmpty()) {
        pieces.push_back(Piece::word(*label));
        pieces.push_back(Piece::opportunity(std::nullopt));
    }
    appendBlockPieces(pass, index, definition.depth, EditorTextStyle::body, available, paragraph, pieces);
    emitParagraphLines(pass, breakParagraph(pass, pieces, EditorTextStyle::body, available), definition.range,
                       EditorTextStyle::body, depth, available, false);
}

// Lays out one paragraph of an HTML block, always in body style. A paragraph the measurer gives a
// box for becomes a single line of that size instead of being broken.
void EditorLayout::layoutRegionParagraph(Pass& pass, std::size_t index, bool centred, uint16_t depth) const {
    const SyntaxSpan& block = pass.spans[index];
    const int32_t available = availableWidth(depth);
    if (block.kind.category() == Category::paragraph) {
        if (auto box = measurer->richBlockBox(block, pass.spans, pass.source, available)) {
            append(pass, {block.range, block.range, 0, box->height, box->width, depth, EditorTextStyle::body,
                          centred ? centredX(available, box->width) : 0});
            return;
        }
    }
    std::vector<Piece>& pieces = pass.pieces;
    pieces.clear();
    appendBlockPieces(pass, index, block.depth, EditorTextStyle::body, available, std::nullopt, pieces);
    emitParagraphLines(pass, breakParagraph(pass, pieces, EditorTextStyle::body, available), block.range,
                       EditorTextStyle::body, depth, available, centred);
}

void EditorLayout::layoutHtmlBlock(Pass& pass, std::size_t index) const {
    const SyntaxSpan& block = pass.spans[index];
    const uint16_t depth = pass.visualDepth(index);
    const std::size_t end = pass.descendantsEnd(index);
    const auto isChild = [&](const SyntaxSpan& span) { return span.depth == block.depth + 1; };
    bool paragraphChild = false;
    bool regionMarkup = false;
    for (std::size_t at = index + 1; at < end; ++at) {
        const SyntaxSpan& inner = pass.spans[at];
        if (isChild(inner) && !inner.role && inner.kind.category() == Category::paragraph) paragraphChild = true;
        if (isRegionRole(inner.role)) regionMarkup = true;
    }
    // With neither paragraphs nor region markup, the block is shown as source: a header line with
    // an empty range, then its lines of code.
    if (!paragraphChild && !regionMarkup) {
        const ByteRange header = ByteRange::empty(block.range.lowerBound);
        append(pass, {header, block.range, 0, atLeastZero(measurer->lineHeight(EditorTextStyle::tableHeader)), 0,
                      depth, EditorTextStyle::tableHeader, 0});
        codeBlockLines(pass, index, depth);
    } else {
        bool laidOut = false;
        for (std::size_t at = index + 1; at < end; ++at) {
            const SyntaxSpan& child = pass.spans[at];
            if (!isChild(child)) continue;
            // Regions are opened and closed in source order along with the paragraphs, so each
            // paragraph sees just the regions open at its position. One left open here still
            // applies to the blocks after this one.
            if (child.role == Role::htmlRegionOpen) pass.regions.push_back(false);
            if (child.role == Role::htmlCenteredRegionOpen) pass.regions.push_back(true);
            // A closing tag with no open region is ignored.
            if (child.role == Role::htmlRegionClose && !pass.regions.empty()) pass.regions.pop_back();
            if (child.role || child.kind.category() != Category::paragraph) continue;
            bool centred = std::find(pass.regions.begin(), pass.regions.end(), true) != pass.regions.end();
            if (!centred) {
                const std::size_t paragraphEnd = pass.descendantsEnd(at);
                // A centring tag inside the paragraph centres that paragraph alone and leaves the
                // region stack as it is.
                for (std::size_t inner = at + 1; inner < paragraphEnd; ++inner) {
                    if (pass.spans[inner].role == Role::htmlCenteredTag) centred = true;
                }
            }
            layoutRegionParagraph(pass, at, centred, depth);
            laidOut = true;
        }
        // A block of markup without paragraphs, such as a lone opening tag, still gets one body
        // line.
        if (!laidOut) {
            append(pass, {block.range, block.range, 0, atLeastZero(measurer->lineHeight(EditorTextStyle::body)), 0,
                          depth, EditorTextStyle::body, 0});
        }
    }
    // The walk skips nested spans ending at or before this point; without it, the paragraphs laid
    // out above would appear twice.
    pass.consumedEnd = block.range.upperBound;
}

} // namespace velto
