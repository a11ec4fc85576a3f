#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a piece-table operation failed. Payloads by case:
//   documentLimit     requested = resulting byte count, limit = maximumDocumentBytes
//   pieceLimit        limit = maximumPieces
//   appendStoreLimit  requested = required store size, limit = maximumAppendBytes
//   temporaryFile     errorNumber (a record region or the store could not be made)
//   io                errorNumber (EIO when a read met the end or a write wrote nothing)
//   outputTooSmall    requested = bytes needed, limit = bytes available
//   invalidRange      none
struct VeltoPieceTableError {
    enum class Code : uint8_t {
        documentLimit = 0,
        pieceLimit = 1,
        appendStoreLimit = 2,
        temporaryFile = 3,
        io = 4,
        outputTooSmall = 5,
        invalidRange = 6,
    };

    Code code = Code::invalidRange;
    int64_t requested = 0;
    int64_t limit = 0;
    int32_t errorNumber = 0;

    static VeltoPieceTableError documentLimit(int64_t resultingBytes, int64_t maximumDocumentBytes) {
        return {Code::documentLimit, resultingBytes, maximumDocumentBytes, 0};
    }
    static VeltoPieceTableError pieceLimit(int64_t maximumPieces) { return {Code::pieceLimit, 0, maximumPieces, 0}; }
    static VeltoPieceTableError appendStoreLimit(int64_t requiredBytes, int64_t maximumAppendBytes) {
        return {Code::appendStoreLimit, requiredBytes, maximumAppendBytes, 0};
    }
    static VeltoPieceTableError temporaryFile(int32_t errorNumber) { return {Code::temporaryFile, 0, 0, errorNumber}; }
    static VeltoPieceTableError io(int32_t errorNumber) { return {Code::io, 0, 0, errorNumber}; }
    static VeltoPieceTableError outputTooSmall(int64_t needed, int64_t available) {
        return {Code::outputTooSmall, needed, available, 0};
    }
    static VeltoPieceTableError invalidRange() { return {Code::invalidRange, 0, 0, 0}; }

    // The sentence shown to the user.
    std::string message() const;

    friend bool operator==(const VeltoPieceTableError&, const VeltoPieceTableError&) = default;
};

} // namespace velto
