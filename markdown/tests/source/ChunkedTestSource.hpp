/*
 * Provides a MarkdownSource for tests that forces callers to cope with short, short-lived windows.
 * bytes() clamps the range, cuts it to the window size and copies it into one shared arena, so a
 * window is valid only until the next non-empty read. The two scans go straight to the stored
 * bytes and leave the arena alone.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "markdown/source/MarkdownSource.hpp"

namespace velto::testing {

// A source that answers at most `windowBytes` per window, copied into a
// scratch arena that the next read overwrites, as an editable source does.
class ChunkedTestSource final : public MarkdownSource {
public:
    ChunkedTestSource(std::vector<uint8_t> bytes, uint64_t windowBytes)
        : bytes_(std::move(bytes)), windowBytes_(windowBytes), arena_(windowBytes) {}

    uint64_t byteCount() const override { return bytes_.size(); }
    // Has to agree with the generation stamped on the windows in bytes().
    uint64_t generation() const override { return 7; }

    ByteWindow bytes(ByteRange range) const override {
        const ByteRange clamped = range.clamped(byteCount());
        // With 21 bytes and 4-byte windows, a request for 2 to 19 is answered with 2 to 6; the
        // caller must ask again from 6.
        const uint64_t upper = std::min(clamped.upperBound, clamped.lowerBound + windowBytes_);
        if (clamped.lowerBound >= upper) {
            return ByteWindow::empty(clamped.lowerBound, 7);
        }
        // Wipes the whole arena first, so a span kept from an earlier and longer read shows 0xEE
        // in its tail instead of plausible old text.
        std::fill(arena_.begin(), arena_.end(), 0xEE);
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(clamped.lowerBound),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(upper), arena_.begin());
        // Empty answers return earlier and are not counted.
        ++reads_;
        return ByteWindow{ByteRange{clamped.lowerBound, upper},
                          std::span<const uint8_t>(arena_.data(), upper - clamped.lowerBound), 7};
    }

    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override {
        // The byte at `from` is examined first, unlike in scanBackward.
        for (uint64_t offset = from; offset < byteCount(); ++offset) {
            if (predicate(bytes_[offset])) {
                return offset;
            }
        }
        return std::nullopt;
    }
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override {
        // `from` is exclusive. The offset stays one above the byte examined, so the unsigned
        // counter stops at 0 without wrapping.
        for (uint64_t offset = std::min<uint64_t>(from, byteCount()); offset > 0; --offset) {
            if (predicate(bytes_[offset - 1])) {
                return offset - 1;
            }
        }
        return std::nullopt;
    }

    uint64_t reads() const { return reads_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t windowBytes_;
    // Mutable because bytes() is const yet rewrites it; const reads therefore must not run on two
    // threads at once.
    mutable std::vector<uint8_t> arena_;
    mutable uint64_t reads_ = 0;
};

} // namespace velto::testing
