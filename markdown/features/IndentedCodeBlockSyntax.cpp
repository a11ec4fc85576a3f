/*
 * Turns a line's column-based indentation into the byte range of its code.
 */
#include "markdown/features/IndentedCodeBlockSyntax.hpp"

#include "markdown/source/ByteScanner.hpp"

namespace velto::IndentedCodeBlockSyntax {

ByteRange contentRange(const LineFacts& facts, const ByteWindow& window) {
    const uint64_t lineEnd = facts.lineRange.upperBound;
    uint64_t start = ByteScanner::advance(minimumIndentColumns, window, facts).first;
    // Testing the bound first keeps this read inside the line.
    if (start < lineEnd && window.byte(start) == ByteScanner::tab) {
        ++start;
    }
    return ByteRange{start, lineEnd};
}

} // namespace velto::IndentedCodeBlockSyntax
