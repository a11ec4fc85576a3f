#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/PropertyList.hpp"

namespace velto {

// The installed program's bundle: the install prefix. Resources live in
// `<prefix>/share/velto` (found from the running executable as
// `<exe folder>/../share/velto`), with the information property list
// "Info.plist" and the "Fonts" folder. The build tree mirrors this layout.
//
// The identifier is declared by each program at start ("com.tessarwick.velto"
// for the application, "...QLThumbnail" for the thumbnailer, "...QLPreview"
// for the preview); it is none when undeclared (tests, other hosts).
class MainBundle {
public:
    static constexpr std::string_view applicationIdentifier = "com.tessarwick.velto";
    static constexpr std::string_view thumbnailerIdentifier = "com.tessarwick.velto.QLThumbnail";
    static constexpr std::string_view previewIdentifier = "com.tessarwick.velto.QLPreview";

    // The bundle of the running executable; computed once.
    static const MainBundle& main();
    // The bundle of an executable at `executablePath`.
    static MainBundle forExecutable(const std::string& executablePath);

    // Declares the identifier of the main bundle; the first declaration wins.
    static void declareIdentifier(std::string_view identifier);

    const std::string& resourceFolder() const { return resourceFolder_; }
    std::string fontsFolder() const { return resourceFolder_ + "/Fonts"; }
    std::string infoPropertyListPath() const { return resourceFolder_ + "/Info.plist"; }
    // The declared identifier (main bundle only).
    std::optional<std::string> identifier() const;
    // The information property list, or none when missing or unreadable.
    std::optional<PropertyList> infoDictionary() const;

private:
    explicit MainBundle(std::string resourceFolder, bool isMain)
        : resourceFolder_(std::move(resourceFolder)), isMain_(isMain) {}
    std::string resourceFolder_;
    bool isMain_ = false;
};

} // namespace velto
