#pragma once

#include <cstdint>

namespace velto {

// The caps of a leaf that collects inline content: past them the container
// engine splits the leaf so that a window never needs to re-read an unbounded
// block (one enormous paragraph stays seekable).
namespace LeafBoundary {

inline constexpr int64_t maximumLines = 4096;
inline constexpr uint64_t maximumBytes = 1048576;

constexpr bool reached(int64_t lines, uint64_t bytes) { return lines >= maximumLines || bytes >= maximumBytes; }

} // namespace LeafBoundary
} // namespace velto
