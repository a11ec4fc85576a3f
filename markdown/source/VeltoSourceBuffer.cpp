/*
 * Keeps text as UTF-8 cut into chunks, so that an edit rebuilds only the chunks it touches, and
 * translates positions between bytes and UTF-16 units. A lookup walks the chunks from the start,
 * skips them by their cached lengths and decodes only the one where the position falls. Edits
 * given in UTF-16 are turned into byte ranges and then take the byte path: check, copy out the
 * removed bytes, cut the touched chunks again, recount. Construction and edits share one cutting
 * routine.
 */
#include "markdown/source/VeltoSourceBuffer.hpp"

#include <algorithm>

#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

// Counts from lead bytes and jumps over each sequence, so the span must be valid UTF-8 starting on
// a lead byte. C3 A9 F0 9F 98 80 takes steps of 2 and 4 bytes and gives 1 + 2 = 3 units.
int64_t utf16Units(std::span<const uint8_t> bytes) {
    int64_t units = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        units += Utf8::utf16Units(bytes[at]);
        at += Utf8::sequenceLength(bytes[at]);
    }
    return units;
}

} // namespace

std::string veltoSourceBufferErrorMessage(VeltoSourceBufferError error) {
    switch (error) {
    case VeltoSourceBufferError::invalidUTF16Range:
        return "The text range is outside the text or splits a character.";
    case VeltoSourceBufferError::invalidUTF8Range:
        return "The byte range is outside the text or splits a character.";
    case VeltoSourceBufferError::invalidUTF8Replacement:
        return "The replacement text is not valid UTF-8.";
    case VeltoSourceBufferError::sourceTooLarge:
        return "The text would become larger than allowed.";
    }
    return "The text could not be changed.";
}

VeltoSourceBuffer::VeltoSourceBuffer(std::string_view text) {
    // Declared outside the branch because the view may be pointed at it and must stay valid until
    // the chunks have copied the bytes.
    std::string repaired;
    if (!Utf8::isValid(text)) {
        repaired = Utf8::decodeReplacingInvalid(Utf8::bytesOf(text));
        text = repaired;
    }
    appendChunks(Utf8::bytesOf(text), chunks_);
    byteCount_ = static_cast<int64_t>(text.size());
    for (const Chunk& chunk : chunks_) {
        utf16Count_ += chunk.utf16Count;
    }
}

void VeltoSourceBuffer::appendChunks(std::span<const uint8_t> bytes, std::vector<Chunk>& chunks) {
    const std::size_t length = bytes.size();
    std::size_t cursor = 0;
    while (cursor < length) {
        std::size_t end = std::min(cursor + static_cast<std::size_t>(targetChunkBytes), length);
        // Moves a cut that lands inside a scalar back to its lead byte. With a four-byte scalar at
        // 65534 to 65537, the first cut goes from 65536 to 65534 and the next chunk starts with
        // the whole scalar.
        while (end < length && end > cursor && Utf8::isContinuation(bytes[end])) {
            --end;
        }
        // Backing up all the way would give an empty piece and an endless loop, so this path takes
        // at least one byte.
        if (end == cursor) {
            end = std::min(cursor + 4, length);
            while (end < length && Utf8::isContinuation(bytes[end])) {
                ++end;
            }
        }
        const std::span<const uint8_t> piece = bytes.subspan(cursor, end - cursor);
        chunks.push_back(Chunk{std::vector<uint8_t>(piece.begin(), piece.end()), utf16Units(piece)});
        cursor = end;
    }
}

int64_t VeltoSourceBuffer::largestChunkByteCount() const {
    std::size_t largest = 0;
    for (const Chunk& chunk : chunks_) {
        largest = std::max(largest, chunk.bytes.size());
    }
    return static_cast<int64_t>(largest);
}

std::string VeltoSourceBuffer::string() const {
    std::string text;
    text.reserve(static_cast<std::size_t>(byteCount_));
    for (const Chunk& chunk : chunks_) {
        text.append(reinterpret_cast<const char*>(chunk.bytes.data()), chunk.bytes.size());
    }
    return text;
}

