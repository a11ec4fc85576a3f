#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/source/PhysicalLine.hpp"

namespace velto {

// Line and column facts computed from bytes already in a window. Lines end at
// LF, CR LF or a lone CR; only space and tab are whitespace; columns count
// bytes and a tab advances to the next multiple of `tabStopColumns`.
// Offsets passed in must lie inside the window passed (caller's obligation).
namespace ByteScanner {

inline constexpr uint8_t space = 0x20;
inline constexpr uint8_t tab = 0x09;
inline constexpr uint8_t lineFeed = 0x0A;
inline constexpr uint8_t carriageReturn = 0x0D;
inline constexpr int64_t tabStopColumns = 4;

constexpr bool isSpaceOrTab(uint8_t byte) { return byte == space || byte == tab; }

// The column after a tab at `column`.
constexpr int64_t nextTabStop(int64_t column) { return column + tabStopColumns - column % tabStopColumns; }

// The line starting at `lineStart`; an empty line when `lineStart` is the
// source end; nothing when the window does not hold the line start.
std::optional<PhysicalLine> physicalLine(const ByteWindow& window, uint64_t lineStart, uint64_t sourceEnd);

// Facts of the segment from `segmentStart` (at most the line's content end).
LineFacts segmentFacts(const ByteWindow& window, const PhysicalLine& line, uint64_t segmentStart,
                       int64_t startColumn);

// Column reached at `to` walking from `from` at `startColumn`.
int64_t column(const ByteWindow& window, uint64_t from, uint64_t to, int64_t startColumn);

// Walks up to `columns` columns of leading whitespace from the segment start;
// answers (offset, column). A tab that would pass the target is only partly
// consumed: the offset stays at the tab and the column equals the target.
std::pair<uint64_t, int64_t> advance(int64_t columns, const ByteWindow& window, const LineFacts& facts);

// End of `range` after dropping trailing spaces and tabs.
uint64_t trimTrailingWhitespace(const ByteWindow& window, ByteRange range);

// Number of consecutive bytes equal to `byte` from `from`, stopping at `to`.
uint64_t runLength(uint8_t byte, const ByteWindow& window, uint64_t from, uint64_t to);

// True when `range` is empty or holds only spaces and tabs.
bool isOnlyWhitespace(const ByteWindow& window, ByteRange range);

} // namespace ByteScanner
} // namespace velto
