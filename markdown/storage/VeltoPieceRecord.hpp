#pragma once

#include <cstdint>

namespace velto {

// One run of the document's text, stored contiguously in a piece table's
// piece region: `byteLength` bytes from `sourceOffset` of the mapped file
// (`source` 0) or of the append store (`source` 1). A stored piece is never empty.
struct VeltoPieceRecord {
    static constexpr uint8_t original = 0;
    static constexpr uint8_t appendStore = 1;

    uint64_t sourceOffset = 0;
    uint64_t byteLength = 0;
    uint8_t source = original;
    uint8_t flags = 0;       // always 0
    uint16_t reserved16 = 0; // always 0
    uint32_t reserved32 = 0; // always 0

    constexpr VeltoPieceRecord() = default;
    constexpr VeltoPieceRecord(uint64_t sourceOffset, uint64_t byteLength, uint8_t source)
        : sourceOffset(sourceOffset), byteLength(byteLength), source(source) {}

    constexpr uint64_t sourceEnd() const { return sourceOffset + byteLength; }

    friend constexpr bool operator==(const VeltoPieceRecord&, const VeltoPieceRecord&) = default;
};

static_assert(sizeof(VeltoPieceRecord) == 24);

// One edit in a piece table's undo ring: at `location`, `removedLength` bytes
// (parked at `removedStoreOffset`) gave way to `insertedLength` bytes (at
// `insertedStoreOffset` in the append store).
struct VeltoPieceUndoRecord {
    uint64_t location = 0;
    uint64_t removedStoreOffset = 0;
    uint64_t insertedStoreOffset = 0;
    uint32_t removedLength = 0;
    uint32_t insertedLength = 0;

    constexpr uint64_t payload() const { return uint64_t{removedLength} + insertedLength; }

    friend constexpr bool operator==(const VeltoPieceUndoRecord&, const VeltoPieceUndoRecord&) = default;
};

static_assert(sizeof(VeltoPieceUndoRecord) == 32);

} // namespace velto
