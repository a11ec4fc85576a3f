#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace velto {

// Reading a small file that must be a regular one, without following a
// final link and without blocking on a FIFO.
namespace VeltoBoundedFile {

enum class Error : uint8_t {
    missing,    // nothing at the path
    unreadable, // not a regular file, a link, or a read error
    size,       // outside 1 to `maximumBytes` bytes
};

std::expected<std::vector<uint8_t>, Error> read(const std::string& path, int64_t maximumBytes);

} // namespace VeltoBoundedFile

} // namespace velto
