/*
 * Runs the theme operations against an in-memory copy of the record folder. Creating, duplicating
 * and importing all end in add, which checks for room, settles the name and passes a new snapshot
 * on to be stored; revising reuses the stored identifier and so replaces that theme's record.
 * Lookups, name checks and exports answer from the last successful load, not from the disk, which
 * is why changes finish by loading again. A record that cannot be read or decoded becomes a load
 * issue without stopping the others, yet its file still counts towards the theme limit.
 */
#include "app/studio/VeltoCustomerThemeLibrary.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <set>

#include <QUuid>

#include "app/studio/VeltoCustomerThemeNames.hpp"
#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {

namespace {

using LibraryError = VeltoCustomerThemeLibraryError;

// An unexpected converts to any expected with this error type, so one helper serves functions
// returning snapshots, text or nothing.
std::unexpected<VeltoStudioError> failure(VeltoStudioError error) { return std::unexpected(std::move(error)); }

// Without braces Qt gives lower-case hex digits and hyphens, so the record's file name is exactly
// this text plus the extension.
std::string newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Ascending by name key, then by identifier.
void sortByName(std::vector<VeltoThemeSnapshot>& snapshots) {
    // Each key is computed once here instead of again in every comparison.
    std::vector<std::pair<std::string, VeltoThemeSnapshot>> keyed;
    for (VeltoThemeSnapshot& snapshot : snapshots) {
        // Reading displayName beside the move is sound: std::move is only a cast, and the snapshot
        // is emptied when the pair is built, after both arguments have been evaluated.
        keyed.emplace_back(VeltoCustomerThemeNames::key(snapshot.displayName), std::move(snapshot));
    }
    // The identifier settles equal name keys, so two themes with the same name keep the same order
    // from one load to the next.
    std::ranges::stable_sort(keyed, [](const auto& first, const auto& second) {
        return std::tie(first.first, first.second.identifier) < std::tie(second.first, second.second.identifier);
    });
    snapshots.clear();
    for (auto& [key, snapshot] : keyed) {
        snapshots.push_back(std::move(snapshot));
    }
}

} // namespace

std::expected<std::unique_ptr<VeltoCustomerThemeLibrary>, VeltoStudioError>
VeltoCustomerThemeLibrary::open(const std::string& rootURL, std::shared_ptr<FileSystemCalls> calls) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<VeltoCustomerThemeLibrary> library(new VeltoCustomerThemeLibrary(
        std::filesystem::path(rootURL).lexically_normal().string(), std::move(calls)));
    // Normalising keeps a final slash: "/a/b/../Themes/" becomes "/a/Themes/" and is trimmed to
    // "/a/Themes". With the slash left on, lstat would follow a symbolic link of that name instead
    // of reporting the link itself. The size test keeps a bare "/" from becoming empty.
    while (library->rootURL_.size() > 1 && library->rootURL_.ends_with('/')) {
        library->rootURL_.pop_back();
    }
    if (auto protectedFolder = library->protectDirectory(); !protectedFolder) {
        return std::unexpected(protectedFolder.error());
    }
    // Single bad records do not fail this; an unreadable folder or one holding more records than
    // the limit does, and then no library is returned.
    if (auto loaded = library->load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    return library;
}

std::expected<std::vector<std::string>, VeltoStudioError> VeltoCustomerThemeLibrary::recordNames() const {
    DIR* folder = ::opendir(rootURL_.c_str());
    if (folder == nullptr) {
        return failure(VeltoStudioSystemError{"list the folder", errno});
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name(entry->d_name);
        // The dot test drops "." and ".." as well as files that begin with temporaryPrefix, so an
        // unfinished write is not taken for a record.
        if (!name.starts_with('.') && name.ends_with(recordExtension)) {
            names.emplace_back(name);
        }
        errno = 0;
    }
    // Saved first because closedir may change errno.
    int errorNumber = errno;
    ::closedir(folder);
    if (errorNumber != 0) {
        return failure(VeltoStudioSystemError{"list the folder", errorNumber});
    }
    // readdir promises no order; sorting makes the order of the load issues repeatable.
    std::ranges::sort(names);
    return names;
}

