#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/source/MarkdownSource.hpp"

// Code fences: an opening run of three or more backticks or tildes with an
// optional info string, closed by a run of the same byte at least as long.
// The editing engine also matches raw lines with `exactTripleBacktickOpening`.
namespace velto::FencedCodeBlockSyntax {

inline constexpr uint8_t backtick = 0x60;
inline constexpr uint8_t tilde = 0x7E;
inline constexpr uint64_t minimumRunLength = 3;
inline constexpr int64_t maximumIndentColumns = 3;

// Indentation from which a closing run is content instead.
inline constexpr int64_t codeIndentColumns = 4;

struct OpenMatch {
    uint8_t character = backtick;
    ByteRange marker;                   // the opening run
    std::optional<ByteRange> infoString; // the rest of the line, trimmed; absent when empty
    uint64_t stateWord = 0;

    friend constexpr bool operator==(const OpenMatch&, const OpenMatch&) = default;
};

// The fields of a fenced block's leaf state word: fence byte in bits 0-7, run
// length (clamped to 65535) in bits 8-23, indentation of the opening fence
// (clamped to 0...255) in bits 24-31.
struct FenceState {
    uint8_t character = backtick;
    uint64_t runLength = 0;
    int64_t indentColumns = 0;

    friend constexpr bool operator==(FenceState, FenceState) = default;
};

constexpr uint64_t packState(uint8_t character, uint64_t runLength, int64_t indentColumns) {
    const uint64_t run = runLength > 0xFFFF ? 0xFFFF : runLength;
    const uint64_t indent = indentColumns < 0 ? 0 : indentColumns > 0xFF ? 0xFF : static_cast<uint64_t>(indentColumns);
    return uint64_t{character} | (run << 8) | (indent << 24);
}
constexpr FenceState unpackState(uint64_t stateWord) {
    return FenceState{static_cast<uint8_t>(stateWord & 0xFF), (stateWord >> 8) & 0xFFFF,
                      static_cast<int64_t>((stateWord >> 24) & 0xFF)};
}

// An opening fence on the line segment.
std::optional<OpenMatch> openMatch(const LineFacts& facts, const ByteWindow& window);

// The closing run of the block whose state word is given, when this line closes it.
std::optional<ByteRange> closeMatch(const LineFacts& facts, const ByteWindow& window, uint64_t stateWord);

// Exactly three backticks (after at most three spaces) opening a fence on the
// raw line lineStart..<lineEnd of `source`, outside any container parsing.
struct TripleBacktickOpening {
    ByteRange indent; // the skipped spaces
    ByteRange marker; // the three backticks

    friend constexpr bool operator==(TripleBacktickOpening, TripleBacktickOpening) = default;
};
std::optional<TripleBacktickOpening> exactTripleBacktickOpening(uint64_t lineStart, uint64_t lineEnd,
                                                                const MarkdownSource& source);

} // namespace velto::FencedCodeBlockSyntax
