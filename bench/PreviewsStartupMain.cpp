// The thumbnailer's baseline: start a Qt application offscreen, register
// the bundled fonts, exit.
#include <QApplication>

#include "desktop/fonts/VeltoFontRegistration.hpp"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velto::VeltoFonts::registerBundledFaces();
    return 0;
}
