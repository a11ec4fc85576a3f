#pragma once

#include <cstdint>
#include <optional>

namespace velto {

// Which kinds of line ending a text uses.
enum class VeltoMappedLineEnding : uint8_t {
    none = 0,
    lf = 1,
    crlf = 2,
    mixed = 3,
};

// Nothing for a raw value of 4 or more.
constexpr std::optional<VeltoMappedLineEnding> veltoMappedLineEnding(uint8_t rawValue) {
    if (rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<VeltoMappedLineEnding>(rawValue);
}

// UTF-8 validity and line endings of a whole mapped text.
struct VeltoMappedTextInspection {
    std::optional<int64_t> invalidUTF8Offset; // lead byte of the first ill-formed sequence
    bool hasUTF8BOM = false;
    VeltoMappedLineEnding lineEndings = VeltoMappedLineEnding::none;
    VeltoMappedLineEnding preferredLineEnding = VeltoMappedLineEnding::lf;
    bool hasFinalLineEnding = false; // last byte is LF
    uint64_t physicalLineCount = 0;  // LF count + 1; 0 for an empty text

    friend bool operator==(const VeltoMappedTextInspection&, const VeltoMappedTextInspection&) = default;
};

// UTF-8 validity of a prefix of a mapped text.
struct VeltoMappedTextPrefixInspection {
    std::optional<int64_t> invalidUTF8Offset;
    int64_t inspectedByteCount = 0;
    uint64_t observedLineCount = 0;
    bool reachedEnd = false; // the prefix is the whole file

    friend bool operator==(const VeltoMappedTextPrefixInspection&, const VeltoMappedTextPrefixInspection&) = default;
};

} // namespace velto
