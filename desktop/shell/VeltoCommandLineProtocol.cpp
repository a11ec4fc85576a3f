/*
 * Turns command-line paths into request URLs and request URLs back into checked targets. On the
 * sending side preflight() resolves the paths and requestURL() encodes one target; on the
 * receiving side target() parses one request and validate() examines the batch on disk again. Both
 * sides go through resolveTarget(), so a differing state means the file appeared or vanished in
 * between. A batch stops at its first error and returns no partial list.
 */
#include "desktop/shell/VeltoCommandLineProtocol.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/shell/OpenDirectoryDescriptor.hpp"
#include "desktop/shell/VeltoRequestURL.hpp"

namespace velto::VeltoCommandLineProtocol {
namespace {

using Error = VeltoCommandLinePathError;
using Case = VeltoCommandLinePathError::Case;

std::unexpected<Error> fail(Case kind, std::string path = {}, int32_t errorNumber = 0) {
    return std::unexpected(Error::make(kind, std::move(path), errorNumber));
}

// "/notes/a.md" gives "/notes"; "/a.md" gives "/", where cutting at the slash would leave an empty
// string.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::vector<Target> withoutRepeats(std::vector<Target> targets) {
    std::unordered_set<std::string> seen;
    // insert() reports false for a path already seen, so the first occurrence stays and the order
    // is kept. Only the path is compared, not the state.
    std::erase_if(targets, [&](const Target& target) { return !seen.insert(target.url).second; });
    return targets;
}

} // namespace

std::string_view rawValue(TargetState state) { return state == TargetState::existing ? "existing" : "missing"; }

bool isMarkdownExtension(std::string_view extension) {
    std::string lowered(extension);
    // Lowers ASCII letters only, whatever the locale: 'M' is 77 and becomes 109, 'm'.
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return lowered == "md" || lowered == "markdown" || lowered == "mdown" || lowered == "mkd" || lowered == "mkdn";
}

std::string_view pathExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last component is searched, so "/v1.2/notes" has no extension, while "/a.tar.md"
    // gives "md". The result is a view into the argument and must not outlive it.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

Classification classifyPath(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // ENOTDIR means that a component before the last is not a folder. It counts as missing
        // here, so that resolveTarget() goes on to test the parent and can name it in the error.
        if (errno == ENOENT || errno == ENOTDIR) return {Classification::Kind::missing, 0};
        return {Classification::Kind::failed, errno};
    }
    if (S_ISREG(status.st_mode)) return {Classification::Kind::regularFile, 0};
    if (S_ISDIR(status.st_mode)) return {Classification::Kind::directory, 0};
    if (S_ISLNK(status.st_mode)) return {Classification::Kind::symbolicLink, 0};
    return {Classification::Kind::otherFileType, 0};
}

Result<Target> resolveTarget(const std::string& given, const std::string& currentDirectory) {
    if (given.empty()) return fail(Case::emptyPath);
    if (given.size() > maximumPathBytes) return fail(Case::pathTooLong, given);
    std::string resolved = standardizePath(given, given.starts_with('/') ? std::string_view("/") : currentDirectory);
    Classification found = classifyPath(resolved);
    // A missing "notes" is tried again as "notes.md". An existing file called "notes" keeps its
    // name and is refused by the extension check below.
    if (found.kind == Classification::Kind::missing && pathExtension(resolved).empty()) {
        resolved += ".md";
        found = classifyPath(resolved);
    }
    // Checked a second time because the base directory or the added ".md" can push a short path
    // over the limit.
    if (resolved.size() > maximumPathBytes) return fail(Case::pathTooLong, resolved);
    // Comes before the kinds, so a folder "docs" is refused for its extension and only one named
    // like "docs.md" is reported as a directory.
    if (!isMarkdownExtension(pathExtension(resolved))) return fail(Case::unsupportedExtension, resolved);
    switch (found.kind) {
    case Classification::Kind::failed: return fail(Case::unavailable, resolved, found.errorNumber);
    case Classification::Kind::directory: return fail(Case::directory, resolved);
    case Classification::Kind::symbolicLink: return fail(Case::symbolicLink, resolved);
    case Classification::Kind::otherFileType: return fail(Case::notRegular, resolved);
    case Classification::Kind::regularFile: return Target{resolved, TargetState::existing};
    case Classification::Kind::missing: break;
    }
    const std::string parent = parentOf(resolved);
    // A missing file is accepted only if its parent opens as a folder. For "/a.md/b.md" with a
    // regular file "/a.md", this fails with ENOTDIR and the parent is named in the error.
    const int descriptor = openDirectoryDescriptor(parent);
    if (descriptor < 0) {
        // Copied at once, since building the error's strings could change errno.
        const int number = errno;
        if (number == ENOTDIR) return fail(Case::parentNotDirectory, parent);
        if (number == ENOENT) return fail(Case::missingParent, parent);
        return fail(Case::unavailable, parent, number);
    }
    ::close(descriptor);
    return Target{resolved, TargetState::missing};
}