std::vector<uint8_t> VeltoSourceBuffer::data() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(byteCount_));
    for (const Chunk& chunk : chunks_) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return bytes;
}

// Sums cached unit counts up to the chunk that holds the offset, then steps through its scalars.
// In the text a, U+1F600, b, offset 3 gives byte 5, while offset 2 is stepped over, from 1 unit to
// 3, and gives nothing.
std::optional<int64_t> VeltoSourceBuffer::byteOffset(int64_t utf16Offset) const {
    if (utf16Offset < 0 || utf16Offset > utf16Count_) {
        return std::nullopt;
    }
    if (utf16Offset == utf16Count_) {
        return byteCount_;
    }
    int64_t unitsBefore = 0;
    int64_t bytesBefore = 0;
    for (const Chunk& chunk : chunks_) {
        // Strictly less, so an offset on the seam between two chunks is settled in the earlier
        // one, whose end is the same byte as the next one's start.
        if (unitsBefore + chunk.utf16Count < utf16Offset) {
            unitsBefore += chunk.utf16Count;
            bytesBefore += static_cast<int64_t>(chunk.bytes.size());
            continue;
        }
        const int64_t wanted = utf16Offset - unitsBefore;
        int64_t units = 0;
        std::size_t at = 0;
        while (units < wanted && at < chunk.bytes.size()) {
            units += Utf8::utf16Units(chunk.bytes[at]);
            at += Utf8::sequenceLength(chunk.bytes[at]);
        }
        if (units != wanted) {
            return std::nullopt; // between the halves of a surrogate pair
        }
        return bytesBefore + static_cast<int64_t>(at);
    }
    return std::nullopt;
}

std::optional<int64_t> VeltoSourceBuffer::utf16Offset(int64_t byteOffset) const {
    if (byteOffset < 0 || byteOffset > byteCount_) {
        return std::nullopt;
    }
    if (byteOffset == byteCount_) {
        return utf16Count_;
    }
    int64_t unitsBefore = 0;
    int64_t bytesBefore = 0;
    for (const Chunk& chunk : chunks_) {
        const int64_t length = static_cast<int64_t>(chunk.bytes.size());
        if (bytesBefore + length < byteOffset) {
            unitsBefore += chunk.utf16Count;
            bytesBefore += length;
            continue;
        }
        const int64_t local = byteOffset - bytesBefore;
        // Must come before the read below: on a seam, local equals the chunk's length and would
        // index one past its last byte.
        if (local == length) {
            return unitsBefore + chunk.utf16Count;
        }
        if (Utf8::isContinuation(chunk.bytes[static_cast<std::size_t>(local)])) {
            return std::nullopt;
        }
        return unitsBefore + utf16Units(std::span<const uint8_t>(chunk.bytes).first(static_cast<std::size_t>(local)));
    }
    return byteOffset == 0 ? std::optional<int64_t>(0) : std::nullopt;
}

std::optional<ByteRange> VeltoSourceBuffer::byteRange(Utf16Range range) const {
    const uint64_t count = static_cast<uint64_t>(utf16Count_);
    // Compares the length with what remains after the location, so a huge length cannot overflow a
    // sum. With a count of 10, location 8 and length 5 fail because 5 > 2.
    if (range.location > count || range.length > count - range.location) {
        return std::nullopt;
    }
    const auto lower = byteOffset(static_cast<int64_t>(range.location));
    const auto upper = byteOffset(static_cast<int64_t>(range.location + range.length));
    if (!lower || !upper) {
        return std::nullopt;
    }
    return ByteRange{static_cast<uint64_t>(*lower), static_cast<uint64_t>(*upper)};
}

bool VeltoSourceBuffer::isScalarBoundary(int64_t offset) const {
    // Answered before any lookup. In an empty text every other offset then fails the range check,
    // so chunks_ is not indexed while empty.
    if (offset == 0 || offset == byteCount_) {
        return true;
    }
    if (offset < 0 || offset > byteCount_) {
        return false;
    }
    int64_t chunkStart = 0;
    const Chunk& chunk = chunks_[chunkIndex(offset, chunkStart)];
    const int64_t local = offset - chunkStart;
    return local == 0 || !Utf8::isContinuation(chunk.bytes[static_cast<std::size_t>(local)]);
}

