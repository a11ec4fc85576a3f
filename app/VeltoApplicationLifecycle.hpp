#pragma once

#include <QApplication>
#include <QObject>

#include "app/VeltoMacAppDelegate.hpp"
#include "app/VeltoTerminationSignals.hpp"

namespace velto {

// Ties the application's own events to the delegate for as long as it
// lives: resigning active asks every journal to flush; a quit (the Quit
// command or the last window closing) runs `applicationWillTerminate`;
// SIGTERM, SIGINT and SIGHUP, as at logout or shutdown, run it with no
// review, since no dialog may hold them up, and end the process with status
// 0 without closing documents, so their journals survive for recovery.
class VeltoApplicationLifecycle {
public:
    VeltoApplicationLifecycle(QApplication& application, VeltoMacAppDelegate& delegate);

private:
    QObject context_;
    VeltoTerminationSignals signals_;
};

} // namespace velto
