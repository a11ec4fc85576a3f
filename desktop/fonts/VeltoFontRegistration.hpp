#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// Finds and registers the application's own font faces. Candidate folders,
// in order: the folder in "VELTO_FONTS" (when the variable is set, exactly as
// given), then the bundle's Fonts folders. For each folder that can be
// listed, every entry whose extension, lower-cased, is "ttf" or "otf" is
// handed to the registrar in listing order (a refused file is ignored); the
// first folder that held at least one face file ends the search. The result
// is whether some folder held a face file.
class VeltoFontRegistration {
public:
    struct Inputs {
        std::function<std::optional<std::string>(const char* name)> environment;
        std::vector<std::string> bundleFolders;
        // Registers one face file; its result is ignored.
        std::function<void(const std::string& path)> registrar;
    };

    explicit VeltoFontRegistration(Inputs inputs) : inputs_(std::move(inputs)) {}

    bool run() const;

    static bool isFaceFile(const std::string& path);

private:
    Inputs inputs_;
};

// The registration of the running program, once per process.
namespace VeltoFonts {

// Registers the bundled faces with the font catalogue and, when a
// QGuiApplication exists, with Qt's font database. Runs once; concurrent
// first callers wait, later calls return the stored result. Every program
// calls it on the main thread right after creating its QGuiApplication.
bool registerBundledFaces();

} // namespace VeltoFonts

} // namespace velto
