#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Character, word, double-click and line questions over source byte offsets.
// Character and word questions decode a window of at most 2,048 bytes on each
// side of the offset into UTF-16, segment it and map the answer back to bytes;
// line questions scan the bytes directly. Nothing is kept between queries.
// Made on the spot for a query; main thread only.
class VeltoMacTextBoundaries {
public:
    static constexpr uint64_t windowReach = 2048;

    // The source bytes from `start` decoded as strict UTF-8: each ill-formed
    // sequence becomes one U+FFFD per maximal subpart.
    struct Window {
        uint64_t start = 0;
        std::u16string string;
        // For each UTF-16 index 0...L, the byte offset relative to `start`;
        // the second unit of a surrogate pair maps to its scalar's first byte.
        std::vector<uint64_t> byteAtUTF16{0};
        // For each relative byte offset 0...byte length, the UTF-16 index of
        // the scalar (or ill-formed sequence) holding it.
        std::vector<size_t> utf16AtByte{0};

        static Window decoding(uint64_t start, std::span<const uint8_t> bytes);

        size_t length() const { return string.size(); }
        uint64_t byteLength() const { return byteAtUTF16.back(); }
        uint64_t end() const { return start + byteLength(); }
        // The source offset of UTF-16 index `index`, clamped to 0...L first.
        uint64_t sourceOffset(size_t index) const;
        // The UTF-16 index at a source offset clamped into the window.
        size_t utf16Index(uint64_t ofByte) const;
        // The extended grapheme cluster holding `index` (empty at or past L).
        Unicode::Utf16Range composedCharacterRange(size_t index) const;
        // The word, run of spaces or character at `index`.
        Unicode::Utf16Range wordOrCharacterRange(size_t index) const;
        // Forward: the end of the first word ending after `index`, else L.
        // Backward: the start of the last word starting before it, else 0.
        size_t nextWord(size_t index, bool forward) const;
    };

    // A decomposing backward deletion: replace `range` by `replacement` and
    // put the caret at `caret`.
    struct DecomposingDeletion {
        ByteRange range;
        std::string replacement;
        uint64_t caret = 0;
        friend bool operator==(const DecomposingDeletion&, const DecomposingDeletion&) = default;
    };

    explicit VeltoMacTextBoundaries(const MarkdownSource& source) : source_(source) {}

    Window window(uint64_t around) const;
    uint64_t scalarStart(uint64_t atOrBefore) const;

    uint64_t previousCharacterBoundary(uint64_t before) const;
    uint64_t nextCharacterBoundary(uint64_t after) const;
    std::optional<DecomposingDeletion> decomposingDeletion(uint64_t before) const;

    uint64_t previousWordStart(uint64_t before) const;
    uint64_t nextWordEnd(uint64_t after) const;
    // Word motion: the same answers as previousWordStart and nextWordEnd.
    uint64_t previousWordBoundary(uint64_t before) const;
    uint64_t nextWordBoundary(uint64_t after) const;

    ByteRange doubleClickRange(uint64_t at) const;
    ByteRange wordRange(ByteRange expanding) const;

    uint64_t lineStart(uint64_t of) const;
    uint64_t lineEnd(uint64_t of) const;
    // The line around `containing` without its line feed, or nothing when it
    // reaches more than `limit` bytes either way from the offset.
    std::optional<ByteRange> lineRange(uint64_t containing, uint64_t limit) const;
    bool isLineFeed(uint64_t at) const;

private:
    const MarkdownSource& source_;
};

} // namespace velto
