#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/fonts/VeltoFont.hpp"

namespace velto {

// The faces that names resolve to: the application's registered faces
// first, then the system's faces as fontconfig lists them (no substitution:
// a name that fails must be seen to fail). Thread-safe; the system list is
// read once, on first use.
class VeltoFontCatalog {
public:
    static VeltoFontCatalog& shared();

    // The faces of one font file at face index 0 (fontconfig's FreeType
    // query); none for a damaged or unreadable file.
    static std::vector<VeltoFontFace> facesInFile(const std::string& path);

    // Adds the file's faces to the registered faces; returns how many.
    std::size_t registerFile(const std::string& path);

    // The installed face of that name: an exact, case-sensitive match on a
    // PostScript name, then a full name, then a family name (the face of that
    // family nearest regular weight and upright), registered faces before
    // system faces at each step.
    std::optional<VeltoFontFace> face(std::string_view name);

    // Every face whose family names include `family` (registered first).
    std::vector<VeltoFontFace> family(std::string_view family);

    // Fontconfig's best match for a generic family ("sans-serif", "monospace").
    std::optional<VeltoFontFace> bestMatch(const char* generic);

private:
    // Each face with every name fontconfig gives it.
    struct Entry {
        VeltoFontFace face;
        std::vector<std::string> postScriptNames;
        std::vector<std::string> fullNames;
        std::vector<std::string> familyNames;
    };

    std::mutex mutex_;
    std::vector<Entry> registered_;
    std::vector<Entry> system_;
    bool systemLoaded_ = false;

    const std::vector<Entry>& systemLocked();
    static std::vector<Entry> entriesOf(void* fontSet);
};

} // namespace velto
