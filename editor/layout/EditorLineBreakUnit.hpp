#pragma once

#include <cstdint>
#include <optional>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// The unit handed to line breaking: bytes that stay on one line, a place where
// a line may break, or the end of a line.
struct EditorLayoutPiece {
    enum class Kind : uint8_t {
        word,        // `range` must stay on one line
        opportunity, // a line may break here; `range`, if any, is dropped at a break
        forcedBreak, // a line ends here
    };
    Kind kind = Kind::word;
    std::optional<ByteRange> range;

    static constexpr EditorLayoutPiece word(ByteRange range) { return {Kind::word, range}; }
    static constexpr EditorLayoutPiece opportunity(std::optional<ByteRange> range) {
        return {Kind::opportunity, range};
    }
    static constexpr EditorLayoutPiece forcedBreak() { return {Kind::forcedBreak, std::nullopt}; }

    friend constexpr bool operator==(const EditorLayoutPiece&, const EditorLayoutPiece&) = default;
};

// Every word and space of a paragraph becomes one: keep it small.
static_assert(sizeof(EditorLayoutPiece) == 32, "EditorLayoutPiece is built per word");

// One broken line, or one line's worth of a split word: its bytes and measured width.
struct EditorLayoutSegment {
    ByteRange range;
    int32_t width = 0;

    friend constexpr bool operator==(EditorLayoutSegment, EditorLayoutSegment) = default;
};

} // namespace velto
