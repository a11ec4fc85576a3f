#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"

namespace velto::ParagraphSyntax {

// The state word of an ordinary open paragraph.
inline constexpr uint64_t leafStateWord = 0;
// Marks, in recorded checkpoints only, an open paragraph whose content so far
// is plain text, so a parse may resume inside it. Never labels a live paragraph.
inline constexpr uint64_t checkpointSafeLeafStateWord = uint64_t{1} << 63;
// Marks, in recorded checkpoints only, an open paragraph with markup at a
// line start no inline construct runs over, so a parse may resume there.
// Never labels a live paragraph.
inline constexpr uint64_t checkpointMarkupLeafStateWord = checkpointSafeLeafStateWord | (uint64_t{1} << 62);

// Whether a paragraph's state word is one of the checkpoint marks.
constexpr bool isCheckpointLeafStateWord(uint64_t stateWord) {
    return stateWord == checkpointSafeLeafStateWord || stateWord == checkpointMarkupLeafStateWord;
}

// From the indentation end to the line end; trailing whitespace stays inside.
constexpr ByteRange contentRange(const LineFacts& facts, const ByteWindow&) {
    return ByteRange{facts.indentEnd, facts.lineRange.upperBound};
}

} // namespace velto::ParagraphSyntax
