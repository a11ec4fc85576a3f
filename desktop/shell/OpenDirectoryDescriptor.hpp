#pragma once

#include <string>

namespace velto {

// Opens `path` read-only as a folder (O_RDONLY | O_DIRECTORY | O_CLOEXEC):
// the descriptor, or -1 with errno set.
int openDirectoryDescriptor(const std::string& path);

} // namespace velto
