/*
 * Finds line boundaries in a source by scanning for line feeds, so a lone carriage return does not
 * end a line here. Offsets are bytes, and the line feed belongs to the line it ends.
 */
#include "editor/editing/EditorLines.hpp"

#include <algorithm>

namespace velto::EditorLines {

std::vector<uint8_t> boundedBytes(ByteRange range, const MarkdownSource& source) {
    if (range.upperBound > source.byteCount() || range.lowerBound > range.upperBound) return {};
    return source.readBytes(range);
}

uint64_t lineEnd(uint64_t from, const MarkdownSource& source) {
    return source.scanForward(from, [](uint8_t byte) { return byte == 0x0A; }).value_or(source.byteCount());
}

uint64_t contentEnd(uint64_t from, const MarkdownSource& source) {
    const uint64_t end = lineEnd(from, source);
    // Keeps the result from falling before `from`, and end - 1 from wrapping at zero. In "a b CR
    // LF" without the blanks, offset 0 gives 2, but offset 3, already past the carriage return,
    // gives 3.
    if (end == source.byteCount() || end == 0 || end - 1 < from) return end;
    const std::vector<uint8_t> before = boundedBytes({end - 1, end}, source);
    return !before.empty() && before[0] == 0x0D ? end - 1 : end;
}

uint64_t lineStart(uint64_t offset, const MarkdownSource& source) {
    uint64_t clamped = std::min(offset, source.byteCount());
    auto feed = source.scanBackward(clamped, [](uint8_t byte) { return byte == 0x0A; });
    return feed ? *feed + 1 : 0;
}

std::vector<uint64_t> lineStarts(uint64_t lower, uint64_t upper, const MarkdownSource& source) {
    const uint64_t count = source.byteCount();
    std::vector<uint64_t> starts;
    if (count == 0) return starts;
    uint64_t first = lineStart(lower, source);
    starts.push_back(first);
    // An `upper` below `lower` is treated as a caret at `lower`.
    const uint64_t end = std::min(std::max(lower, upper), count);
    uint64_t cursor = first;
    while (cursor < end) {
        ByteWindow window = source.bytes({cursor, end});
        // An empty window would leave the cursor where it is and repeat the loop forever.
        if (window.isEmpty()) break;
        for (std::size_t index = 0; index < window.bytes.size(); ++index) {
            if (window.bytes[index] != 0x0A) continue;
            uint64_t next = window.range.lowerBound + index + 1;
            // For the four bytes "a LF b LF" and the range 0 to 4 the result is 0 and 2; the last
            // feed would give 4, which is the end of the text.
            if (next < count) starts.push_back(next);
        }
        cursor = window.range.upperBound;
    }
    return starts;
}

} // namespace velto::EditorLines
