/*
 * Answers windows and scans straight from a document's mapped bytes, without copying them. The
 * span and its length are taken once, at construction, and later lookups rely on both staying
 * unchanged. Sequential reads take another path: they go through the document's own read call into
 * the caller's buffer.
 */
#include "markdown/source/MappedMarkdownSource.hpp"

#include <algorithm>

namespace velto {

MappedMarkdownSource::MappedMarkdownSource(std::shared_ptr<const VeltoMappedDocument> document)
    : document_(std::move(document)) {
    // The span outlives the callback that hands it out, so it depends on document_ being held. The
    // document must not be null, as it is dereferenced here.
    base_ = document_->withUnsafeBytes([](std::span<const uint8_t> bytes) { return bytes; });
    byteCount_ = base_.size();
}

ByteWindow MappedMarkdownSource::bytes(ByteRange range) const {
    const ByteRange clamped = range.clamped(byteCount_);
    if (clamped.lowerBound >= clamped.upperBound) {
        return ByteWindow::empty(clamped.lowerBound);
    }
    return ByteWindow{clamped, base_.subspan(clamped.lowerBound, clamped.count()), 0};
}

std::optional<ByteWindow> MappedMarkdownSource::contiguousBytes(ByteRange range) const {
    ByteWindow window = bytes(range);
    if (window.isEmpty()) {
        return std::nullopt;
    }
    return window;
}

std::optional<uint64_t> MappedMarkdownSource::scanForward(uint64_t from, BytePredicate predicate) const {
    for (uint64_t offset = from; offset < byteCount_; ++offset) {
        if (predicate(base_[offset])) {
            return offset;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> MappedMarkdownSource::scanBackward(uint64_t from, BytePredicate predicate) const {
    // `from` is exclusive and may exceed the size; the first byte tested is then the last one
    // mapped.
    for (uint64_t offset = std::min(from, byteCount_); offset > 0; --offset) {
        if (predicate(base_[offset - 1])) {
            return offset - 1;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> MappedMarkdownSource::readSequential(ByteRange range, std::span<uint8_t> buffer) const {
    // Clamping keeps the request within the length recorded at construction.
    const ByteRange clamped = range.clamped(byteCount_);
    return static_cast<uint64_t>(document_->read(clamped, buffer));
}

} // namespace velto
