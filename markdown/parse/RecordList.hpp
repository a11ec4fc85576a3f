#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace velto {

// A list of small records kept in chunks of `chunkRecords`, for the records
// a block gathers in great numbers on hostile input. Growing never copies the
// list or leaves an old copy beside a larger one, so it takes no more than
// its records and one partly filled chunk. Cleared, it keeps its chunks for
// the next block; `trim` empties it and gives back those past `keptBytes`.
template <typename Record>
class RecordList {
public:
    static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>);
    static constexpr std::size_t chunkShift = 12;
    static constexpr std::size_t chunkRecords = std::size_t{1} << chunkShift;

    // By value: a record of a word or two travels in registers.
    [[gnu::always_inline]] void push_back(Record record) {
        if (size_ == chunks_.size() * chunkRecords) [[unlikely]] {
            chunks_.push_back(std::make_unique_for_overwrite<Record[]>(chunkRecords));
        }
        chunks_[size_ >> chunkShift][size_ & (chunkRecords - 1)] = record;
        ++size_;
    }

    Record& operator[](std::size_t index) { return chunks_[index >> chunkShift][index & (chunkRecords - 1)]; }
    const Record& operator[](std::size_t index) const {
        return chunks_[index >> chunkShift][index & (chunkRecords - 1)];
    }
    // Removes the record at `index`, moving each later one down: for a
    // record near the end.
    void eraseAt(std::size_t index) {
        for (std::size_t at = index + 1; at < size_; ++at) {
            (*this)[at - 1] = (*this)[at];
        }
        --size_;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

    // Empties the list, keeping at most `keptBytes` of chunks.
    void trim(std::size_t keptBytes) {
        size_ = 0;
        const std::size_t keptChunks = keptBytes / (chunkRecords * sizeof(Record));
        if (chunks_.size() > keptChunks) {
            chunks_.resize(keptChunks);
            chunks_.shrink_to_fit();
        }
    }

    // Visits the records in order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        std::size_t left = size_;
        for (const auto& chunk : chunks_) {
            const std::size_t count = left < chunkRecords ? left : chunkRecords;
            for (std::size_t index = 0; index < count; ++index) {
                visit(chunk[index]);
            }
            left -= count;
            if (left == 0) {
                break;
            }
        }
    }

private:
    std::vector<std::unique_ptr<Record[]>> chunks_;
    std::size_t size_ = 0;
};

} // namespace velto
