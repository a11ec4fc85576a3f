/*
 * Builds the shown text of a byte range run by run and records, for each run with text, where it
 * sits in both the UTF-16 text and the source. Both translations and the run lookup binary search
 * that one list, so its pieces must ascend in bytes as well as characters. Inside directly shown
 * text the offset is found by walking the UTF-8 sequences from the piece's start.
 */
#include "desktop/canvas/accessibility/VeltoMacAccessibilityOffsetMap.hpp"

#include <algorithm>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"

namespace velto {

namespace {

// UTF-16 units of the UTF-8 sequence starting with `lead`, and its length.
std::pair<qsizetype, uint64_t> sequence(unsigned char lead) {
    // Sequences of four bytes become a surrogate pair, hence two units. A stray continuation byte
    // falls through to the last line and counts as one byte, so a walk moves forward on every
    // step.
    if (lead < 0x80) return {1, 1};
    if (lead >= 0xF0) return {2, 4};
    if (lead >= 0xE0) return {1, 3};
    if (lead >= 0xC0) return {1, 2};
    return {1, 1};
}

} // namespace

VeltoMacAccessibilityOffsetMap::VeltoMacAccessibilityOffsetMap(ByteRange range,
                                                               std::span<const ByteRange> sortedConcealed,
                                                               const EditorInlineRunTable& runTable,
                                                               const MarkdownSource& source)
    : range_(range) {
    VeltoMacAccessibilityRuns::forEach(range, sortedConcealed, runTable, source, [&](const EditorInlineRun& run) {
        Piece piece;
        piece.start = text_.size();
        piece.bytes = run.range;
        piece.style = run.style;
        if (run.substitution) {
            piece.direct = false;
            text_ += QString::fromStdString(*run.substitution);
        } else {
            piece.source = source.readText(run.range);
            text_ += QString::fromStdString(piece.source);
        }
        piece.length = text_.size() - piece.start;
        // A run without text gets no piece, which keeps the character starts strictly increasing
        // for the searches.
        if (piece.length > 0) pieces_.push_back(std::move(piece));
    });
}

qsizetype VeltoMacAccessibilityOffsetMap::characterOffset(uint64_t byte) const {
    if (byte <= range_.lowerBound) return 0;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), byte,
                                  [](uint64_t value, const Piece& p) { return value < p.bytes.upperBound; });
    if (piece == pieces_.end()) return text_.size();
    // A concealed byte lies before the found piece and a substitution cannot be split, so both map
    // to the piece's start.
    if (byte <= piece->bytes.lowerBound || !piece->direct) return piece->start;
    qsizetype units = 0;
    uint64_t at = 0;
    const uint64_t wanted = byte - piece->bytes.lowerBound;
    // Example: a piece starting at character 5 and byte 10 shows "a", a two-byte letter and a
    // four-byte emoji. Byte 13 is 3 bytes in, two steps give 2 units, and the result is 7. Byte
    // 12, inside the letter, also gives 7.
    while (at < wanted && at < piece->source.size()) {
        const auto [width, length] = sequence(static_cast<unsigned char>(piece->source[at]));
        units += width;
        at += length;
    }
    return piece->start + std::min(units, piece->length);
}

uint64_t VeltoMacAccessibilityOffsetMap::byteOffset(qsizetype character) const {
    if (character <= 0) return range_.lowerBound;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), character,
                                  [](qsizetype value, const Piece& p) { return value < p.start + p.length; });
    if (piece == pieces_.end()) return range_.upperBound;
    if (!piece->direct || character <= piece->start) return piece->bytes.lowerBound;
    qsizetype units = 0;
    uint64_t at = 0;
    const qsizetype wanted = character - piece->start;
    // In the same example character 7 leads back to byte 13, while character 8, the middle of the
    // surrogate pair, moves on to byte 17, the end of the emoji.
    while (units < wanted && at < piece->source.size()) {
        const auto [width, length] = sequence(static_cast<unsigned char>(piece->source[at]));
        units += width;
        at += length;
    }
    return std::min(piece->bytes.lowerBound + at, piece->bytes.upperBound);
}

std::optional<VeltoMacAccessibilityOffsetMap::RunAt> VeltoMacAccessibilityOffsetMap::run(qsizetype character) const {
    const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), character,
                                        [](qsizetype value, const Piece& p) { return value < p.start + p.length; });
    // A negative offset would otherwise match the first piece.
    if (character < 0 || piece == pieces_.end()) return std::nullopt;
    return RunAt{piece->start, piece->start + piece->length, EditorInlineRun{piece->bytes, piece->style, {}, {}}};
}

VeltoMacAccessibilityOffsetMap VeltoMacAccessibilityOffsetMap::forBand(const VeltoMacCanvasView& canvas) {
    if (!canvas.editPath()) return {};
    static const EditorInlineRunTable emptyTable;
    const auto band = canvas.accessibilityVisibleCharacterRange();
    const ByteRange range{static_cast<uint64_t>(band.location), static_cast<uint64_t>(band.location + band.length)};
    const bool source = canvas.mode() == VeltoMacCanvasView::Mode::sourceCode;
    // Source mode conceals nothing and uses the empty run table.
    const auto concealed = source ? std::vector<ByteRange>{} : VeltoMacAccessibilityRuns::sortedConcealed(canvas.concealedRanges());
    return {range, concealed, source ? emptyTable : canvas.runTable(), *canvas.editPath()->source()};
}

} // namespace velto
