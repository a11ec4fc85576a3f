#pragma once

#include <cstdint>
#include <optional>

#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/incremental/SequentialBlockReader.hpp"
#include "markdown/incremental/StructuralState.hpp"

namespace velto {

// Carries a `StructuralState` forward over the source without the parser. It
// visits only the lines where a document-level construct spanning lines can
// open or close (found by searching their first bytes sixteen at a time) and
// decides each with the construct's own line test.
namespace StructuralScanner {

// A line is examined through at most this many bytes from its start; a longer
// line is never an opener or closer (defends against one enormous line).
inline constexpr uint64_t maximumLineBytes = 32768;
// A line outside the scanned window is first read through this many bytes,
// enough for a typical line; only a line that does not end inside them is
// read again through `maximumLineBytes`.
inline constexpr uint64_t shortLineBytes = 512;
// How far back a line start is searched for.
inline constexpr uint64_t maximumLineStartSearchBytes = 32768;
// Space or tab bytes that may precede an opener or closer on its line.
inline constexpr uint64_t maximumIndentBytes = 3;
// Bytes read from a line start by the safe-line test.
inline constexpr uint64_t safeLineProbeBytes = 32;
// A window served from the reader's buffer holds at least this many bytes,
// so that an end marker running past the bytes loaded is read whole.
inline constexpr int64_t minimumReaderWindowBytes = 16;
// Digits of an ordered-list marker.
inline constexpr uint64_t maximumListMarkerDigits = 10;

struct LineContext {
    const MarkdownSource& source;
    std::optional<ByteWindow> block; // the window being scanned, if any
    uint64_t* readEnd = nullptr;     // raised to the end of every line window read, when given
};

struct CandidateLine {
    LineFacts facts;
    ByteWindow window; // holds the whole line

    friend bool operator==(const CandidateLine&, const CandidateLine&) = default;
};

// The state at `to`, or where scanning stopped (a window that cannot be had, an
// undecided state). An undecided state, or `to` not after `from`, comes back
// unchanged. `readEnd`, when given, is raised to the end of the furthest
// bytes read, so that an edit starting after it leaves the state as it is.
StructuralState advance(const MarkdownSource& source, uint64_t from, uint64_t to, StructuralState state,
                        SequentialBlockReader* reader, uint64_t* readEnd = nullptr);

// The line containing `at`, when it can be read whole within
// `maximumLineBytes`. With `shallowIndent`, only up to three space or tab bytes
// may lie between the line start and `at`.
std::optional<CandidateLine> candidateLine(const LineContext& context, uint64_t at, bool shallowIndent);

// The start of the line containing `offset` (the byte after the last LF
// before it), searched at most `maximumLineStartSearchBytes` back.
std::optional<uint64_t> lineStart(uint64_t atOrBefore, const MarkdownSource& source);

// The latest line start p in [notBefore + 3, before] that follows a blank line
// (LF LF or LF CR LF before p) and passes the safe-line test.
std::optional<uint64_t> restartBoundary(const MarkdownSource& source, uint64_t before, uint64_t notBefore);

// Whether the line at `at` starts at the document level with no container
// open: not indented, not blank, no list, footnote or definition marker.
bool isSafeRestartLine(const MarkdownSource& source, uint64_t at);

} // namespace StructuralScanner
} // namespace velto