// Walks the chunk lengths and reports where the chosen chunk starts. With chunks of 65536 and 10
// bytes, offset 65536 gives index 1, local offset 0, and 65546 gives index 1, local offset 10, one
// past the last byte. Without chunks the returned 0 is not a valid index, so callers must rule
// that out first.
std::size_t VeltoSourceBuffer::chunkIndex(int64_t offset, int64_t& chunkStart) const {
    int64_t start = 0;
    for (std::size_t index = 0; index < chunks_.size(); ++index) {
        const int64_t end = start + static_cast<int64_t>(chunks_[index].bytes.size());
        if (offset < end || index + 1 == chunks_.size()) {
            chunkStart = start;
            return index;
        }
        start = end;
    }
    chunkStart = 0;
    return 0;
}

std::optional<std::vector<uint8_t>> VeltoSourceBuffer::bytes(ByteRange range) const {
    if (range.lowerBound > range.upperBound || range.upperBound > static_cast<uint64_t>(byteCount_)) {
        return std::nullopt;
    }
    const int64_t lower = static_cast<int64_t>(range.lowerBound);
    const int64_t upper = static_cast<int64_t>(range.upperBound);
    if (!isScalarBoundary(lower) || !isScalarBoundary(upper)) {
        return std::nullopt;
    }
    std::vector<uint8_t> result;
    result.reserve(static_cast<std::size_t>(upper - lower));
    int64_t start = 0;
    for (const Chunk& chunk : chunks_) {
        const int64_t end = start + static_cast<int64_t>(chunk.bytes.size());
        // Copies only the overlap of each chunk with the range. With chunks of 100 and 50 bytes,
        // the range 90 to 110 takes 90 to 100 of the first and 0 to 10 of the second.
        if (end > lower && start < upper) {
            const int64_t from = std::max(lower, start) - start;
            const int64_t to = std::min(upper, end) - start;
            result.insert(result.end(), chunk.bytes.begin() + from, chunk.bytes.begin() + to);
        }
        if (end >= upper) {
            break;
        }
        start = end;
    }
    return result;
}

