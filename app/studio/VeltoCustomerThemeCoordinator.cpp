/*
 * Joins the stored customer themes to the appearance settings and the windows that show them.
 * Library changes pass through here so that the settings and studio windows reload after a
 * success. Choosing a theme goes through changeAppearance, which writes the defaults, publishes
 * the projection, and puts the old values back if either step fails. Import reads a file under a
 * size limit before the library sees it, and export writes the library's text atomically.
 * Instances come from make, which also hooks up the observer and the settings provider after
 * construction.
 */
#include "app/studio/VeltoCustomerThemeCoordinator.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <QWidget>

#include <array>
#include <cerrno>
#include <filesystem>

#include "app/studio/VeltoCustomerThemeNames.hpp"
#include "app/studio/VeltoCustomerThemeProjection.hpp"
#include "app/studio/VeltoThemeCodec.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/settings/VeltoMacSettingsController.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/files/PrivateFiles.hpp"
#include "platform/notifications/NotificationNames.hpp"

namespace velto {

namespace {

using CodecKind = VeltoThemeCodecError::Kind;

std::unexpected<VeltoStudioError> failure(VeltoStudioError error) { return std::unexpected(std::move(error)); }

// These are the keys changeAppearance records and restores, matched by index with its array of
// three. A change that writes some other key would not be rolled back.
const std::array<std::string_view, 3> appearanceKeys{VeltoMacAppearancePreferences::themeKey,
                                                     VeltoMacAppearancePreferences::followsSystemKey,
                                                     VeltoMacAppearancePreferences::customThemeKey};

// Whether a file's type and size make it an import candidate: not a regular
// file or empty is no theme file; more than the limit is too large.
std::optional<VeltoThemeCodecError> importRefusal(const struct stat& status) {
    // The status may come from lstat, which describes a link itself, so a symbolic link fails the
    // regular-file test.
    if (!S_ISREG(status.st_mode) || status.st_size < 1) {
        return VeltoThemeCodecError::of(CodecKind::malformedJSON);
    }
    if (status.st_size > VeltoThemeCodec::maximumPortableBytes) {
        return VeltoThemeCodecError::withNumber(CodecKind::fileTooLarge, VeltoThemeCodec::maximumPortableBytes);
    }
    return std::nullopt;
}

// The bytes of a chosen import file, at most the portable limit. The type
// and size are checked by path, then again on a descriptor opened without
// following a link or blocking, so a FIFO swapped in is refused at once.
std::expected<std::vector<uint8_t>, VeltoStudioError> readImport(const std::string& path, FileSystemCalls& calls) {
    struct stat status {};
    if (calls.lstat(path.c_str(), &status) != 0) {
        return failure(VeltoStudioSystemError{"inspect the theme file", errno});
    }
    if (auto refusal = importRefusal(status)) {
        return failure(*refusal);
    }
    // O_NONBLOCK matters for a FIFO, whose open for reading would otherwise wait for a writer.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int descriptor = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // O_NOFOLLOW reports a link as ELOOP. It gets the same error as a link found by lstat, so
        // the answer does not depend on when the link appeared.
        if (errno == ELOOP) {
            return failure(VeltoThemeCodecError::of(CodecKind::malformedJSON));
        }
        return failure(VeltoStudioSystemError{"open the theme file", errno});
    }
    // Closes the descriptor on each return below. It is declared after the check for a failed
    // open, so it never holds a negative descriptor. A returned error copies errno before this
    // destructor runs, so close cannot overwrite it.
    struct Closer {
        FileSystemCalls& calls;
        int descriptor;
        ~Closer() { calls.close(descriptor); }
    } closer{calls, descriptor};
    if (calls.fstat(descriptor, &status) != 0) {
        return failure(VeltoStudioSystemError{"inspect the theme file", errno});
    }
    if (auto refusal = importRefusal(status)) {
        return failure(*refusal);
    }
    const std::size_t limit = static_cast<std::size_t>(VeltoThemeCodec::maximumPortableBytes);
    // The one extra byte tells a full file from an oversized one. With a limit of 4 the buffer
    // holds 5: a 4-byte file stops at 4 on end of file, while a file that has grown to 6 fills all
    // 5 and is refused below. Inside the loop at least one byte of room remains, so a count of 0
    // can only mean end of file.
    std::vector<uint8_t> bytes(limit + 1);
    std::size_t filled = 0;
    while (filled <= limit) {
        ssize_t count = calls.read(descriptor, bytes.data() + filled, bytes.size() - filled);
        // An interrupted read has transferred nothing, so it is simply repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return failure(VeltoStudioSystemError{"read the theme file", errno});
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    // Still needed after the fstat check, because the file can grow while it is being read.
    if (filled > limit) {
        return failure(VeltoThemeCodecError::withNumber(CodecKind::fileTooLarge, VeltoThemeCodec::maximumPortableBytes));
    }
    bytes.resize(filled);
    return bytes;
}

// The phrases complete an error about what could not be done. The default branch covers the folder
// synchronization and would also catch a step added to the enumeration later.
std::string exportStep(PrivateFileStep step) {
    switch (step) {
    case PrivateFileStep::createDirectory: return "create the export folder";
    case PrivateFileStep::beginWriting: return "begin writing the export";
    case PrivateFileStep::write: return "write the export";
    case PrivateFileStep::synchronize: return "synchronize the export";
    case PrivateFileStep::close: return "close the export";
    case PrivateFileStep::publish: return "publish the export";
    case PrivateFileStep::openDirectory: return "open the export folder";
    default: return "synchronize the export folder";
    }
}

} // namespace

VeltoCustomerThemeCoordinator::VeltoCustomerThemeCoordinator(std::unique_ptr<VeltoCustomerThemeLibrary> library,
                                                             Environment environment)
    : library_(std::move(library)),
      defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      notificationCenter_(environment.center ? *environment.center : NotificationCenter::defaultCenter()),
      settings_(environment.settings), publish_(std::move(environment.publish)),
      calls_(environment.calls ? std::move(environment.calls) : FileSystemCalls::standard()) {
    // Filling in the default here means publish_ is never empty, so publishAppearanceProjection
    // can call it unchecked.
    if (!publish_) {
        publish_ = [](const UserDefaults& defaults) { return VeltoCustomerThemeProjection::publish(defaults); };
    }
}

std::expected<std::shared_ptr<VeltoCustomerThemeCoordinator>, VeltoStudioError> VeltoCustomerThemeCoordinator::make() {
    // Only the folder and the settings controller are set; the fields left empty get their
    // standard values in the other make and in the constructor.
    Environment environment;
    environment.libraryFolder = VeltoCustomerThemeLibrary::defaultRootURL();
    environment.settings = &VeltoMacSettingsController::shared();
    return make(std::move(environment));
}

std::expected<std::shared_ptr<VeltoCustomerThemeCoordinator>, VeltoStudioError> VeltoCustomerThemeCoordinator::make(
    Environment environment) {
    // The library needs the file calls before a coordinator exists, so the fallback is resolved
    // here as well as in the constructor. If the library cannot be opened, no coordinator is made
    // and nothing is registered.
    auto calls = environment.calls ? environment.calls : FileSystemCalls::standard();
    auto library = VeltoCustomerThemeLibrary::open(environment.libraryFolder, calls);
    if (!library) {
        return std::unexpected(library.error());
    }
    std::shared_ptr<VeltoCustomerThemeCoordinator> coordinator(
        new VeltoCustomerThemeCoordinator(std::move(*library), std::move(environment)));
    // The posted object is only an identity; the one store this process
    // publishes from is the coordinator's own, so only that one is acted on.
    std::weak_ptr<VeltoCustomerThemeCoordinator> weak = coordinator;
    // Registered after construction because the callback needs a weak pointer to the finished
    // object. A strong capture would let the coordinator's own observer keep it alive.
    coordinator->projectionObserver_ = coordinator->notificationCenter_.addObserver(
        NotificationNames::appearanceSelectionNeedsPublishing, nullptr, NotificationCenter::Delivery::postingThread,
        [weak](const Notification& notification) {
            // Locking gives null once the coordinator is gone and otherwise holds it for the
            // length of the call. The publishing result is dropped, since a notification has no
            // way to return it.
            auto strong = weak.lock();
            if (strong && notification.object == &strong->defaults_) {
                (void)strong->publishAppearanceProjection(&strong->defaults_);
            }
        });
    if (coordinator->settings_) {
        coordinator->settings_->setCustomerThemeProvider(coordinator);
    }
    return coordinator;
}

std::vector<VeltoCustomerThemeSummary> VeltoCustomerThemeCoordinator::customerThemeSummaries() {
    return library_->summaries();
}

std::optional<VeltoThemeSnapshot> VeltoCustomerThemeCoordinator::customerThemeSnapshot(const std::string& identifier) {
    return library_->snapshot(identifier);
}

void VeltoCustomerThemeCoordinator::showCustomerThemes(QObject*) {
    // The studio is built on first use and kept, so later calls show the same one again.
    if (!studio_) {
        studio_ = std::make_unique<VeltoCustomerThemeStudioController>(*this);
    }
    studio_->show();
}

// Either window may be absent: the settings controller is optional, and the studio exists only
// once it has been shown.
void VeltoCustomerThemeCoordinator::refreshWindows() {
    if (settings_) {
        settings_->customerThemesDidChange();
    }
    if (studio_) {
        studio_->reloadThemes();
    }
}

std::expected<void, VeltoAppearanceError> VeltoCustomerThemeCoordinator::publishAppearanceProjection(
    const UserDefaults* defaults) {
    // A null argument means the coordinator's own store.
    return publish_(defaults ? *defaults : defaults_);
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeCoordinator::createTheme(VeltoThemeName base) {
    auto created = library_->create(base);
    // Windows reload only when the library has changed; a failure goes back to the caller
    // untouched. duplicateTheme and importTheme follow the same pattern.
    if (created) {
        refreshWindows();
    }
    return created;
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeCoordinator::duplicateTheme(
    const VeltoThemeSnapshot& source) {
    auto duplicated = library_->duplicate(source);
    if (duplicated) {
        refreshWindows();
    }
    return duplicated;
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeCoordinator::importTheme(const std::string& path) {
    // A file that cannot be read or exceeds the limit is turned away here, before the library is
    // touched.
    auto bytes = readImport(path, *calls_);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    auto imported = library_->importTheme(*bytes);
    if (imported) {
        refreshWindows();
    }
    return imported;
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeCoordinator::saveTheme(
    std::string_view identifier, std::string_view name, VeltoThemeName baseTheme,
    const VeltoThemeDefinition& definition) {
    auto saved = library_->revise(identifier, name, baseTheme, definition);
    if (!saved) {
        return saved;
    }
    // Saving also makes the theme the active one. It applies the snapshot returned by revise, not
    // the caller's arguments, so what is activated is what the library stored.
    if (auto used = useTheme(*saved); !used) {
        return std::unexpected(used.error());
    }
    refreshWindows();
    return saved;
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::useTheme(const VeltoThemeSnapshot& snapshot) {
    // For a built-in snapshot only its base theme name matters; a customer theme is passed on
    // whole.
    return snapshot.isBuiltIn() ? useBuiltInTheme(snapshot.baseTheme) : useCustomerTheme(snapshot);
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::useBuiltInTheme(VeltoThemeName name) {
    // The two setters report no errors, so the change itself always succeeds and only publishing
    // can cause a rollback.
    return changeAppearance([&]() -> std::expected<void, VeltoAppearanceError> {
        VeltoMacCanvasPreference::setThemeName(name, defaults_);
        VeltoMacCanvasPreference::setFollowsSystemAppearance(false, defaults_);
        return {};
    });
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::useCustomerTheme(
    const VeltoThemeSnapshot& snapshot) {
    // Unlike the built-in case, this change can fail by itself, and changeAppearance then skips
    // publishing.
    return changeAppearance([&] { return VeltoMacAppearancePreferences::setActiveCustomTheme(snapshot, defaults_); });
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::changeAppearance(
    const std::function<std::expected<void, VeltoAppearanceError>()>& change) {
    // An empty slot means the key was not set at all. The rollback removes such a key instead of
    // storing a value. If the theme key had a value and the custom theme key had none, a failure
    // writes the first back and removes the second.
    std::array<std::optional<PropertyList>, 3> recorded;
    for (std::size_t index = 0; index < appearanceKeys.size(); ++index) {
        recorded[index] = defaults_.object(appearanceKeys[index]);
    }
    auto changed = change();
    // Publishing reads the defaults, so it must follow the change. Its result replaces the earlier
    // one, which lets both failures share the rollback below.
    if (changed) {
        changed = publishAppearanceProjection();
    }
    if (!changed) {
        for (std::size_t index = 0; index < appearanceKeys.size(); ++index) {
            if (recorded[index]) {
                defaults_.set(appearanceKeys[index], *recorded[index]);
            } else {
                defaults_.remove(appearanceKeys[index]);
            }
        }
        return std::unexpected(changed.error());
    }
    // Reached only after publishing has succeeded, so observers are not told about a change that
    // gets rolled back.
    notificationCenter_.post(NotificationNames::appearanceChanged);
    // Only the settings window is told here, since a new selection leaves the library as it was.
    // Callers that also alter the library call refreshWindows afterwards.
    if (settings_) {
        settings_->customerThemesDidChange();
    }
    return {};
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::exportTheme(std::string_view identifier,
                                                                                 const std::string& path) {
    auto text = library_->exportData(identifier);
    if (!text) {
        return std::unexpected(text.error());
    }
    std::filesystem::path target(path);
    // A view of the exported text, not a copy, so text must stay alive until the write returns.
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    // The path is split into folder and file name: "/a/b.json" becomes "/a" and "b.json".
    auto written = PrivateFiles::writeAtomically(target.parent_path().string(), target.filename().string(), bytes,
                                                 ".velto-export-", *calls_, 0666);
    if (!written) {
        // The failed step picks the wording and the saved error number gives the cause; a failed
        // write, for instance, reads "write the export".
        return failure(VeltoStudioSystemError{exportStep(written.error().step), written.error().errorNumber});
    }
    return {};
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeCoordinator::deleteTheme(std::string_view identifier) {
    auto active = VeltoMacAppearancePreferences::activeCustomTheme(defaults_);
    // An active theme is replaced before it is removed, so the selection never names a deleted
    // theme. If the switch fails, the theme stays in the library. If the removal fails after the
    // switch, the built-in theme remains active.
    if (active && VeltoCustomerThemeNames::identifiersMatch(active->identifier, identifier)) {
        if (auto switched = useBuiltInTheme(VeltoThemeName::veltoDark); !switched) {
            return switched;
        }
    }
    if (auto removed = library_->remove(identifier); !removed) {
        return removed;
    }
    refreshWindows();
    return {};
}

bool VeltoCustomerThemeCoordinator::isActiveTheme(std::string_view identifier) const {
    // Read from the defaults on each call, so the answer follows a rollback or an outside change
    // with no cached state to update. With no active custom theme the result is false.
    auto active = VeltoMacAppearancePreferences::activeCustomTheme(defaults_);
    return active && VeltoCustomerThemeNames::identifiersMatch(active->identifier, identifier);
}

} // namespace velto