std::expected<std::vector<VeltoThemeSnapshot>, VeltoStudioError> VeltoCustomerThemeLibrary::load() {
    if (auto protectedFolder = protectDirectory(); !protectedFolder) {
        return std::unexpected(protectedFolder.error());
    }
    auto names = recordNames();
    if (!names) {
        return std::unexpected(names.error());
    }
    // A folder holding exactly the limit still loads; only ensureCapacity, which needs room for
    // one more, refuses at that count.
    if (names->size() > static_cast<std::size_t>(VeltoThemeCodec::maximumStoredThemes)) {
        return failure(LibraryError::libraryFull(VeltoThemeCodec::maximumStoredThemes));
    }
    std::set<std::string> seen;
    std::vector<VeltoThemeSnapshot> snapshots;
    std::vector<LoadIssue> issues;
    for (const std::string& fileName : *names) {
        // The lambda is called on the spot so that each early return ends the work on one record
        // rather than the whole load.
        auto snapshot = [&]() -> std::expected<VeltoThemeSnapshot, VeltoStudioError> {
            auto bytes = readRecord(rootURL_ + "/" + fileName);
            if (!bytes) {
                return std::unexpected(bytes.error());
            }
            auto decoded = decodeRecord(*bytes, fileName);
            if (!decoded) {
                return decoded;
            }
            std::string expectedName = recordFileName(decoded->identifier);
            bool unseen = seen.insert(expectedName).second;
            // A record must sit under the name its own identifier yields. If "copy.velto-theme"
            // holds the identifier "ab12", the expected name is "ab12.velto-theme", so the file is
            // listed as an issue and not loaded.
            if (!unseen || expectedName != fileName) {
                return failure(LibraryError::corruptStoredTheme(fileName + " (identity or filename)"));
            }
            return decoded;
        }();
        if (snapshot) {
            snapshots.push_back(std::move(*snapshot));
        } else {
            issues.push_back({fileName, snapshot.error().message()});
        }
    }
    sortByName(snapshots);
    // Both members change only here, so any earlier return leaves the previous snapshots and
    // issues in place.
    snapshots_ = std::move(snapshots);
    loadIssues_ = std::move(issues);
    return snapshots_;
}

std::vector<VeltoCustomerThemeSummary> VeltoCustomerThemeLibrary::summaries() const {
    std::vector<VeltoCustomerThemeSummary> result;
    for (const VeltoThemeSnapshot& snapshot : snapshots_) {
        result.push_back({snapshot.identifier, snapshot.displayName, snapshot.baseTheme});
    }
    return result;
}

