/*
 * Leaves the folder check to open() itself; the caller must close the descriptor.
 */
#include "desktop/shell/OpenDirectoryDescriptor.hpp"

#include <fcntl.h>

namespace velto {

int openDirectoryDescriptor(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace velto
