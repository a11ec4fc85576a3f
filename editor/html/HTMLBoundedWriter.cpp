/*
 * Enforces the output limit and gathers small writes into larger sink calls. The limit is checked
 * before anything is buffered or sent, and the buffer is emptied before a write that would
 * overfill it.
 */
#include "editor/html/HTMLBoundedWriter.hpp"

#include <algorithm>

namespace velto {

HTMLBoundedWriter::HTMLBoundedWriter(uint64_t limit, EditorHTMLSink sink) : limit_(limit), sink_(std::move(sink)) {
    buffer_.reserve(bufferBytes);
}

HTMLBoundedWriter::Status HTMLBoundedWriter::write(std::string_view text) {
    const uint64_t count = text.size();
    // Subtracting avoids a sum that could wrap: with limit 100, 80 bytes accepted and 30 more
    // offered, 100 - 30 = 70 is below 80, so the write is refused. The first test keeps the
    // subtraction from going below zero.
    if (count > limit_ || limit_ - count < byteCount_) {
        return std::unexpected(EditorHTMLExportError::outputLimitExceeded(limit_));
    }
    // Also keeps the order for large strings: any buffered byte plus 65,536 or more exceeds the
    // size, so older bytes leave first.
    if (buffer_.size() + count > bufferBytes) {
        if (Status flushed = flush(); !flushed) {
            return flushed;
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (count < bufferBytes) {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    } else {
        // A string of 150,000 bytes goes out as 65,536, 65,536 and 18,928.
        for (uint64_t at = 0; at < count; at += bufferBytes) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(bufferBytes, count - at));
            if (auto delivered = sink_(std::span<const uint8_t>(bytes + at, chunk)); !delivered) {
                return std::unexpected(delivered.error());
            }
        }
    }
    byteCount_ += count;
    return {};
}

HTMLBoundedWriter::Status HTMLBoundedWriter::flush() {
    if (buffer_.empty()) {
        return {};
    }
    if (auto delivered = sink_(std::span<const uint8_t>(buffer_)); !delivered) {
        return std::unexpected(delivered.error());
    }
    buffer_.clear();
    return {};
}

} // namespace velto
