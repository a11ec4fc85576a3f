#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "desktop/fonts/VeltoFontRegistration.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "thumbnailer/VeltoThumbnailer.hpp"

namespace {

// Standard error carries the program's own lines: its log category's and
// fatal messages. Qt's warnings about the bare environment thumbnailers run
// in go only where logging rules ask for messages.
void forwardOwnMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool own = context.category != nullptr && std::string_view(context.category) == "com.tessarwick.velto.thumbnail";
    if (!own && type != QtFatalMsg && std::getenv("QT_LOGGING_RULES") == nullptr) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

// velto-thumbnailer -s SIZE INPUT OUTPUT: a PNG thumbnail of a Markdown file,
// as file managers ask for it through the installed .thumbnailer file.
int main(int argc, char** argv) {
    // The program ends after one thumbnail: memory freed on the way (parse
    // lists, layout tables) is reused from the heap rather than given back
    // and faulted in again page by page.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto command = velto::VeltoThumbnailerCommandLine::parse(arguments);
    if (!command) {
        std::fprintf(stderr, "%s\n", velto::VeltoThumbnailerCommandLine::usage.data());
        return 2;
    }
    qInstallMessageHandler(forwardOwnMessages);
    // Thumbnail services run thumbnailers without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velto::MainBundle::declareIdentifier(velto::MainBundle::thumbnailerIdentifier);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    velto::VeltoFonts::registerBundledFaces();

    velto::VeltoThumbnailProvider::Environment environment = velto::VeltoThumbnailProvider::standard();
    environment.appearance = [] { return velto::VeltoThumbnailer::settledSystemAppearance(); };
    const velto::VeltoThumbnailProvider provider(environment);
    const int status = velto::VeltoThumbnailer::run(*command, provider, [](const std::string& message) {
        std::fprintf(stderr, "velto-thumbnailer: %s\n", message.c_str());
    });
    // The output is written and closed: end without tearing the application
    // down, which a file manager would only wait for.
    std::fflush(stderr);
    std::_Exit(status);
}
