#pragma once

#include <QRectF>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/presentation/EditorDisplayLine.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"
#include "platform/spelling/NSRange.hpp"

namespace velto {

class EditorInlineRunTable;
class MarkdownSource;

// A bounded plain-text copy of the prose near the viewport, with the map
// from every copied piece back to its source bytes.
struct VeltoMacTextCheckingProjection {
    static constexpr int64_t maximumUTF16 = 16384;
    static constexpr uint64_t maximumSourceBytes = 32768;
    static constexpr int64_t maximumUnits = 2048;

    struct Unit {
        ByteRange sourceRange;
        NSRange checkedRange;
        std::string text;
        // UTF-16 offset → UTF-8 offset within `text`; none for ASCII text,
        // 0xFFFFFFFF between the two units of a surrogate pair.
        std::optional<std::vector<uint32_t>> byteBoundaryByUTF16;

        std::optional<uint64_t> sourceOffset(int64_t checkedOffset) const;
        friend bool operator==(const Unit&, const Unit&) = default;
    };

    std::u16string string;
    std::vector<Unit> units;
    uint64_t sourceGeneration = 0;
    bool exceededLimit = false;
    // Which build this is, bridge-wide; 0 for the empty projection.
    uint64_t serial = 0;

    static std::optional<ByteRange> sourceRange(int64_t checkedLocation, int64_t length, std::span<const Unit> units);
    static std::optional<int64_t> checkedOffset(uint64_t sourceOffset, std::span<const Unit> units);

    // What a build reads of a canvas.
    struct Input {
        const MarkdownSource& source;
        std::span<const EditorDisplayLine> lines;
        std::span<const SyntaxSpan> spans;
        const EditorInlineRunTable& runTable;
        QRectF visibleRect;
        double topMargin = 0;
    };
    static VeltoMacTextCheckingProjection build(const Input& input);

    friend bool operator==(const VeltoMacTextCheckingProjection&, const VeltoMacTextCheckingProjection&) = default;
};

} // namespace velto
