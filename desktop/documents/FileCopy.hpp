#pragma once

#include <cstdint>
#include <expected>

#include "desktop/documents/DocumentFileSystemCalls.hpp"

namespace velto::FileCopy {

// Copies at most `maximumBytes` from `from` to `to`, each at its own file
// position, until `from` ends: copy_file_range, falling back to read and
// write where the kernel refuses it (between file systems, or where the file
// system cannot). Answers the bytes copied or the error number.
std::expected<uint64_t, int> copy(DocumentFileSystemCalls& calls, int from, int to, uint64_t maximumBytes);

} // namespace velto::FileCopy
