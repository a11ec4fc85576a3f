#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/appearance/VeltoAppearanceError.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "platform/files/FileSystemCalls.hpp"

namespace velto {

class UserDefaults;

// The writer of the shared appearance file that the thumbnailer and the
// preview read: the application's appearance selection as a binary property
// list {"schema": 2, "selection": ...} of at most 32,768 bytes, replaced
// whole through a hidden temporary sibling.
namespace VeltoCustomerThemeProjection {

inline constexpr std::string_view temporaryPrefix = ".appearance-write-";

// Writes the selection of `defaults` to `path` when `bundleIdentifier` is the
// application's and there is a path; otherwise does nothing and succeeds.
std::expected<void, VeltoAppearanceError> publish(
    const UserDefaults& defaults,
    const std::optional<std::string>& path = VeltoMacAppearancePreferences::sharedSnapshotURL(),
    const std::optional<std::string>& bundleIdentifier = std::nullopt,
    FileSystemCalls& calls = *FileSystemCalls::standard());

// Refuses a customer theme that fails validation, encodes the envelope and
// writes it with `writeEncoded`.
std::expected<void, VeltoAppearanceError> write(const VeltoMacAppearancePreferences::Selection& selection,
                                                const std::string& path,
                                                FileSystemCalls& calls = *FileSystemCalls::standard());

// The envelope's binary property list.
std::expected<std::vector<uint8_t>, VeltoAppearanceError> encode(
    const VeltoMacAppearancePreferences::Selection& selection);

// Refuses more than 32,768 bytes, then makes a missing folder 0700 and
// replaces the file atomically. A failed step is a posix error naming it.
std::expected<void, VeltoAppearanceError> writeEncoded(std::span<const uint8_t> bytes, const std::string& path,
                                                       FileSystemCalls& calls = *FileSystemCalls::standard());

} // namespace VeltoCustomerThemeProjection

} // namespace velto
