#pragma once

#include <cstdint>

namespace velto {

enum class VeltoSignpostEvent : uint8_t { firstPaint };

// Performance signposts. Recording has no effect on this platform.
namespace VeltoSignposts {
inline void point(VeltoSignpostEvent, uint64_t /*generation*/) {}
} // namespace VeltoSignposts

} // namespace velto
