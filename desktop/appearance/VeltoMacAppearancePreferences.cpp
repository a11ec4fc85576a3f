/*
 * Reads and stores the user's theme choice, resolves it to a theme, and converts it to and from
 * the shared property-list file. A choice comes either from the user defaults, where missing or
 * invalid entries fall back one by one, or from the shared file, where a single invalid part
 * rejects the whole file and the fixed fallback is used. Custom themes pass the same validation
 * when stored, read and resolved. Storing a theme doesn't publish it; that is a separate request
 * sent as a notification.
 */
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "desktop/appearance/VeltoThemePropertyListCoding.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeProjectionValidation.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/notifications/NotificationCenter.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto::VeltoMacAppearancePreferences {

namespace {

using Code = VeltoAppearanceError::Code;

std::unexpected<VeltoAppearanceError> failure(Code code, int errorNumber = 0) {
    return std::unexpected(VeltoAppearanceError{code, errorNumber, VeltoAppearanceError::Reason::none, {}});
}

std::size_t snapshotCap() { return static_cast<std::size_t>(maximumSnapshotBytes()); }

// Without a custom theme the key is left out altogether, which decodeSelection reads back as none.
PropertyList encodeSelection(const Selection& selection, const PropertyList* customTheme) {
    PropertyList value;
    value.set("themeName", std::string(rawValue(selection.themeName)));
    value.set("followsSystemAppearance", selection.followsSystemAppearance);
    if (customTheme != nullptr) {
        value.set("customTheme", *customTheme);
    }
    return value;
}

std::expected<Selection, VeltoAppearanceError> decodeSelection(const PropertyList& value) {
    const PropertyList* name = value.find("themeName");
    const PropertyList* follows = value.find("followsSystemAppearance");
    // Presence and type are checked together, before the values are dereferenced below.
    if (name == nullptr || name->text() == nullptr || follows == nullptr || !follows->isBoolean()) {
        return failure(Code::propertyListReadCorrupt);
    }
    // An unknown name is an error here, whereas selectedThemeName() replaces it with the default.
    auto themeName = veltoThemeNameFromRawValue(*name->text());
    if (!themeName) {
        return failure(Code::propertyListReadCorrupt);
    }
    Selection selection;
    selection.themeName = *themeName;
    selection.followsSystemAppearance = *follows->boolean();
    // A missing custom theme is fine, but one that is present and can't be decoded fails the whole
    // selection and doesn't quietly become a built-in theme.
    if (const PropertyList* custom = value.find("customTheme")) {
        auto snapshot = VeltoThemePropertyListCoding::decode(*custom);
        if (!snapshot) {
            return failure(Code::propertyListReadCorrupt);
        }
        selection.customTheme = std::move(*snapshot);
    }
    return selection;
}

} // namespace

Selection Selection::make(VeltoThemeName themeName, bool followsSystemAppearance,
                          std::optional<VeltoThemeSnapshot> customTheme) {
    // A custom theme has no light and dark pair to switch between, so having one turns following
    // the system off, whatever was asked for.
    bool follows = customTheme ? false : followsSystemAppearance;
    return Selection{themeName, follows, std::move(customTheme)};
}

std::string_view applicationSelectionNeedsPublishing() { return NotificationNames::appearanceSelectionNeedsPublishing; }

int64_t maximumSnapshotBytes() { return VeltoThemeProjectionValidation::maximumSnapshotBytes; }

std::optional<std::string> sharedSnapshotPath(const Folders::HomeLookup& home) {
    auto folder = home();
    if (!folder) {
        return std::nullopt;
    }
    return *folder + "/.local/share/Velto/Appearance.plist";
}

const std::optional<std::string>& sharedSnapshotURL() {
    // Looked up once per process; a home folder that changes later is not noticed.
    static const std::optional<std::string> path = sharedSnapshotPath(Folders::userDatabaseHome);
    return path;
}

// ---- User defaults ----

bool followsSystemAppearance(const UserDefaults& defaults) {
    // Passes true as the fallback, for a user who has made no choice.
    return storedBoolean(defaults, followsSystemKey, true);
}

VeltoThemeName selectedThemeName(const UserDefaults& defaults) {
    auto text = defaults.text(themeKey);
    if (!text) {
        return defaultVeltoThemeName;
    }
    // A missing entry and an unknown name both end in the default theme.
    return veltoThemeNameFromRawValue(*text).value_or(defaultVeltoThemeName);
}

std::optional<VeltoThemeSnapshot> activeCustomTheme(const UserDefaults& defaults) {
    auto data = defaults.data(customThemeKey);
    // The size is checked before any decoding, so an oversized entry costs no parsing.
    if (!data || data->empty() || data->size() > snapshotCap()) {
        return std::nullopt;
    }
    auto snapshot = VeltoThemePropertyListCoding::decodeBytes(*data, snapshotCap());
    // Entries that decode may still be refused: this key is for custom themes only, so a built-in
    // one counts as none. setActiveCustomTheme() applies the same two tests before it writes.
    if (!snapshot || snapshot->isBuiltIn() || !VeltoThemeProjectionValidation::accepts(*snapshot)) {
        return std::nullopt;
    }
    return std::move(*snapshot);
}

