#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "markdown/base/ByteRange.hpp"

namespace velto {

// The folded query and a sliding window of folded text, searched with
// Boyer-Moore-Horspool. Every folded byte remembers the source range of the
// scalar that produced it, so matches are reported in source bytes.
//
// Invariants: `folded`, `sourceStart` and `sourceEnd` have the same length;
// all folded bytes of one scalar carry the same start and end; after a
// search that ran to its end at most the last m - 1 searched bytes (m the
// query's length) plus any not yet reached remain.
class FoldedStream {
public:
    // `query` is the folded query and must not be empty.
    explicit FoldedStream(std::vector<uint8_t> query);

    const std::vector<uint8_t>& query() const { return query_; }
    const std::array<int64_t, 256>& skip() const { return skip_; }
    const std::vector<uint8_t>& folded() const { return folded_; }
    const std::vector<uint64_t>& sourceStart() const { return sourceStart_; }
    const std::vector<uint64_t>& sourceEnd() const { return sourceEnd_; }
    int64_t searchFrom() const { return searchFrom_; }

    // Appends the folded bytes of one scalar with its source range.
    void append(std::span<const uint8_t> foldedBytes, uint64_t sourceStart, uint64_t sourceEnd);
    // Appends one folded byte of a one-byte scalar at `offset` (the all-ASCII route).
    void appendByte(uint8_t foldedByte, uint64_t offset) {
        folded_.push_back(foldedByte);
        sourceStart_.push_back(offset);
        sourceEnd_.push_back(offset + 1);
    }
    // Empties the folded text (keeping its storage); the next search starts at 0.
    void reset();

    // Searches from `searchFrom` and hands each match's source range to
    // `handler`, which answers whether to go on. Matches never overlap in the
    // folded text. When the handler stops, the window is kept with
    // `searchFrom` at the stopping match; otherwise the bytes that can no
    // longer begin a match are dropped.
    template <typename Handler>
    void search(Handler&& handler);

    // Source offset of the first folded byte not yet searched, if any.
    std::optional<uint64_t> firstUnsearchedSourceStart() const {
        if (searchFrom_ < static_cast<int64_t>(folded_.size())) {
            return sourceStart_[static_cast<std::size_t>(searchFrom_)];
        }
        return std::nullopt;
    }

private:
    void dropSearched(int64_t position);

    std::vector<uint8_t> query_;
    std::array<int64_t, 256> skip_{};
    std::vector<uint8_t> folded_;
    std::vector<uint64_t> sourceStart_;
    std::vector<uint64_t> sourceEnd_;
    int64_t searchFrom_ = 0;
};

template <typename Handler>
void FoldedStream::search(Handler&& handler) {
    const int64_t m = static_cast<int64_t>(query_.size());
    const int64_t count = static_cast<int64_t>(folded_.size());
    const uint8_t* text = folded_.data();
    const uint8_t* needle = query_.data();
    int64_t p = searchFrom_;
    if (m == 0) {
        return;
    }
    while (p + m <= count) {
        int64_t k = m - 1;
        while (k >= 0 && text[p + k] == needle[k]) {
            --k;
        }
        if (k < 0) {
            const ByteRange range(sourceStart_[static_cast<std::size_t>(p)],
                                  sourceEnd_[static_cast<std::size_t>(p + m - 1)]);
            if (!handler(range)) {
                searchFrom_ = p;
                return;
            }
            p += m;
        } else {
            p += skip_[text[p + m - 1]];
        }
    }
    dropSearched(p);
}

} // namespace velto
