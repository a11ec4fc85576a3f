/*
 * Hands out windows over one buffer that is refilled from the source by sequential reads. A
 * request is first tried against the bytes already loaded; a refill starts at the offset asked for
 * and replaces the whole content, overwriting what earlier windows show.
 */
#include "markdown/incremental/SequentialBlockReader.hpp"

#include <algorithm>
#include <span>

namespace velto {

SequentialBlockReader::SequentialBlockReader(const MarkdownSource& source)
    : source_(&source),
      storage_(static_cast<uint8_t*>(::operator new[](capacityBytes, std::align_val_t{bufferAlignment}))) {}

std::optional<ByteWindow> SequentialBlockReader::window(uint64_t offset, uint64_t limit, int64_t minimumBytes) {
    const uint64_t end = std::min(source_->byteCount(), limit);
    if (end <= offset) {
        return std::nullopt;
    }
    const uint64_t generation = source_->generation();
    // Bytes loaded before a mutation are stale even where the range matches.
    const bool servable = loaded_.contains(offset) && loadedGeneration_ == generation;
    // A window shorter than `minimumBytes` is still served when it reaches `end`, as a reload
    // could add nothing.
    const bool enough = servable && (minimumBytes <= 0 ||
                                     std::min(loaded_.upperBound, end) - offset >= static_cast<uint64_t>(minimumBytes) ||
                                     loaded_.upperBound >= end);
    if (!enough) {
        // Emptied before the read, so that a failed one cannot leave old bounds over overwritten
        // bytes.
        loaded_ = ByteRange::empty(offset);
        const uint64_t wanted = std::min(capacityBytes, end - offset);
        const std::optional<uint64_t> count = source_->readSequential(
            ByteRange{offset, offset + wanted}, std::span<uint8_t>(storage_.get(), static_cast<std::size_t>(capacityBytes)));
        if (!count || *count == 0) {
            return std::nullopt;
        }
        const uint64_t copied = std::min(*count, wanted);
        readBytes_ += copied;
        loaded_ = ByteRange{offset, offset + copied};
        loadedGeneration_ = generation;
    }
    const uint64_t upper = std::min(loaded_.upperBound, end);
    if (upper <= offset) {
        return std::nullopt;
    }
    const uint8_t* start = storage_.get() + (offset - loaded_.lowerBound);
    return ByteWindow{ByteRange{offset, upper}, std::span<const uint8_t>(start, static_cast<std::size_t>(upper - offset)),
                      generation};
}

uint64_t SequentialBlockReader::beginningLimit(const ByteWindow& window, uint64_t target) {
    const uint64_t end = window.range.upperBound;
    // A full window of 4259840 bytes from 0, short of its target, gives 4194304. One of 65536
    // bytes or fewer gives its end, since backing off there would make no progress.
    if (end >= target || window.range.count() <= overlapBytes) {
        return end;
    }
    return end - overlapBytes;
}

} // namespace velto
