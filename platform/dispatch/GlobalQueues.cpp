/*
 * Holds two process-wide thread pools, each made once on first use, even when threads race for it,
 * and never deleted, so no pool destructor waits for workers at exit.
 */
#include "platform/dispatch/GlobalQueues.hpp"

namespace velto::GlobalQueues {

QThreadPool& utility() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool();
        made->setThreadPriority(QThread::LowPriority);
        made->setObjectName(QStringLiteral("utility"));
        return made;
    }();
    return *pool;
}

QThreadPool& userInitiated() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool();
        made->setObjectName(QStringLiteral("userInitiated"));
        return made;
    }();
    return *pool;
}

} // namespace velto::GlobalQueues
