/*
 * Reads identity and version from an application bundle's Info.plist and decides whether a
 * candidate may take the installed bundle's place. validateCandidate runs metadata on both
 * bundles, compares the results with each other and with the expected build and version, and only
 * then opens their identity records. Both seals are checked before the identifiers and publishers
 * in the records are compared. The first mismatch ends the check with a codeIdentity failure, and
 * at each reading step the installed bundle is examined before the candidate.
 */
#include "desktop/updatecore/VeltoUpdateCodeIdentity.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "desktop/updatecore/VeltoBoundedFile.hpp"
#include "desktop/updatecore/VeltoCodeIdentityRecord.hpp"
#include "desktop/updatecore/VeltoUpdateConfiguration.hpp"
#include "platform/bundle/BundleLayout.hpp"
#include "platform/plist/PropertyListCoding.hpp"

namespace velto::VeltoUpdateCodeIdentity {

namespace {

std::unexpected<VeltoUpdateFailure> failure(std::string sentence) {
    return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::codeIdentity, std::move(sentence)));
}
std::unexpected<VeltoUpdateFailure> failure(std::string_view sentence, std::string_view status) {
    return failure(std::string(sentence) + " " + std::string(status));
}

const std::string* text(const PropertyList& dictionary, std::string_view key) {
    const PropertyList* value = dictionary.find(key);
    return value == nullptr ? nullptr : value->text();
}

// The name goes into a path inside the bundle, so a slash or ".." could lead out of it, and a NUL
// would cut the path short in stat.
bool isFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Capital letters and digits only: "AB12CD34EF" passes, while a lower-case letter or an eleventh
// character fails.
bool isPublisherID(const std::string& team) {
    return team.size() == 10 &&
           std::all_of(team.begin(), team.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

} // namespace

std::optional<uint64_t> parseBuild(std::string_view text) {
    // "+" alone is empty after this and gives none; leading zeros are accepted, so "007" is 7.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With value 1844674407370955161, digit 5
        // gives exactly UINT64_MAX and passes, and digit 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

std::expected<VeltoUpdateBundleMetadata, VeltoUpdateFailure> metadata(const std::string& bundle) {
    const auto bytes = VeltoBoundedFile::read(BundleLayout::infoPropertyList(bundle), maximumPropertyListBytes);
    if (!bytes && bytes.error() == VeltoBoundedFile::Error::size)
        return failure("The update's Info.plist exceeds Velto's metadata limit.");
    if (!bytes) return failure("The update's Info.plist could not be read.");
    const auto list = PropertyListCoding::read(*bytes, static_cast<std::size_t>(maximumPropertyListBytes));
    if (!list) return failure("The update's Info.plist could not be read.");
    if (!list->isDictionary()) return failure("The update's Info.plist is malformed.");

    const auto invalid = failure("The update is not a valid Velto application bundle.");
    std::filesystem::path folder(bundle);
    // A trailing slash leaves no file name: "/a/Velto.app/" becomes "/a/Velto.app", so that
    // extension() sees ".app".
    if (!folder.has_filename()) folder = folder.parent_path();
    const std::string* identifier = text(*list, "CFBundleIdentifier");
    const std::string* packageType = text(*list, "CFBundlePackageType");
    const std::string* executable = text(*list, "CFBundleExecutable");
    const std::string* build = text(*list, "CFBundleVersion");
    const std::string* version = text(*list, "CFBundleShortVersionString");
    if (folder.extension() != ".app" || identifier == nullptr ||
        *identifier != VeltoUpdateConfiguration::expectedBundleIdentifier || packageType == nullptr ||
        *packageType != "APPL" || executable == nullptr || !isFileName(*executable) || build == nullptr ||
        version == nullptr || version->empty())
        return invalid;
    const auto buildNumber = parseBuild(*build);
    if (!buildNumber) return invalid;

    struct stat status {};
    // stat follows links, so a link to a file passes here and a dangling one fails.
    if (::stat(BundleLayout::executable(bundle, *executable).c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return failure("The update is missing its Velto executable.");
    return VeltoUpdateBundleMetadata{*identifier, *executable, *buildNumber, *version};
}

std::expected<void, VeltoUpdateFailure> validateCandidate(const std::string& candidate, const std::string& replacing,
                                                          uint64_t expectedBuild, const std::string& expectedVersion) {
    const auto installed = metadata(replacing);
    if (!installed) return std::unexpected(installed.error());
    const auto downloaded = metadata(candidate);
    if (!downloaded) return std::unexpected(downloaded.error());
    // With build 41 installed, a manifest and candidate of 42 pass. Expecting 41 fails as not
    // newer, and a candidate of 43 fails against an expected 42.
    if (downloaded->identifier != installed->identifier || downloaded->executable != installed->executable ||
        downloaded->build != expectedBuild || expectedBuild <= installed->build || downloaded->version != expectedVersion)
        return failure("The update's bundle identity or version does not match its manifest.");

    const auto installedRecord = VeltoCodeIdentityRecord::read(replacing);
    if (!installedRecord) return failure("The application code signature could not be opened.", installedRecord.error());
    const auto downloadedRecord = VeltoCodeIdentityRecord::read(candidate);
    if (!downloadedRecord)
        return failure("The application code signature could not be opened.", downloadedRecord.error());

    // What the records claim is compared only after each seal holds for its own bundle; name tells
    // the two apart in the failure.
    for (const auto& [name, bundle, record] : {std::tuple{"installed Velto", &replacing, &*installedRecord},
                                               std::tuple{"downloaded Velto", &candidate, &*downloadedRecord}})
        if (const auto sealed = record->checkSeal(*bundle); !sealed)
            return failure("The " + std::string(name) + " code signature is invalid.", sealed.error());

    const auto& installedTeam = installedRecord->team;
    // Two missing identifiers would compare equal below, so the installed one must be present.
    if (!installedRecord->identifier)
        return failure("Velto's installed signing requirement could not be read.",
                       "the identity record names no identifier");
    if (downloadedRecord->identifier != installedRecord->identifier || downloadedRecord->team != installedTeam)
        return failure("The update was not signed by the installed Velto identity.",
                       "the identifier or publisher differs");
    // Two missing teams compare equal in the test above, so a missing or empty team has to be
    // refused here.
    if (!installedTeam || installedTeam->empty() || downloadedRecord->team != installedTeam)
        return failure("The update does not carry Velto's publisher identity.");
    // The candidate's team equals the installed one, so the installed copy's
    // check is the one that can fail.
    if (!isPublisherID(*installedTeam)) return failure("The installed Velto has a malformed publisher ID.");
    return {};
}

} // namespace velto::VeltoUpdateCodeIdentity
