#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/presentation/EditorInlineRunTable.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// The visible text of a byte range as UTF-16, with the translation between
// its character offsets and source bytes. Text shown as itself maps
// character by character; a substitution maps as a whole to its bytes.
class VeltoMacAccessibilityOffsetMap {
public:
    VeltoMacAccessibilityOffsetMap() = default;
    // `sortedConcealed` sorted by lower bound and merged.
    VeltoMacAccessibilityOffsetMap(ByteRange range, std::span<const ByteRange> sortedConcealed,
                                   const EditorInlineRunTable& runTable, const MarkdownSource& source);

    // The visible band of a canvas, as its value reads it.
    static VeltoMacAccessibilityOffsetMap forBand(const class VeltoMacCanvasView& canvas);

    const QString& text() const { return text_; }
    ByteRange range() const { return range_; }
    // Bytes before the range map to 0, bytes at or after its end to the
    // text's length; a concealed byte maps to the next shown character.
    qsizetype characterOffset(uint64_t byte) const;
    // Offsets past the text map to the range's end.
    uint64_t byteOffset(qsizetype character) const;
    // The run shown at a character: where its text starts and ends, and the
    // run itself (bytes and style).
    struct RunAt {
        qsizetype start = 0;
        qsizetype end = 0;
        EditorInlineRun run;
    };
    std::optional<RunAt> run(qsizetype character) const;

private:
    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
        ByteRange bytes;
        bool direct = true;
        EditorInlineRunStyle style;
        std::string source; // the shown bytes of a direct piece
    };
    QString text_;
    ByteRange range_;
    std::vector<Piece> pieces_;
};

} // namespace velto
