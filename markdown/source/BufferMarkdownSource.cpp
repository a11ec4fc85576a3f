/*
 * Copies the given bytes once and answers windows and scans from that copy. Reads go through
 * bytes(), which clamps the range first; contiguousBytes() builds on it and differs just in how it
 * reports an empty result. Nothing changes after construction, so the generation stays 0.
 */
#include "markdown/source/BufferMarkdownSource.hpp"

#include <algorithm>
#include <cstring>

namespace velto {

BufferMarkdownSource::BufferMarkdownSource(std::span<const uint8_t> bytes)
    : storage_(new uint8_t[std::max<std::size_t>(bytes.size(), 1)]), byteCount_(bytes.size()) {
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(storage_.get(), bytes.data(), bytes.size());
    }
}

ByteWindow BufferMarkdownSource::bytes(ByteRange range) const {
    const ByteRange clamped = range.clamped(byteCount_);
    if (clamped.lowerBound >= clamped.upperBound) {
        return ByteWindow::empty(clamped.lowerBound);
    }
    return ByteWindow{clamped,
                      std::span<const uint8_t>(storage_.get() + clamped.lowerBound,
                                               static_cast<std::size_t>(clamped.count())),
                      0};
}

std::optional<ByteWindow> BufferMarkdownSource::contiguousBytes(ByteRange range) const {
    ByteWindow window = bytes(range);
    if (window.isEmpty()) {
        return std::nullopt;
    }
    return window;
}

std::optional<uint64_t> BufferMarkdownSource::scanForward(uint64_t from, BytePredicate predicate) const {
    for (uint64_t offset = from; offset < byteCount_; ++offset) {
        if (predicate(storage_[offset])) {
            return offset;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> BufferMarkdownSource::scanBackward(uint64_t from, BytePredicate predicate) const {
    // `from` is exclusive: 5 tests offset 4 first. Counting one above the tested byte lets the
    // unsigned loop stop at 0 without wrapping.
    for (uint64_t offset = std::min(from, byteCount_); offset > 0; --offset) {
        if (predicate(storage_[offset - 1])) {
            return offset - 1;
        }
    }
    return std::nullopt;
}

} // namespace velto
