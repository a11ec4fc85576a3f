/*
 * Builds the shift table for the search and keeps the folded bytes in step with their source
 * offsets, trimming all three arrays together so a match split across appends is still found.
 */
#include "editor/find/FoldedStream.hpp"

#include <algorithm>
#include <utility>

namespace velto {

FoldedStream::FoldedStream(std::vector<uint8_t> query) : query_(std::move(query)) {
    const int64_t m = static_cast<int64_t>(query_.size());
    skip_.fill(std::max<int64_t>(m, 1));
    // Leaving out the last byte keeps every shift above 0, and a repeated byte keeps its smallest:
    // "abcab" gives a 1, c 2, b 3, others 5.
    for (int64_t index = 0; index + 1 < m; ++index) {
        skip_[query_[static_cast<std::size_t>(index)]] = m - 1 - index;
    }
}

void FoldedStream::append(std::span<const uint8_t> foldedBytes, uint64_t sourceStart, uint64_t sourceEnd) {
    folded_.insert(folded_.end(), foldedBytes.begin(), foldedBytes.end());
    sourceStart_.insert(sourceStart_.end(), foldedBytes.size(), sourceStart);
    sourceEnd_.insert(sourceEnd_.end(), foldedBytes.size(), sourceEnd);
}

void FoldedStream::reset() {
    folded_.clear();
    sourceStart_.clear();
    sourceEnd_.clear();
    searchFrom_ = 0;
}

void FoldedStream::dropSearched(int64_t position) {
    const int64_t m = static_cast<int64_t>(query_.size());
    const int64_t count = static_cast<int64_t>(folded_.size());
    // A shift may pass the end of the text, so the excess stays in `searchFrom_`: with m = 4, 10
    // bytes and position 9, 7 go and the search resumes at 2.
    const int64_t dropped = std::min(position, std::max<int64_t>(count - m + 1, 0));
    if (dropped > 0) {
        folded_.erase(folded_.begin(), folded_.begin() + dropped);
        sourceStart_.erase(sourceStart_.begin(), sourceStart_.begin() + dropped);
        sourceEnd_.erase(sourceEnd_.begin(), sourceEnd_.begin() + dropped);
    }
    searchFrom_ = position - dropped;
}

} // namespace velto
