#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/layout/EditorLayout.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "editor/tests/presentation/FakeTextMeasurer.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto::testing {

inline constexpr int32_t pt = FakeTextMeasurer::point;

inline StyleMetricsID layoutMetrics() {
    return StyleMetricsID(VeltoThemeName::veltoDark, VeltoAppearance::dark, 14, 1.0, 0);
}

// A parsed document with the engine's shared objects, laid out with the fake
// measurer (body 7 points a byte, lines 20 points) at a given column width.
struct LaidOutDocument {
    explicit LaidOutDocument(std::string_view text, int32_t columnPoints = 400,
                             EditorLayoutOverflowPolicy policy = EditorLayoutOverflowPolicy::preserve,
                             const EditorTextMeasuring* custom = nullptr)
        : bytes(text.begin(), text.end()), source(bytes), spans(parsedSpans(source)),
          engine(custom ? *custom : measurer, columnPoints * pt, layoutMetrics(), 20 * pt, VeltoRhythm{}, policy,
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
