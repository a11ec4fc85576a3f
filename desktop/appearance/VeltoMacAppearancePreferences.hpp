#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/appearance/VeltoAppearanceError.hpp"
#include "editor/theme/VeltoAppearance.hpp"
#include "editor/theme/VeltoThemeName.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/files/FileSystemCalls.hpp"
#include "platform/files/Folders.hpp"
#include "platform/plist/PropertyList.hpp"
#include "platform/plist/PropertyListCoding.hpp"

namespace velto {

class UserDefaults;
class NotificationCenter;

// The user's appearance selection: where it is stored, how it resolves to
// the snapshot a view draws with, the request to publish it for the
// thumbnailer and preview, and the reading of the shared appearance file.
// Stateless apart from three values computed once per process.
//
// An effective appearance is the system's light or dark appearance
// (SystemAppearance) or an injected one, never a window's themed palette.
namespace VeltoMacAppearancePreferences {

struct Selection {
    VeltoThemeName themeName = defaultVeltoThemeName;
    bool followsSystemAppearance = true;
    std::optional<VeltoThemeSnapshot> customTheme;

    // With a customer theme the stored flag is false whatever was passed.
    static Selection make(VeltoThemeName themeName, bool followsSystemAppearance,
                          std::optional<VeltoThemeSnapshot> customTheme);

    friend bool operator==(const Selection&, const Selection&) = default;
};

// The shared appearance file's envelope.
struct Snapshot {
    uint8_t schema = 2;
    Selection selection;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

inline constexpr std::string_view applicationDomain = "com.tessarwick.velto";
inline constexpr std::string_view themeKey = "VeltoThemeName";
inline constexpr std::string_view followsSystemKey = "VeltoFollowsSystemAppearance";
inline constexpr std::string_view customThemeKey = "VeltoActiveCustomTheme";
inline constexpr uint8_t publishedSchema = 2;

std::string_view applicationSelectionNeedsPublishing();
int64_t maximumSnapshotBytes();
// <home>/.local/share/Velto/Appearance.plist of the effective user's home in
// the user database, whatever the environment says; computed once.
const std::optional<std::string>& sharedSnapshotURL();
// The same path from a given home lookup (none without a home).
std::optional<std::string> sharedSnapshotPath(const Folders::HomeLookup& home);

// Reading and writing the user defaults.
Selection selection(const UserDefaults& defaults);
bool followsSystemAppearance(const UserDefaults& defaults);
VeltoThemeName selectedThemeName(const UserDefaults& defaults);
std::optional<VeltoThemeSnapshot> activeCustomTheme(const UserDefaults& defaults);
std::expected<void, VeltoAppearanceError> setActiveCustomTheme(const std::optional<VeltoThemeSnapshot>& snapshot,
                                                               UserDefaults& defaults);

// Resolution for an effective appearance.
VeltoThemeSnapshot resolvedThemeSnapshot(const Selection& selection, VeltoAppearance effectiveAppearance);
VeltoThemeSnapshot resolvedThemeSnapshot(const UserDefaults& defaults, VeltoAppearance effectiveAppearance);
VeltoThemeName resolvedThemeName(const Selection& selection, VeltoAppearance effectiveAppearance);
VeltoThemeName resolvedThemeName(const UserDefaults& defaults, VeltoAppearance effectiveAppearance);
// The built-in theme drawn with for the appearance (the light or dark member
// while the selection follows the system); none while a customer theme is active.
std::optional<VeltoThemeName> builtInThemeInUse(const UserDefaults& defaults, VeltoAppearance effectiveAppearance);

// Posts "VeltoAppearanceSelectionNeedsPublishing" with the store as object
// on the default centre, only in the application (main bundle identifier
// "com.tessarwick.velto"). The second form takes the centre and identifier.
void publishApplicationSelectionIfNeeded(UserDefaults& defaults);
void publishApplicationSelectionIfNeeded(UserDefaults& defaults, NotificationCenter& center,
                                         const std::optional<std::string>& bundleIdentifier);

// The shared file's selection, or the fallback (veltoDark, not following,
// no customer theme); never fails. The second form takes the path and the
// system calls.
Selection sharedSelection();
Selection sharedSelection(const std::optional<std::string>& path, FileSystemCalls& calls);
Selection fallbackSelection();

// Reads the shared appearance file: a regular file, not a link, at most
// 32,768 bytes, checked by path and again on the opened descriptor (opened
// without following links or blocking), read through that descriptor.
std::expected<Selection, VeltoAppearanceError> readSnapshot(const std::string& path,
                                                            FileSystemCalls& calls = *FileSystemCalls::standard());

// The envelope's keyed form ("schema", "selection": "themeName",
// "followsSystemAppearance", "customTheme" when present).
std::expected<PropertyList, VeltoAppearanceError> encodeSnapshot(const Snapshot& snapshot);
std::expected<Snapshot, VeltoAppearanceError> decodeSnapshot(const PropertyList& value);
std::expected<std::vector<uint8_t>, VeltoAppearanceError> encodeSnapshotBytes(const Snapshot& snapshot,
                                                                              PropertyListCoding::Format format);
// Decodes and checks an envelope's bytes as `readSnapshot` does after reading.
std::expected<Selection, VeltoAppearanceError> decodeSnapshotBytes(std::span<const uint8_t> bytes);

} // namespace VeltoMacAppearancePreferences

} // namespace velto
