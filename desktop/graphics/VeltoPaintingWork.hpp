#pragma once

#include <chrono>
#include <functional>

namespace velto {

// Work on the user-initiated global queue that paints, shapes text or
// decodes images: formula and diagram renders, image decodes and their
// device-size copies, vector rasters, PDF exports. Qt tears its painting and
// font state down while the process ends, so all of it goes through one
// gate that closes when the end begins: at the application's own clean-up,
// when the application object is destroyed, or from an exit handler
// registered once such work is first asked for (after the painting state it
// must outlive). From then on no such job starts (a job asked for is
// dropped; whatever it would have told never comes), and the running ones
// are waited for, up to `closingWait`.
namespace VeltoPaintingWork {

inline constexpr std::chrono::seconds closingWait{5};

void start(std::function<void()> job);
// Closes the gate and waits for the running jobs: the application calls it
// before it tears itself down.
void close();

} // namespace VeltoPaintingWork

} // namespace velto
