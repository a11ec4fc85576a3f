#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "markdown/storage/StorageSystemCalls.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFileError.hpp"

namespace velto {

// A created temporary file. The caller owns both: it closes the descriptor
// and removes the file when done.
struct VeltoPrivateTemporaryFile {
    int32_t descriptor = -1; // read-write, close-on-exec
    std::string path;        // full path as created

    friend bool operator==(const VeltoPrivateTemporaryFile&, const VeltoPrivateTemporaryFile&) = default;
};

// Scratch files no other user can read: created exclusively in the user's
// temporary folder ($TMPDIR, else /tmp) as "<prefix>.XXXXXX", mode 0600, with a
// descriptor that started programs do not inherit. Stateless; any thread.
namespace VeltoPrivateTemporaryFiles {

// Longest accepted prefix, in bytes.
inline constexpr std::size_t maximumPrefixBytes = 64;

// Prefixes in use, one per purpose.
inline constexpr std::string_view pieceTablePrefix = "velto-piece-table";
inline constexpr std::string_view untitledPrefix = "velto-untitled";
inline constexpr std::string_view liveBasePrefix = "velto-live-base";
inline constexpr std::string_view printSourcePrefix = "velto-print-source";
inline constexpr std::string_view printPdfPrefix = "velto-print-pdf";
inline constexpr std::string_view quickLookLivePrefix = "velto-quicklook-live";
inline constexpr std::string_view themePreviewPrefix = "velto-theme-preview";

// True for a non-empty prefix of at most 64 bytes from a-z, 0-9 and "-".
bool isValidPrefix(std::string_view prefix);

// The user's temporary folder without a trailing slash: $TMPDIR, else /tmp.
std::string temporaryFolder();

// Creates a named file. On failure nothing is left behind.
std::expected<VeltoPrivateTemporaryFile, VeltoPrivateTemporaryFileError>
createNamed(std::string_view prefix, StorageSystemCalls& calls = *StorageSystemCalls::standard());

// Creates a file and removes its name at once; answers the descriptor only.
// The storage is released when the last descriptor to it is closed.
std::expected<int32_t, VeltoPrivateTemporaryFileError>
createUnlinked(std::string_view prefix, StorageSystemCalls& calls = *StorageSystemCalls::standard());

} // namespace VeltoPrivateTemporaryFiles

} // namespace velto
