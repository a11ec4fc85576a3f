#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A bounded text output: a piece is appended whole when its UTF-8 bytes fit
// under `limit`, and otherwise not at all. Every clipboard flavour and paste
// conversion writes through one, so no output grows past its limit.
struct ClipboardTextWriter {
    std::string text;
    int64_t byteCount = 0; // UTF-8 bytes appended so far
    int64_t limit = 0;

    ClipboardTextWriter() = default;
    explicit ClipboardTextWriter(int64_t limitBytes) : limit(limitBytes) {}

    // Appends `piece` when limit - byteCount >= its byte count; false (and
    // nothing appended) otherwise.
    bool append(std::string_view piece) {
        const auto count = static_cast<int64_t>(piece.size());
        if (limit - byteCount < count) {
            return false;
        }
        text.append(piece);
        byteCount += count;
        return true;
    }
};

// The bounded RTF output, by the same rule: a piece is appended only when it
// fits under `limit` whole.
struct ClipboardRTFWriter {
    std::vector<uint8_t> bytes;
    int64_t limit = 0;

    ClipboardRTFWriter() = default;
    explicit ClipboardRTFWriter(int64_t limitBytes) : limit(limitBytes) {}

    bool append(std::string_view piece) {
        if (limit - static_cast<int64_t>(bytes.size()) < static_cast<int64_t>(piece.size())) {
            return false;
        }
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return true;
    }
};

} // namespace velto
