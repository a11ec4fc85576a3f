#pragma once

#include <cstdint>

namespace velto {

// The instrumented stages of the pipeline.
enum class VeltoSignpostEvent : uint8_t {
    open,
    decode,
    parse,
    snapshotApply,
    firstPaint,
    search,
    edit,
    imageDecode,
    mermaid,
    latex,
    pdf,
    quickLook,
};

// The interval a `begin` opened.
struct VeltoSignpostToken {
    VeltoSignpostEvent event;
};

// Performance signposts. Recording has no effect on this platform: every
// hook returns at once and costs nothing on the paths that call it.
namespace VeltoSignposts {
inline VeltoSignpostToken begin(VeltoSignpostEvent event, uint64_t /*generation*/) { return {event}; }
inline void end(VeltoSignpostToken, uint64_t /*generation*/) {}
inline void point(VeltoSignpostEvent, uint64_t /*generation*/) {}
} // namespace VeltoSignposts

} // namespace velto
