/*
 * Installs the bundle's desktop files into the user's data folder and reads the installed ones
 * back. Each registration loads its template from the bundle, puts the program's path into the
 * entry and hands the text to one shared write. Without a data folder every write fails and every
 * read finds nothing. All failures, in reading a template or in writing, give the same
 * installation error.
 */
#include "desktop/updatecore/VeltoDesktopRegistrar.hpp"

#include "desktop/updatecore/VeltoBoundedFile.hpp"
#include "desktop/updatecore/VeltoDesktopEntry.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/files/PrivateFiles.hpp"

namespace velto {

namespace {

std::unexpected<VeltoUpdateStorageError> notWritten() {
    return std::unexpected(VeltoUpdateStorageError{VeltoUpdateFailure(
        VeltoUpdateFailure::Kind::installation, "Velto could not write its desktop integration files.")});
}

std::string inside(std::string_view folder, std::string_view relative) {
    return std::string(folder) + "/" + std::string(relative);
}

// Gives none for a template that cannot be read within the size limit or is not UTF-8, so its
// callers write nothing in that case.
std::optional<std::string> templateText(const std::string& path) {
    const auto bytes = VeltoBoundedFile::read(path, VeltoDesktopRegistrar::maximumRegistrationBytes);
    if (!bytes) return std::nullopt;
    std::string text(Utf8::textOf(*bytes));
    if (!Utf8::isValid(text)) return std::nullopt;
    return text;
}

} // namespace

VeltoDesktopRegistrar::VeltoDesktopRegistrar(std::optional<std::string> dataFolder)
    : dataFolder_(std::move(dataFolder)) {}

VeltoUpdateStorage::Result<void> VeltoDesktopRegistrar::write(std::string_view relative, std::string_view bytes) {
    if (!dataFolder_) return notWritten();
    const std::string path = inside(*dataFolder_, relative);
    // The relative path may itself contain folders, so the split is at the last slash of the
    // joined path; inside() guarantees there is one.
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    // Shared with the desktop: the umask decides who may read it.
    if (!PrivateFiles::writeAtomically(path.substr(0, slash), name, Utf8::bytesOf(bytes), "." + name + ".",
                                       *FileSystemCalls::standard(), 0666))
        return notWritten();
    return {};
}

VeltoUpdateStorage::Result<void> VeltoDesktopRegistrar::registerApplication(const std::string& bundle,
                                                                             const std::string& program) {
    // Both templates are loaded before anything is written, so a missing one leaves the installed
    // files as they were. The package is written first and the entry only after it succeeds; if
    // the entry then fails, the new package stays in place.
    const auto entry = templateText(inside(bundle, "share/" + std::string(applicationEntry)));
    const auto package = templateText(inside(bundle, "share/" + std::string(mimePackage)));
    if (!entry || !package) return notWritten();
    if (auto written = write(mimePackage, *package); !written) return written;
    return write(applicationEntry, VeltoDesktopEntry::naming(*entry, program));
}

VeltoUpdateStorage::Result<void> VeltoDesktopRegistrar::registerThumbnailer(const std::string& bundle,
                                                                             const std::string& program) {
    const auto entry = templateText(BundleLayout::thumbnailerRegistration(bundle));
    if (!entry) return notWritten();
    return write(thumbnailerEntry, VeltoDesktopEntry::naming(*entry, program));
}

VeltoUpdateStorage::Result<void> VeltoDesktopRegistrar::registerPreview(const std::string& bundle,
                                                                         const std::string& program) {
    const auto entry = templateText(inside(bundle, "share/" + std::string(previewEntry)));
    if (!entry) return notWritten();
    return write(previewEntry, VeltoDesktopEntry::naming(*entry, program));
}

// Returns the installed bytes as they are, without the UTF-8 check that templates get. None covers
// both a missing data folder and a file that could not be read, so callers cannot tell the two
// apart.
std::optional<std::vector<uint8_t>> VeltoDesktopRegistrar::registration(Item item) {
    if (!dataFolder_) return std::nullopt;
    // Every item other than the first two falls through to the preview entry, so a new Item needs
    // its own case here.
    const std::string_view relative = item == Item::application   ? applicationEntry
                                      : item == Item::thumbnailer ? thumbnailerEntry
                                                                  : previewEntry;
    const std::string path = inside(*dataFolder_, relative);
    const auto bytes = VeltoBoundedFile::read(path, maximumRegistrationBytes);
    if (!bytes) return std::nullopt;
    return *bytes;
}

} // namespace velto