Selection selection(const UserDefaults& defaults) {
    return Selection::make(selectedThemeName(defaults), followsSystemAppearance(defaults), activeCustomTheme(defaults));
}

std::expected<void, VeltoAppearanceError> setActiveCustomTheme(const std::optional<VeltoThemeSnapshot>& snapshot,
                                                               UserDefaults& defaults) {
    // Removes only the custom theme. The base theme name and the disabled following, written when
    // it was stored, remain, so the user ends up on the built-in theme it was based on.
    if (!snapshot) {
        defaults.remove(customThemeKey);
        return {};
    }
    if (snapshot->isBuiltIn() || !VeltoThemeProjectionValidation::accepts(*snapshot)) {
        return std::unexpected(VeltoAppearanceError{Code::propertyListReadCorrupt, 0,
                                                    VeltoAppearanceError::Reason::failedValidation, {}});
    }
    auto bytes = VeltoThemePropertyListCoding::encodeBytes(*snapshot, PropertyListCoding::Format::binary);
    if (!bytes) {
        return failure(Code::encoding);
    }
    if (bytes->size() > snapshotCap()) {
        return std::unexpected(
            VeltoAppearanceError{Code::fileWriteOutOfSpace, 0, VeltoAppearanceError::Reason::tooLarge, {}});
    }
    // Nothing is written until validation, encoding and the size check have passed, so a refused
    // theme leaves the earlier choice untouched.
    defaults.set(themeKey, std::string(rawValue(snapshot->baseTheme)));
    defaults.set(followsSystemKey, false);
    defaults.set(customThemeKey, std::move(*bytes));
    return {};
}

// ---- Resolution ----

VeltoThemeSnapshot resolvedThemeSnapshot(const Selection& selection, VeltoAppearance effectiveAppearance) {
    // Checked again because a Selection can be filled in by any caller without passing through the
    // readers here. A theme that fails is skipped, and the named built-in theme is used.
    if (selection.customTheme && VeltoThemeProjectionValidation::accepts(*selection.customTheme)) {
        return *selection.customTheme;
    }
    return VeltoThemeSnapshot::builtIn(VeltoThemeCatalog::resolvedName(
        selection.themeName, selection.followsSystemAppearance, effectiveAppearance));
}

VeltoThemeSnapshot resolvedThemeSnapshot(const UserDefaults& defaults, VeltoAppearance effectiveAppearance) {
    return resolvedThemeSnapshot(selection(defaults), effectiveAppearance);
}

// For a custom theme this is the built-in theme it is based on, not a name of its own;
// builtInThemeInUse() tells the two cases apart.
VeltoThemeName resolvedThemeName(const Selection& selection, VeltoAppearance effectiveAppearance) {
    return resolvedThemeSnapshot(selection, effectiveAppearance).baseTheme;
}

VeltoThemeName resolvedThemeName(const UserDefaults& defaults, VeltoAppearance effectiveAppearance) {
    return resolvedThemeSnapshot(defaults, effectiveAppearance).baseTheme;
}

std::optional<VeltoThemeName> builtInThemeInUse(const UserDefaults& defaults, VeltoAppearance effectiveAppearance) {
    const Selection chosen = selection(defaults);
    // None means that a custom theme is active, even though a base theme name could be given.
    if (chosen.customTheme) return std::nullopt;
    return resolvedThemeName(chosen, effectiveAppearance);
}

// ---- Publishing request ----

void publishApplicationSelectionIfNeeded(UserDefaults& defaults, NotificationCenter& center,
                                         const std::optional<std::string>& bundleIdentifier) {
    // Only the process whose identifier is the application's domain asks for publishing; in any
    // other the call does nothing.
    if (bundleIdentifier != applicationDomain) {
        return;
    }
    center.post(applicationSelectionNeedsPublishing(), &defaults);
}

void publishApplicationSelectionIfNeeded(UserDefaults& defaults) {
    publishApplicationSelectionIfNeeded(defaults, NotificationCenter::defaultCenter(), MainBundle::main().identifier());
}

// ---- The shared appearance file ----

std::expected<PropertyList, VeltoAppearanceError> encodeSnapshot(const Snapshot& snapshot) {
    std::optional<PropertyList> customTheme;
    if (snapshot.selection.customTheme) {
        // The theme is encoded before the outer dictionary is begun, so a failure returns no
        // partial value.
        auto encoded = VeltoThemePropertyListCoding::encode(*snapshot.selection.customTheme);
        if (!encoded) {
            return failure(Code::encoding);
        }
        customTheme = std::move(*encoded);
    }
    PropertyList value;
    value.set("schema", static_cast<int64_t>(snapshot.schema));
    value.set("selection", encodeSelection(snapshot.selection, customTheme ? &*customTheme : nullptr));
    return value;
}

