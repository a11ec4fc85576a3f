#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "app/VeltoMacAppDelegate.hpp"
#include "app/VeltoTerminationSignals.hpp"
#include "desktop/canvas/VeltoMacCanvasAccessible.hpp"
#include "desktop/fonts/VeltoFontRegistration.hpp"
#include "platform/bundle/MainBundle.hpp"

int main(int argc, char** argv) {
    velto::MainBundle::declareIdentifier(velto::MainBundle::applicationIdentifier);
    QApplication application(argc, argv);
    velto::VeltoFonts::registerBundledFaces();
    velto::VeltoMacCanvasAccessible::installFactory();
    QApplication::setApplicationName("Velto");
    QApplication::setApplicationVersion(VELTO_VERSION);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(velto::MainBundle::applicationIdentifier));

    velto::VeltoMacAppDelegate delegate;
    std::vector<std::string> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype index = 1; index < given.size(); ++index) arguments.push_back(given[index].toStdString());
    std::error_code error;
    const std::string workingDirectory = std::filesystem::current_path(error).string();

    QTimer::singleShot(0, &application, [&] { delegate.deliverArguments(arguments, workingDirectory); });
    // Logout and shutdown: no dialog may hold them up, so nothing is reviewed
    // or closed; the journals are made durable and survive for recovery.
    velto::VeltoTerminationSignals termination([&](int) {
        delegate.applicationWillTerminate();
        std::_Exit(0);
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] { delegate.applicationWillTerminate(); });
    application.exec();
    return 0;
}
