#pragma once

#include <QThreadPool>

namespace velto {

// The two global work queues: `utility` (low thread priority: file monitors,
// deferred checks, scans, captures) and `userInitiated` (exports, publishing,
// image loading). Created on first use; results return to the main queue.
namespace GlobalQueues {

QThreadPool& utility();
QThreadPool& userInitiated();

} // namespace GlobalQueues

} // namespace velto
