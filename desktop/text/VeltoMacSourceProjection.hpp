#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Utf16Range.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Which source bytes produced which part of a drawn line's string, piece by
// piece, for mapping both ways between source byte offsets and rendered
// UTF-16 offsets (caret, selection and highlights one way, hits the other).
//
// Invariants: rendered ranges touch, start at 0 and cover `string`; source
// ranges ascend.
struct VeltoMacSourceProjection {
    struct Unit {
        ByteRange sourceRange;
        Utf16Range renderedRange; // offsets in `string`
        bool isDirect = false; // shows its source text unchanged
        bool isImage = false;  // an inline image placeholder
        std::optional<ByteRange> linkRange;
        bool isLinkLeadingEdge = false;  // holds the link's first visible byte
        bool isLinkTrailingEdge = false; // holds the end of its last visible stretch

        friend bool operator==(const Unit&, const Unit&) = default;
    };

    // The line's range, widened to the markers of code chips whose padding it shows.
    ByteRange sourceRange;
    std::u16string string;
    std::vector<Unit> units;

    std::size_t renderedOffset(uint64_t sourceOffset, const MarkdownSource& source) const;
    uint64_t sourceOffset(std::ptrdiff_t renderedOffset, const MarkdownSource& source) const;
    std::vector<ByteRange> imageSourceRanges() const;

    friend bool operator==(const VeltoMacSourceProjection&, const VeltoMacSourceProjection&) = default;
};

} // namespace velto
