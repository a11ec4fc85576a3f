#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/PrivateFileError.hpp"

namespace velto {

// Owner-only files written atomically and read back only when they are
// plainly the user's own.
namespace PrivateFiles {

// Writes `bytes` to folder/name: missing folders are made 0700 (existing ones
// keep their mode); a sibling "<temporaryPrefix><random>" is opened
// O_EXCL|O_NOFOLLOW with mode 0600, written fully, synchronised, closed and
// renamed over the name, then the folder is synchronised. errno is taken
// before any clean-up; the temporary file is removed on every failure up to
// the rename. A file meant to be shared passes `mode` 0666 (less the umask).
std::expected<void, PrivateFileError> writeAtomically(const std::string& folder, const std::string& name,
                                                      std::span<const uint8_t> bytes,
                                                      const std::string& temporaryPrefix,
                                                      FileSystemCalls& calls = *FileSystemCalls::standard(),
                                                      mode_t mode = 0600);

// Reads a file that is regular, has one link, is owned by the effective user
// and holds at most `cap` bytes (opened without following a final link and
// without blocking). Reads at most cap + 1 bytes and refuses more.
std::expected<std::vector<uint8_t>, PrivateFileError> readPrivate(const std::string& path, std::size_t cap,
                                                                  FileSystemCalls& calls = *FileSystemCalls::standard());

// Makes every missing folder of `path` with mode 0700.
std::expected<void, PrivateFileError> createFolders(const std::string& path,
                                                    FileSystemCalls& calls = *FileSystemCalls::standard());

} // namespace PrivateFiles

} // namespace velto
