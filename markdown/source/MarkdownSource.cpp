/*
 * Supplies the shared parts of the read interface: defaults that offer no direct or sequential
 * access, and copying reads built on the virtual `bytes`. Text reads go through the byte copy and
 * are then decoded.
 */
#include "markdown/source/MarkdownSource.hpp"

#include "markdown/base/Utf8.hpp"

namespace velto {

std::optional<ByteWindow> MarkdownSource::contiguousBytes(ByteRange) const { return std::nullopt; }

std::optional<uint64_t> MarkdownSource::readSequential(ByteRange, std::span<uint8_t>) const { return std::nullopt; }

std::vector<uint8_t> MarkdownSource::readBytes(ByteRange range) const {
    std::vector<uint8_t> result;
    if (range.lowerBound >= range.upperBound) {
        return result;
    }
    // Capacity of the request, capped by what exists so an oversized range
    // cannot reserve memory for bytes that are not there.
    const uint64_t available = byteCount() > range.lowerBound ? byteCount() - range.lowerBound : 0;
    // With 100 bytes in the source, a request for 90..<500 reserves 10.
    result.reserve(static_cast<std::size_t>(std::min(range.count(), available)));
    uint64_t cursor = range.lowerBound;
    while (cursor < range.upperBound) {
        const ByteWindow window = bytes(ByteRange{cursor, range.upperBound});
        // An empty window would loop forever, and one starting elsewhere would leave a gap or
        // repeat bytes, so the copy ends with what it has.
        if (window.isEmpty() || window.range.lowerBound != cursor) {
            break;
        }
        result.insert(result.end(), window.bytes.begin(), window.bytes.end());
        cursor = window.range.upperBound;
    }
    return result;
}

std::string MarkdownSource::readText(ByteRange range) const {
    const std::vector<uint8_t> bytes = readBytes(range);
    return Utf8::decodeReplacingInvalid(bytes);
}

} // namespace velto
