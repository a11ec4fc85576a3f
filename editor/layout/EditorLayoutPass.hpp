#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/layout/EditorLayout.hpp"

namespace velto {

// The working state of one layout call: its inputs and what it has laid out.
struct EditorLayout::Pass {
    Pass(const MarkdownSource& source, std::span<const SyntaxSpan> spans, const EditorInlineRunTable& runs,
         std::optional<ByteRange> inputting, std::span<const uint64_t> softBreaks)
        : source(source), spans(spans), runs(runs), inputting(inputting), softBreaks(softBreaks) {}

    const MarkdownSource& source;
    std::span<const SyntaxSpan> spans;
    const EditorInlineRunTable& runs;
    std::optional<ByteRange> inputting;
    std::span<const uint64_t> softBreaks;
    std::vector<uint16_t> depths; // visual depth per span index
    std::optional<EditorEmptyListPlaceholder> placeholder;
    std::vector<EditorDisplayLine> lines;
    std::vector<EditorTableFrame> tables;
    std::vector<uint64_t> quotes; // ends of open block quotes
    std::vector<bool> regions;    // open HTML regions: true when centring
    std::vector<EditorLayoutPiece> pieces; // scratch of one paragraph, reused
    int64_t y = 0;
    int64_t blockGap = 0;
    int64_t quotePadding = 0;
    int64_t headingRuleReserve = 0;
    int32_t blankLineHeight = 1;
    uint64_t consumedEnd = 0;
    // Where long paragraphs are kept between passes, and the pass's plan of
    // top-level blocks; `reflowing` when kept lines may be used.
    EditorLayoutReuse* reuse = nullptr;
    const EditorLayoutReuse::Plan* plan = nullptr;
    bool reflowing = false;

    uint16_t visualDepth(std::size_t index) const {
        return index < depths.size() ? depths[index] : spans[index].depth;
    }
    // One past the last descendant of the span at `index`.
    std::size_t descendantsEnd(std::size_t index) const {
        const uint64_t end = spans[index].range.upperBound;
        std::size_t next = index + 1;
        while (next < spans.size() && spans[next].range.lowerBound < end) ++next;
        return next;
    }
    bool inputtingStartsAt(uint64_t offset) const {
        return inputting && inputting->lowerBound <= offset && offset < inputting->upperBound;
    }
    bool overlapsInputting(ByteRange range) const {
        return inputting && range.lowerBound < inputting->upperBound && inputting->lowerBound < range.upperBound;
    }
};

// y moved by `delta`, saturating at the 64-bit bounds.
int64_t advancedY(int64_t y, int64_t delta);

// A height the measurer answered, never negative.
inline int32_t atLeastZero(int32_t height) { return height < 0 ? 0 : height; }

// The offset centring `width` in `available`, halving toward zero; never negative.
inline int32_t centredX(int32_t available, int32_t width) {
    const int64_t x = (int64_t{available} - width) / 2;
    return static_cast<int32_t>(x < 0 ? 0 : x);
}

} // namespace velto
