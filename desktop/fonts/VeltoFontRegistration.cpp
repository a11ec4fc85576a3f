/*
 * Searches an ordered list of folders for font files and hands those of the first folder that has
 * some to a registrar. The search knows its surroundings only through its inputs;
 * registerBundledFaces supplies the real environment, bundle folder and registrar, and keeps the
 * result for the whole process.
 */
#include "desktop/fonts/VeltoFontRegistration.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include "desktop/fonts/VeltoFontCatalog.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/files/Folders.hpp"

namespace velto {

bool VeltoFontRegistration::isFaceFile(const std::string& path) {
    // The extension includes its dot, and a file named just ".ttf" has none, so it is refused.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return extension == ".ttf" || extension == ".otf";
}

bool VeltoFontRegistration::run() const {
    std::vector<std::string> folders;
    if (auto variable = inputs_.environment("VELTO_FONTS")) {
        folders.push_back(*variable);
    }
    folders.insert(folders.end(), inputs_.bundleFolders.begin(), inputs_.bundleFolders.end());
    for (const std::string& folder : folders) {
        std::error_code error;
        // With the error code, a missing or unreadable folder is skipped instead of throwing.
        std::filesystem::directory_iterator listing(folder, error);
        if (error) {
            continue;
        }
        bool heldFace = false;
        for (auto entry = std::filesystem::begin(listing); entry != std::filesystem::end(listing);
             entry.increment(error)) {
            if (error) {
                break;
            }
            std::string path = entry->path().string();
            if (isFaceFile(path)) {
                // Set before the registrar runs, so a folder whose files are all refused still
                // ends the search.
                heldFace = true;
                inputs_.registrar(path);
            }
        }
        if (heldFace) {
            return true;
        }
    }
    return false;
}

namespace VeltoFonts {

bool registerBundledFaces() {
    static std::once_flag once;
    static bool result = false;
    std::call_once(once, [] {
        std::string bundleFonts = MainBundle::main().fontsFolder();
        VeltoFontRegistration registration({
            .environment = Folders::processEnvironment,
            .bundleFolders = {bundleFonts, bundleFonts},
            .registrar =
                [](const std::string& path) {
                    VeltoFontCatalog::shared().registerFile(path);
                    // Qt's font database needs a QGuiApplication. Because this runs once, a first
                    // call made before that object exists fills only the catalogue, and later
                    // calls do not make up for it.
                    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
                        QFontDatabase::addApplicationFont(QString::fromStdString(path));
                    }
                },
        });
        result = registration.run();
    });
    return result;
}

} // namespace VeltoFonts

} // namespace velto
