#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

#include "desktop/fonts/VeltoFontRegistration.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/dispatch/GlobalQueues.hpp"
#include "previewer/VeltoPreviewWindow.hpp"

// velto-preview FILE: the file in a read-only window that follows its changes.
int main(int argc, char** argv) {
    velto::MainBundle::declareIdentifier(velto::MainBundle::previewIdentifier);
    QApplication application(argc, argv);
    QApplication::setApplicationName("Velto");
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: velto-preview FILE\n");
        return 2;
    }
    velto::VeltoFonts::registerBundledFaces();

    const QUrl url = QUrl::fromLocalFile(QFileInfo(arguments[1]).absoluteFilePath());
    // The window owns the controller, whose view is a child of the window.
    auto* window = new velto::VeltoPreviewWindow(url);
    if (auto prepared = window->prepare(); !prepared) {
        std::fprintf(stderr, "velto-preview: %s\n", prepared.error().message().c_str());
        delete window;
        return 1;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const int status = application.exec();
    // A capture still running holds its preview until its outcome is back on
    // the main thread: let it come back while there is an event loop.
    velto::GlobalQueues::utility().waitForDone();
    QCoreApplication::sendPostedEvents();
    return status;
}
