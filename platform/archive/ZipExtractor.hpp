#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace velto {

// What an extraction may write.
struct ZipExtractionLimits {
    std::string topLevelName;     // the one top-level item every entry lies in
    int64_t maximumItems = 0;     // items written, the top-level folder counted
    uint64_t maximumBytes = 0;    // file bytes written
    uint64_t expectedBytes = 0;   // never more than this is written
    double timeoutSeconds = 0;    // from the start, checked between blocks
    std::function<double()> now;  // seconds; a steady clock when empty
};

enum class ZipExtractionError : uint8_t {
    failed,          // unreadable archive, unsafe path, existing item, write error
    notSingleItem,   // an entry outside `topLevelName`
    symbolicLink,
    linkedFile,      // a hard link entry
    unsupportedItem, // neither a regular file nor a folder
    tooManyItems,
    tooManyBytes,
    wrongSize,       // more bytes than expected
    timedOut,
};

// Extracts a zip archive into an existing folder, on the caller's thread.
// Every entry is checked before anything of it is written; paths are
// resolved below the folder's descriptor, folder by folder, never through a
// link and never over an existing file. Folders get 0755, files 0755 when
// their entry has an execute bit, else 0644; no owner, set-ID bit or
// extended attribute is restored.
namespace ZipExtractor {

std::expected<void, ZipExtractionError> extract(const std::string& archive, const std::string& folder,
                                                const ZipExtractionLimits& limits);

} // namespace ZipExtractor

} // namespace velto
