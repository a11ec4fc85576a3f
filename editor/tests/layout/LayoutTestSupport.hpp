#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/layout/EditorLayout.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "editor/tests/presentation/FakeTextMeasurer.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {

// Lines printed in points, so a failing table row reads like its expectation.
inline void PrintTo(const EditorDisplayLine& line, std::ostream* out) {
    const auto points = [](int64_t units) { return static_cast<double>(units) / 65536.0; };
    *out << "[" << line.sourceRange.lowerBound << "," << line.sourceRange.upperBound << ") in ["
         << line.blockRange.lowerBound << "," << line.blockRange.upperBound << ") y " << points(line.y) << " h "
         << points(line.height) << " w " << points(line.width) << " depth " << line.indentDepth << " style "
         << static_cast<int>(line.style.kind()) << "/" << line.style.level() << " x " << points(line.x);
}

inline void PrintTo(const EditorLayoutSegment& segment, std::ostream* out) {
    *out << "[" << segment.range.lowerBound << "," << segment.range.upperBound << ") w "
         << static_cast<double>(segment.width) / 65536.0;
}

} // namespace velto

namespace velto::testing {

inline constexpr int32_t pt = FakeTextMeasurer::point;

inline StyleMetricsID layoutMetrics() {
    return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, 14, 1.0, 0);
}

// Whole-point spacing at 14-point body text: quotes 7 points, heading rules
// 7, table cells padded 2 points across and 1 down, at least 14 wide.
inline VeltoRhythm layoutRhythm() {
    VeltoRhythm rhythm;
    rhythm.quotePaddingEm = 0.5;
    rhythm.headingRuleOffset = 6;
    rhythm.tableCellPaddingXEm = {1, 7};
    rhythm.tableCellPaddingYEm = {1, 14};
    rhythm.tableMinimumContentEm = {1, 1};
    return rhythm;
}

// A display line written in whole points.
inline EditorDisplayLine line(ByteRange source, ByteRange block, int64_t y, int32_t height, int32_t width,
                              uint16_t depth = 0, EditorTextStyle style = EditorTextStyle::body, int32_t x = 0) {
    return {source, block, y * pt, height * pt, width * pt, depth, style, x * pt};
}

// A parsed document with the engine's shared objects, laid out with the fake
// measurer (body 7 points a byte, lines 20 points) at a given column width.
struct LaidOutDocument {
    explicit LaidOutDocument(std::string_view text, int32_t columnPoints = 400,
                             EditorLayoutOverflowPolicy policy = EditorLayoutOverflowPolicy::preserve,
                             const EditorTextMeasuring* custom = nullptr)
        : bytes(text.begin(), text.end()), source(bytes), spans(parsedSpans(source)),
          engine(custom ? *custom : measurer, columnPoints * pt, layoutMetrics(), 20 * pt, layoutRhythm(), policy,
                 tables, heights) {}

    EditorLayoutResult layout(std::optional<ByteRange> inputting = std::nullopt,
                              std::optional<EditorEmptyListPlaceholder> placeholder = std::nullopt,
                              std::span<const uint64_t> softBreaks = {}) {
        const EditorInlineRunTable runs(spans, &source, nullptr, nullptr);
        return engine.layout(source, spans, {0, source.byteCount()}, &runs, inputting, placeholder, softBreaks);
    }
    ByteRange of(std::string_view needle, std::size_t from = 0) const {
        const std::string text(bytes.begin(), bytes.end());
        const std::size_t at = text.find(needle, from);
        return {at, at + needle.size()};
    }

    std::vector<uint8_t> bytes;
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;
    FakeTextMeasurer measurer;
    TableMeasurement tables{1};
    EditorHeightEstimate heights;
    EditorLayout engine;
};

} // namespace velto::testing
