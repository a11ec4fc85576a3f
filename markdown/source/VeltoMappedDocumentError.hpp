#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why a document could not be opened and mapped.
struct VeltoMappedDocumentError {
    enum class Code : uint8_t {
        openFailed = 0,     // opening the path or reading its status failed (errorNumber)
        sourceTooLarge = 1, // larger than the allowed maximum (actualBytes, maximumBytes)
        mapFailed = 2,      // mapping failed (errorNumber)
        invalidPath = 3,    // empty path or a path with a NUL byte
        notRegularFile = 4, // a directory, device, pipe...
        negativeSize = 5,   // the file reported a negative size
    };

    Code code = Code::openFailed;
    int32_t errorNumber = 0;
    uint64_t actualBytes = 0;
    uint64_t maximumBytes = 0;

    static VeltoMappedDocumentError openFailed(int32_t errorNumber) {
        return {Code::openFailed, errorNumber, 0, 0};
    }
    static VeltoMappedDocumentError sourceTooLarge(uint64_t actualBytes, uint64_t maximumBytes) {
        return {Code::sourceTooLarge, 0, actualBytes, maximumBytes};
    }
    static VeltoMappedDocumentError mapFailed(int32_t errorNumber) { return {Code::mapFailed, errorNumber, 0, 0}; }
    static VeltoMappedDocumentError invalidPath() { return {Code::invalidPath, 0, 0, 0}; }
    static VeltoMappedDocumentError notRegularFile() { return {Code::notRegularFile, 0, 0, 0}; }
    static VeltoMappedDocumentError negativeSize() { return {Code::negativeSize, 0, 0, 0}; }

    // The sentence shown to the user.
    std::string message() const;

    friend bool operator==(const VeltoMappedDocumentError&, const VeltoMappedDocumentError&) = default;
};

} // namespace velto
