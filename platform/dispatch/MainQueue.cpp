/*
 * Hands out one Qt scheduler for the process, shared by the standard queue and others that ask for
 * it.
 */
#include "platform/dispatch/MainQueue.hpp"

#include "platform/dispatch/QtScheduler.hpp"

namespace velto {

const std::shared_ptr<Scheduler>& MainQueue::qtScheduler() {
    static const std::shared_ptr<Scheduler> scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

MainQueue& MainQueue::standard() {
    static MainQueue queue(qtScheduler());
    return queue;
}

} // namespace velto