// Returns a copy, which stays valid when a later load replaces snapshots_.
std::optional<VeltoThemeSnapshot> VeltoCustomerThemeLibrary::snapshot(std::string_view identifier) const {
    for (const VeltoThemeSnapshot& candidate : snapshots_) {
        if (VeltoCustomerThemeNames::identifiersMatch(candidate.identifier, identifier)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Names clash when their keys are equal, not their raw text. Revising excludes the theme's own
// identifier, otherwise saving under an unchanged name would count as a clash with itself.
std::string VeltoCustomerThemeLibrary::uniqueName(const std::string& name,
                                                  std::optional<std::string_view> excludingIdentifier) const {
    std::set<std::string> taken;
    for (const VeltoThemeSnapshot& snapshot : snapshots_) {
        if (!excludingIdentifier || !VeltoCustomerThemeNames::identifiersMatch(snapshot.identifier, *excludingIdentifier)) {
            taken.insert(VeltoCustomerThemeNames::key(snapshot.displayName));
        }
    }
    if (!taken.contains(VeltoCustomerThemeNames::key(name))) {
        return name;
    }
    // With "Night" taken the first try is "Night 2", then "Night 3", and so on.
    for (int number = 2; number <= 999; ++number) {
        std::string suffix = " " + std::to_string(number);
        // The name gives up as many bytes as the suffix needs: two for " 2", three for " 10".
        std::size_t budget = std::max<std::size_t>(1, VeltoThemeCodec::maximumNameBytes - suffix.size());
        std::string candidate = VeltoCustomerThemeNames::shortened(name, budget) + suffix;
        if (!taken.contains(VeltoCustomerThemeNames::key(candidate))) {
            return candidate;
        }
    }
    // Reached when every number up to 999 is taken. The name is then used as it is; records are
    // filed by identifier, so two equal names do not overwrite each other.
    return name;
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::ensureCapacity() {
    // Besides checking the folder, this load refreshes snapshots_, which uniqueName reads right
    // afterwards in add.
    if (auto loaded = load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    // Files are counted, not snapshots, so records that were ignored as issues use up room too.
    auto names = recordNames();
    if (!names) {
        return std::unexpected(names.error());
    }
    if (names->size() >= static_cast<std::size_t>(VeltoThemeCodec::maximumStoredThemes)) {
        return failure(LibraryError::libraryFull(VeltoThemeCodec::maximumStoredThemes));
    }
    return {};
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::storeAndReload(
    const VeltoThemeSnapshot& snapshot) {
    if (auto stored = store(snapshot); !stored) {
        return std::unexpected(stored.error());
    }
    // The record is already on disk at this point, so an error from here does not mean that
    // nothing was stored.
    if (auto loaded = load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    // Prefers the theme as read back from disk; the given snapshot stands in if the load did not
    // accept the record.
    return this->snapshot(snapshot.identifier).value_or(snapshot);
}

// Adds a theme under a canonical, unique name with a new identifier.
std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::add(const std::string& name,
                                                                                   VeltoThemeName baseTheme,
                                                                                   VeltoThemeDefinition definition) {
    // Must come before uniqueName, which would otherwise compare against names from an older load.
    if (auto capacity = ensureCapacity(); !capacity) {
        return std::unexpected(capacity.error());
    }
    auto canonical = VeltoThemeCodec::canonicalName(name);
    if (!canonical) {
        return failure(canonical.error());
    }
    std::string identifier = newIdentifier();
    // Revisions start at 1, the lowest number decodeRecord accepts.
    return storeAndReload({identifier, 1, uniqueName(*canonical, std::nullopt), baseTheme, std::move(definition)});
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::create(VeltoThemeName base) {
    return add(std::string(displayName(base)) + " Copy", base, VeltoThemeCatalog::definition(base));
}

// The source need not be in the library: only its name, base and definition are used, and the copy
// gets its own identifier and starts again at revision 1.
std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::duplicate(
    const VeltoThemeSnapshot& source) {
    return add(source.displayName + " Copy", source.baseTheme, source.definition);
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::importTheme(
    std::span<const uint8_t> bytes) {
    // Decoding comes first, so bytes the codec refuses leave the folder untouched. No identifier
    // is taken from the document, so importing one file twice gives two themes, the second with a
    // numbered name.
    auto document = VeltoThemeCodec::decode(bytes);
    if (!document) {
        return failure(document.error());
    }
    return add(document->name, document->baseTheme, std::move(document->definition));
}

std::expected<VeltoThemeSnapshot, VeltoStudioError> VeltoCustomerThemeLibrary::revise(
    std::string_view identifier, std::string_view name, VeltoThemeName baseTheme,
    const VeltoThemeDefinition& definition) {
    auto existing = snapshot(identifier);
    if (!existing) {
        return failure(LibraryError::of(LibraryError::Kind::missingTheme));
    }
    // Adding one to the largest value would wrap to 0, which decodeRecord rejects.
    if (existing->revision == std::numeric_limits<uint64_t>::max()) {
        return failure(LibraryError::of(LibraryError::Kind::revisionExhausted));
    }
    auto canonical = VeltoThemeCodec::canonicalName(name);
    if (!canonical) {
        return failure(canonical.error());
    }
    // Keeping the stored identifier makes the write land on the same record file, so no capacity
    // check is needed.
    VeltoThemeSnapshot revised{existing->identifier, existing->revision + 1,
                               uniqueName(*canonical, existing->identifier), baseTheme, definition};
    if (auto valid = VeltoThemeCodec::validate(revised); !valid) {
        return failure(valid.error());
    }
    return storeAndReload(revised);
}

std::expected<std::string, VeltoStudioError> VeltoCustomerThemeLibrary::exportData(std::string_view identifier) const {
    auto found = snapshot(identifier);
    if (!found) {
        return failure(LibraryError::of(LibraryError::Kind::missingTheme));
    }
    // Only the name, base and definition go out; the identifier and revision stay with the
    // library.
    auto text = VeltoThemeCodec::encode(
        VeltoPortableThemeDocument::make(found->displayName, found->baseTheme, found->definition), true);
    if (!text) {
        return failure(text.error());
    }
    return std::move(*text);
}

std::expected<void, VeltoStudioError> VeltoCustomerThemeLibrary::remove(std::string_view identifier) {
    auto found = snapshot(identifier);
    if (!found) {
        return failure(LibraryError::of(LibraryError::Kind::missingTheme));
    }
    std::string path = rootURL_ + "/" + recordFileName(found->identifier);
    if (calls_->unlink(path.c_str()) != 0) {
        return failure(LibraryError::io("delete", errno));
    }
    // Unlinking changes the folder's entries, so it is the folder that must be synchronized for
    // the removal to survive a crash.
    if (auto synchronized = synchronizeDirectory(); !synchronized) {
        return synchronized;
    }
    if (auto loaded = load(); !loaded) {
        return std::unexpected(loaded.error());
    }
    return {};
}

} // namespace velto