// Every check that can refuse the edit runs before chunks_ is first changed. After that, only the
// chunks from the one holding the lower bound to the one holding the upper bound are cut again.
std::expected<std::vector<uint8_t>, VeltoSourceBufferError>
VeltoSourceBuffer::replaceBytes(ByteRange range, std::span<const uint8_t> replacement, int64_t maximumBytes) {
    // Ruled out before the casts to uint64_t below, which would turn a negative limit into a huge
    // one.
    if (maximumBytes < 0) {
        return std::unexpected(VeltoSourceBufferError::sourceTooLarge);
    }
    if (range.lowerBound > range.upperBound || range.upperBound > static_cast<uint64_t>(byteCount_) ||
        !isScalarBoundary(static_cast<int64_t>(range.lowerBound)) ||
        !isScalarBoundary(static_cast<int64_t>(range.upperBound))) {
        return std::unexpected(VeltoSourceBufferError::invalidUTF8Range);
    }
    if (!Utf8::isValid(replacement)) {
        return std::unexpected(VeltoSourceBufferError::invalidUTF8Replacement);
    }
    const uint64_t replacementLength = replacement.size();
    // The range lies inside the text, so the subtraction cannot wrap. Replacing 10 to 30 of 100
    // bytes with 5 bytes gives 85.
    const uint64_t newLength = static_cast<uint64_t>(byteCount_) - range.count() + replacementLength;
    if (replacementLength > static_cast<uint64_t>(maximumBytes) || newLength > static_cast<uint64_t>(maximumBytes)) {
        return std::unexpected(VeltoSourceBufferError::sourceTooLarge);
    }
    // Copied out now, because the chunks holding these bytes are erased below.
    std::optional<std::vector<uint8_t>> removed = bytes(range);
    if (!removed) {
        return std::unexpected(VeltoSourceBufferError::invalidUTF8Range);
    }

    const int64_t lower = static_cast<int64_t>(range.lowerBound);
    const int64_t upper = static_cast<int64_t>(range.upperBound);
    std::vector<uint8_t> middle;
    std::vector<Chunk> rechunked;
    if (chunks_.empty()) {
        appendChunks(replacement, rechunked);
        chunks_ = std::move(rechunked);
    } else {
        int64_t firstStart = 0;
        int64_t lastStart = 0;
        const std::size_t first = chunkIndex(lower, firstStart);
        const std::size_t last = chunkIndex(upper, lastStart);
        // These two references point into chunks_, so middle must be complete before the erase.
        const std::vector<uint8_t>& firstBytes = chunks_[first].bytes;
        const std::vector<uint8_t>& lastBytes = chunks_[last].bytes;
        middle.reserve(static_cast<std::size_t>(lower - firstStart) + replacement.size() +
                       lastBytes.size() - static_cast<std::size_t>(upper - lastStart));
        // Joins the kept head of the first chunk, the replacement and the kept tail of the last.
        // With ASCII chunks of 65536 and 10 bytes, replacing 65530 to 65540 by 3 bytes joins 65530
        // + 3 + 6 = 65539 bytes, cut into 65536 and 3. If nothing is left, no chunk is added.
        middle.insert(middle.end(), firstBytes.begin(), firstBytes.begin() + (lower - firstStart));
        middle.insert(middle.end(), replacement.begin(), replacement.end());
        middle.insert(middle.end(), lastBytes.begin() + (upper - lastStart), lastBytes.end());
        appendChunks(middle, rechunked);
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                      chunks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                       std::make_move_iterator(rechunked.begin()), std::make_move_iterator(rechunked.end()));
    }
    byteCount_ = static_cast<int64_t>(newLength);
    utf16Count_ = 0;
    for (const Chunk& chunk : chunks_) {
        utf16Count_ += chunk.utf16Count;
    }
    return std::move(*removed);
}

// The bounds come from byteRange and so lie on scalar boundaries. Ill-formed text is refused here,
// not repaired as in the constructor.
std::expected<VeltoSourceMutation, VeltoSourceBufferError>
VeltoSourceBuffer::replaceCharacters(Utf16Range range, std::string_view text, int64_t maximumBytes) {
    const auto byteRangeFound = byteRange(range);
    if (!byteRangeFound) {
        return std::unexpected(VeltoSourceBufferError::invalidUTF16Range);
    }
    const std::span<const uint8_t> inserted = Utf8::bytesOf(text);
    auto removed = replaceBytes(*byteRangeFound, inserted, maximumBytes);
    if (!removed) {
        return std::unexpected(removed.error());
    }
    return VeltoSourceMutation{*byteRangeFound, std::move(*removed),
                               std::vector<uint8_t>(inserted.begin(), inserted.end())};
}

bool VeltoSourceBuffer::checkInvariants() const {
    int64_t bytes = 0;
    int64_t units = 0;
    for (const Chunk& chunk : chunks_) {
        // Validating each chunk on its own also catches a scalar split across two chunks, which a
        // check of the joined text would miss.
        if (chunk.bytes.empty() || Utf8::isContinuation(chunk.bytes.front()) || !Utf8::isValid(chunk.bytes) ||
            chunk.utf16Count != static_cast<int64_t>(Utf8::utf16Length(chunk.bytes))) {
            return false;
        }
        bytes += static_cast<int64_t>(chunk.bytes.size());
        units += chunk.utf16Count;
    }
    return bytes == byteCount_ && units == utf16Count_;
}

// The cached counts are compared first. Only when both agree are the texts joined, because edits
// can leave equal texts cut at different places.
bool operator==(const VeltoSourceBuffer& left, const VeltoSourceBuffer& right) {
    return left.byteCount_ == right.byteCount_ && left.utf16Count_ == right.utf16Count_ &&
           left.data() == right.data();
}

} // namespace velto
