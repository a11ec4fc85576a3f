#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/base/Utf16Range.hpp"

namespace velto {

enum class VeltoSourceBufferError : uint8_t {
    invalidUTF16Range = 0,
    invalidUTF8Range = 1,
    invalidUTF8Replacement = 2,
    sourceTooLarge = 3,
};

// The sentence shown to the user.
std::string veltoSourceBufferErrorMessage(VeltoSourceBufferError error);

// One replacement: the byte range it replaced (before the change), and the
// bytes removed and inserted there.
struct VeltoSourceMutation {
    ByteRange byteRange;
    std::vector<uint8_t> removedBytes;
    std::vector<uint8_t> insertedBytes;

    friend bool operator==(const VeltoSourceMutation&, const VeltoSourceMutation&) = default;
};

// Valid UTF-8 text in chunks of about 64 KiB, each caching its UTF-16 length,
// converting offsets between UTF-8 bytes and UTF-16 units and replacing ranges.
//
// Invariants: the chunks' bytes concatenated are the text, which is valid
// UTF-8; every chunk is non-empty and starts and ends on a scalar boundary;
// `byteCount` and `utf16Count` are the sums over the chunks.
class VeltoSourceBuffer {
public:
    struct Chunk {
        std::vector<uint8_t> bytes;
        int64_t utf16Count = 0;

        friend bool operator==(const Chunk&, const Chunk&) = default;
    };

    static constexpr int64_t targetChunkBytes = 65536;

    VeltoSourceBuffer() = default;
    // Ill-formed UTF-8 in `text` is replaced by U+FFFD, keeping the text valid.
    explicit VeltoSourceBuffer(std::string_view text);

    int64_t byteCount() const { return byteCount_; }
    int64_t utf16Count() const { return utf16Count_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    int64_t chunkCount() const { return static_cast<int64_t>(chunks_.size()); }
    int64_t largestChunkByteCount() const;

    // The whole text.
    std::string string() const;
    std::vector<uint8_t> data() const;

    // Calls `body` with each chunk's bytes in order; a `body` answering bool
    // stops the walk by answering false.
    template <typename Body>
    void forEachChunk(Body&& body) const {
        for (const Chunk& chunk : chunks_) {
            const std::span<const uint8_t> bytes(chunk.bytes);
            if constexpr (std::is_same_v<std::invoke_result_t<Body&, std::span<const uint8_t>>, bool>) {
                if (!body(bytes)) {
                    return;
                }
            } else {
                body(bytes);
            }
        }
    }

    // Nothing when out of range or between the halves of a surrogate pair.
    std::optional<int64_t> byteOffset(int64_t utf16Offset) const;
    // Nothing when out of range or inside a multi-byte scalar.
    std::optional<int64_t> utf16Offset(int64_t byteOffset) const;
    std::optional<ByteRange> byteRange(Utf16Range range) const;

    // The bytes of a range whose bounds lie on scalar boundaries.
    std::optional<std::vector<uint8_t>> bytes(ByteRange range) const;

    // Replaces a range (bounds on scalar boundaries) with valid UTF-8 while the
    // result stays within `maximumBytes`; answers the removed bytes. A failed
    // replacement changes nothing.
    std::expected<std::vector<uint8_t>, VeltoSourceBufferError>
    replaceBytes(ByteRange range, std::span<const uint8_t> replacement, int64_t maximumBytes);

    // Converts the UTF-16 range and replaces it with `text`'s UTF-8 bytes.
    std::expected<VeltoSourceMutation, VeltoSourceBufferError>
    replaceCharacters(Utf16Range range, std::string_view text, int64_t maximumBytes);

    // Checks the invariants above (tests call it after every mutation).
    bool checkInvariants() const;

    // Equal texts, however they are chunked.
    friend bool operator==(const VeltoSourceBuffer& left, const VeltoSourceBuffer& right);

private:
    bool isScalarBoundary(int64_t offset) const;
    // Index of the chunk holding `offset`; a chunk boundary belongs to the later
    // chunk and the end of the text to the last one.
    std::size_t chunkIndex(int64_t offset, int64_t& chunkStart) const;
    static void appendChunks(std::span<const uint8_t> bytes, std::vector<Chunk>& chunks);

    int64_t byteCount_ = 0;
    int64_t utf16Count_ = 0;
    std::vector<Chunk> chunks_;
};

} // namespace velto