std::expected<Snapshot, VeltoAppearanceError> decodeSnapshot(const PropertyList& value) {
    const PropertyList* schema = value.find("schema");
    const PropertyList* selection = value.find("selection");
    // The range check makes the cast to uint8_t below exact. Without it, a schema of 258 would
    // turn into 2 and pass as a supported one.
    if (schema == nullptr || !schema->isInteger() || *schema->integer() < 0 || *schema->integer() > 255 ||
        selection == nullptr || !selection->isDictionary()) {
        return failure(Code::propertyListReadCorrupt);
    }
    auto decoded = decodeSelection(*selection);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return Snapshot{static_cast<uint8_t>(*schema->integer()), std::move(*decoded)};
}

std::expected<std::vector<uint8_t>, VeltoAppearanceError> encodeSnapshotBytes(const Snapshot& snapshot,
                                                                              PropertyListCoding::Format format) {
    auto value = encodeSnapshot(snapshot);
    if (!value) {
        return std::unexpected(value.error());
    }
    auto bytes = PropertyListCoding::write(*value, format);
    if (!bytes) {
        return failure(Code::encoding);
    }
    return *bytes;
}

// Checks in layers: first the size and the property-list syntax, then the structure, then the
// schema number, and last the custom theme's content. Only the selection is returned, so callers
// don't see which schema the file had.
std::expected<Selection, VeltoAppearanceError> decodeSnapshotBytes(std::span<const uint8_t> bytes) {
    auto value = PropertyListCoding::read(bytes, snapshotCap());
    if (!value) {
        return failure(Code::propertyListReadCorrupt);
    }
    auto snapshot = decodeSnapshot(*value);
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    // Any schema from 0 to 255 decodes, but only 1 and 2 are accepted, and the others get a code
    // of their own.
    if (snapshot->schema != 1 && snapshot->schema != 2) {
        return failure(Code::fileReadCorruptFile);
    }
    if (snapshot->selection.customTheme &&
        !VeltoThemeProjectionValidation::accepts(*snapshot->selection.customTheme)) {
        return failure(Code::propertyListReadCorrupt);
    }
    return std::move(snapshot->selection);
}

// Reads the file through `calls`, so each system call can be replaced. It checks the path, opens
// it, checks the opened file and then reads with a bound; each error after the open closes the
// descriptor first.
std::expected<Selection, VeltoAppearanceError> readSnapshot(const std::string& path, FileSystemCalls& calls) {
    const std::size_t cap = snapshotCap();
    // Checks by path first, so that a device or FIFO is never opened in the
    // ordinary case.
    struct stat status {};
    if (calls.lstat(path.c_str(), &status) != 0) {
        return failure(Code::posix, errno);
    }
    // lstat doesn't follow links, so a symbolic link fails the regular-file test. The sign is
    // tested before the cast, which would turn a negative size into a huge one. An oversized file
    // is reported here as corrupt, not as too large.
    if (!S_ISREG(status.st_mode) || status.st_size < 0 || static_cast<uint64_t>(status.st_size) > cap) {
        return failure(Code::fileReadCorruptFile);
    }
    // The path may have been swapped since: open without following a link
    // or waiting for a writer, and check the opened file itself.
    int descriptor = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // With O_NOFOLLOW, ELOOP means that the last part of the path is a link. That gets the
        // same answer as the check above, without an error number.
        return failure(errno == ELOOP ? Code::fileReadCorruptFile : Code::posix, errno == ELOOP ? 0 : errno);
    }
    // The error is built before this runs, so errno is already saved when close() might change it.
    auto closeAnd = [&](std::unexpected<VeltoAppearanceError> error) {
        calls.close(descriptor);
        return error;
    };
    if (calls.fstat(descriptor, &status) != 0) {
        return closeAnd(failure(Code::posix, errno));
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 0 || static_cast<uint64_t>(status.st_size) > cap) {
        return closeAnd(failure(Code::fileReadCorruptFile));
    }
    // One byte more than the cap makes an overrun visible: with a cap of 100, reading 101 bytes
    // proves that the file is too long, while exactly 100 is accepted.
    std::vector<uint8_t> bytes(cap + 1);
    std::size_t total = 0;
    while (total < bytes.size()) {
        ssize_t count = calls.read(descriptor, bytes.data() + total, bytes.size() - total);
        // A read interrupted by a signal has moved no data and is simply tried again. Short reads
        // are normal too; the loop goes on until the end of the file or a full buffer.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return closeAnd(failure(Code::posix, errno));
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    calls.close(descriptor);
    // Possible only when the file grew after fstat, since a larger size was refused there.
    if (total > cap) {
        return failure(Code::fileReadTooLarge);
    }
    bytes.resize(total);
    return decodeSnapshotBytes(bytes);
}

Selection fallbackSelection() { return Selection{VeltoThemeName::veltoDark, false, std::nullopt}; }

// Always gives a usable selection: a missing path and any read or decoding error lead to the same
// fixed dark theme, and the error itself is dropped.
Selection sharedSelection(const std::optional<std::string>& path, FileSystemCalls& calls) {
    if (!path) {
        return fallbackSelection();
    }
    auto read = readSnapshot(*path, calls);
    return read ? std::move(*read) : fallbackSelection();
}

Selection sharedSelection() { return sharedSelection(sharedSnapshotURL(), *FileSystemCalls::standard()); }

} // namespace velto::VeltoMacAppearancePreferences