Result<std::vector<Target>> preflight(const std::vector<std::string>& paths, const std::string& currentDirectory) {
    // Repeats count towards the limit: 257 copies of one path are refused, although they would
    // collapse to a single target.
    if (paths.size() > maximumPaths) return fail(Case::tooManyPaths);
    std::vector<Target> targets;
    for (const std::string& path : paths) {
        Result<Target> resolved = resolveTarget(path, currentDirectory);
        if (!resolved) return std::unexpected(resolved.error());
        targets.push_back(std::move(*resolved));
    }
    return withoutRepeats(std::move(targets));
}

Result<std::string> requestURL(const Target& target) {
    std::string url = std::string(scheme) + "://" + std::string(host) + std::string(path) + "?schema=" +
                      std::string(schema) + "&state=" + std::string(rawValue(target.state)) +
                      "&path=" + percentEncode(target.url);
    // Percent-encoding makes three bytes of one, so 16384 bytes escaped throughout would fill all
    // 49152 before the prefix is counted. A path within its own limit can therefore still fail
    // here.
    if (url.size() > maximumRequestBytes) return fail(Case::pathTooLong, target.url);
    return url;
}

Result<Target> target(std::string_view text) {
    const auto malformed = [] { return fail(Case::malformedRequest); };
    const std::optional<VeltoRequestURL> url = VeltoRequestURL::parse(text);
    if (!url || url->scheme != scheme || url->host != host || url->path != path) return malformed();
    if (!url->queryItems || url->queryItems->size() != 3) return malformed();
    const std::string* schemaValue = nullptr;
    const std::string* stateValue = nullptr;
    const std::string* pathValue = nullptr;
    for (const VeltoRequestURL::QueryItem& item : *url->queryItems) {
        const std::string** slot = item.name == "schema" ? &schemaValue
                                   : item.name == "state" ? &stateValue
                                   : item.name == "path"  ? &pathValue
                                                          : nullptr;
        // Unknown, repeated and valueless items are refused. With exactly three items, that leaves
        // each of the three pointers set, which the dereferences below depend on.
        if (!slot || *slot || !item.value) return malformed();
        *slot = &*item.value;
    }
    if (*schemaValue != schema) return malformed();
    TargetState state = TargetState::existing;
    if (*stateValue == "missing") {
        state = TargetState::missing;
    } else if (*stateValue != "existing") {
        return malformed();
    }
    const std::string& requested = *pathValue;
    // The path must already be in standard form; one that standardizing would alter is refused,
    // not corrected.
    if (!requested.starts_with('/') || requested.size() > maximumPathBytes ||
        standardizePath(requested, "/") != requested)
        return malformed();
    return Target{requested, state};
}

Result<std::vector<Target>> validate(const std::vector<Target>& targets) {
    if (targets.size() > maximumPaths) return fail(Case::tooManyPaths);
    std::vector<Target> fresh;
    for (const Target& requested : targets) {
        Result<Target> resolved = resolveTarget(requested.url, "/");
        if (!resolved) return std::unexpected(resolved.error());
        // A file that was missing when the request was made and exists now ends here. One that has
        // since become a folder fails earlier, with the resolver's own error.
        if (resolved->state != requested.state) return fail(Case::stateChanged, requested.url);
        fresh.push_back(std::move(*resolved));
    }
    // Each request carries one path, so repeats between separate requests can only be dropped
    // here.
    return withoutRepeats(std::move(fresh));
}

} // namespace velto::VeltoCommandLineProtocol
