/*
 * Turns the chosen appearance into bytes and replaces the shared file with them. Control runs down
 * one chain: publish decides whether there is anything to do, write encodes, and writeEncoded
 * checks the size and goes to the disk. A failure at one link returns before the next begins, so a
 * rejected theme or an oversized result reaches no file system call.
 */
#include "app/studio/VeltoCustomerThemeProjection.hpp"

#include <filesystem>

#include "editor/theme/VeltoThemeProjectionValidation.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/files/PrivateFiles.hpp"

namespace velto::VeltoCustomerThemeProjection {

namespace {

using Code = VeltoAppearanceError::Code;
using Reason = VeltoAppearanceError::Reason;

// The text becomes the last field of the posix error in writeEncoded, beside the system's error
// number.
std::string stepName(PrivateFileStep step) {
    switch (step) {
    case PrivateFileStep::createDirectory: return "create appearance directory";
    case PrivateFileStep::beginWriting: return "begin writing appearance";
    case PrivateFileStep::write: return "write appearance";
    case PrivateFileStep::synchronize: return "synchronize appearance";
    case PrivateFileStep::close: return "close appearance";
    case PrivateFileStep::publish: return "publish appearance";
    case PrivateFileStep::openDirectory: return "open appearance directory";
    default: return "synchronize appearance directory";
    }
}

} // namespace

std::expected<void, VeltoAppearanceError> publish(const UserDefaults& defaults, const std::optional<std::string>& path,
                                                  const std::optional<std::string>& bundleIdentifier,
                                                  FileSystemCalls& calls) {
    // A missing argument falls back to the main bundle's identifier. If that is missing too, the
    // empty optional compares unequal to the application's identifier and nothing is written.
    std::optional<std::string> identifier = bundleIdentifier ? bundleIdentifier : MainBundle::main().identifier();
    if (identifier != MainBundle::applicationIdentifier || !path) {
        return {};
    }
    return write(VeltoMacAppearancePreferences::selection(defaults), *path, calls);
}

std::expected<std::vector<uint8_t>, VeltoAppearanceError> encode(
    const VeltoMacAppearancePreferences::Selection& selection) {
    // Only a custom theme is validated; a selection without one goes straight to encoding.
    if (selection.customTheme && !VeltoThemeProjectionValidation::accepts(*selection.customTheme)) {
        return std::unexpected(VeltoAppearanceError{Code::propertyListReadCorrupt, 0, Reason::failedValidation, {}});
    }
    return VeltoMacAppearancePreferences::encodeSnapshotBytes(
        {VeltoMacAppearancePreferences::publishedSchema, selection}, PropertyListCoding::Format::binary);
}

std::expected<void, VeltoAppearanceError> write(const VeltoMacAppearancePreferences::Selection& selection,
                                                const std::string& path, FileSystemCalls& calls) {
    auto bytes = encode(selection);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return writeEncoded(*bytes, path, calls);
}

std::expected<void, VeltoAppearanceError> writeEncoded(std::span<const uint8_t> bytes, const std::string& path,
                                                       FileSystemCalls& calls) {
    // The limit is inclusive: 32,768 bytes pass and 32,769 are refused before the existing file is
    // touched.
    if (static_cast<int64_t>(bytes.size()) > VeltoMacAppearancePreferences::maximumSnapshotBytes()) {
        return std::unexpected(VeltoAppearanceError{Code::fileWriteOutOfSpace, 0, Reason::tooLarge, {}});
    }
    // For /a/b.plist the folder is /a and the name b.plist; a path without a folder gives an empty
    // folder string.
    std::filesystem::path file(path);
    auto written = PrivateFiles::writeAtomically(file.parent_path().string(), file.filename().string(), bytes,
                                                 std::string(temporaryPrefix), calls);
    if (!written) {
        return std::unexpected(
            VeltoAppearanceError{Code::posix, written.error().errorNumber, Reason::none, stepName(written.error().step)});
    }
    return {};
}

} // namespace velto::VeltoCustomerThemeProjection
