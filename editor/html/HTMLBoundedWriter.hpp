#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "editor/html/EditorHTMLExportTypes.hpp"

namespace velto {

// The one output path of an export. A write is taken whole or refused whole:
// a string that would take the output past `limit` fails with
// outputLimitExceeded and changes nothing. Small writes gather in a buffer of
// at most `bufferBytes` that reaches the sink in one call; a string of
// `bufferBytes` or more goes straight to the sink in chunks of that size.
// Bytes still buffered when an export fails are never delivered.
class HTMLBoundedWriter {
public:
    static constexpr std::size_t bufferBytes = 65'536;
    using Status = std::expected<void, EditorHTMLExportFailure>;

    HTMLBoundedWriter(uint64_t limit, EditorHTMLSink sink);

    Status write(std::string_view text);
    // Delivers the buffered bytes, if any, in one sink call; on failure they
    // stay buffered.
    Status flush();

    // Bytes accepted so far, buffered or delivered.
    uint64_t byteCount() const { return byteCount_; }
    uint64_t limit() const { return limit_; }

private:
    uint64_t byteCount_ = 0;
    uint64_t limit_ = 0;
    EditorHTMLSink sink_;
    std::vector<uint8_t> buffer_;
};

} // namespace velto
