#pragma once

#include <cstdint>

#include "editor/presentation/EditorTextMeasuring.hpp"

namespace velto::testing {

// Fixed widths per byte and fixed line heights per style, in 16.16 units, so
// presentation tests never depend on fonts: body 7 points a byte, code 8,
// headings and bold text 9; lines 20 points (headings 30, code 18).
class FakeTextMeasurer : public EditorTextMeasuring {
public:
    static constexpr int32_t point = 65536;

    using EditorTextMeasuring::width;

    int32_t width(ByteRange range, const MarkdownSource&, EditorTextStyle style) const override {
        return static_cast<int32_t>(range.count()) * perByte(style);
    }
    int32_t lineHeight(EditorTextStyle style) const override {
        switch (style.kind()) {
        case EditorTextStyle::Case::heading: return 30 * point;
        case EditorTextStyle::Case::code: return 18 * point;
        default: return 20 * point;
        }
    }
    int32_t spaceWidth(EditorTextStyle style) const override { return perByte(style); }

    static int32_t perByte(EditorTextStyle style) {
        switch (style.kind()) {
        case EditorTextStyle::Case::code: return 8 * point;
        case EditorTextStyle::Case::body: return 7 * point;
        default: return 9 * point;
        }
    }
};

} // namespace velto::testing
