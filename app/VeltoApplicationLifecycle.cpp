/*
 * Routes state changes, ordinary quits and termination signals to the delegate, which the handlers
 * hold by reference, so it must outlive this object.
 */
#include "app/VeltoApplicationLifecycle.hpp"

#include <cstdlib>

namespace velto {

VeltoApplicationLifecycle::VeltoApplicationLifecycle(QApplication& application, VeltoMacAppDelegate& delegate)
    : signals_([&delegate](int) {
          delegate.applicationWillTerminate();
          // Skips destructors and exit handlers, so everything to be kept must be written by the
          // line above.
          std::_Exit(0);
      }) {
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &context_,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationInactive) delegate.applicationWillResignActive();
                     });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &context_,
                     [&delegate] { delegate.applicationWillTerminate(); });
}

} // namespace velto
