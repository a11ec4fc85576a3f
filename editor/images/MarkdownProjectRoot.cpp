/*
 * Decides which folder a document's relative paths may reach and which names below it such a path
 * stands for. `segments` and `joined` take a path apart and rebuild it in standard form for the
 * functions above them. `root` climbs from the document's folder and asks its callback about
 * ".git", while `componentsWithinRoot` resolves a relative path as text against that folder. Only
 * `itemExists` asks the file system itself.
 */
#include "editor/images/MarkdownProjectRoot.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace velto::MarkdownProjectRoot {

namespace {

// The parts are views into `text`, which must outlive them. Empty parts are kept, so "a//b" gives
// "a", "" and "b"; callers skip them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The standardized segments below the top folder.
std::vector<std::string> segments(std::string_view path) {
    std::vector<std::string> result;
    for (const std::string_view part : split(path, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the top is dropped, so "/../a" becomes "/a".
            if (!result.empty()) result.pop_back();
            continue;
        }
        result.emplace_back(part);
    }
    return result;
}

std::string joined(const std::vector<std::string>& parts) {
    if (parts.empty()) return "/";
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    return path;
}

} // namespace

bool holdsBlockedCharacter(std::string_view part) {
    if (part.find('\\') != std::string_view::npos) return true;
    const auto bytes = Utf8::bytesOf(part);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        const Unicode::GeneralCategory category = Unicode::generalCategory(decoded.scalar);
        // Format characters (Cf) include zero-width and direction marks, which can make a name
        // look different from its bytes.
        if (decoded.scalar == 0 || category == Unicode::GeneralCategory::Cc ||
            category == Unicode::GeneralCategory::Cf)
            return true;
    }
    return false;
}

std::string standardizedPath(std::string_view path) { return joined(segments(path)); }

std::string deletingLastComponent(std::string_view path) {
    std::vector<std::string> parts = segments(path);
    if (!parts.empty()) parts.pop_back();
    return joined(parts);
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> parts = segments(path);
    // With "/" in front, "/a/b" becomes "/", "a", "b", and the top folder is a prefix of each such
    // list.
    parts.insert(parts.begin(), "/");
    return parts;
}

std::string appendingComponent(std::string_view folder, std::string_view component) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
    return path;
}

bool itemExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<std::string> root(const std::optional<std::string>& documentURL,
                                const std::function<bool(const std::string&)>& fileExists) {
    if (!documentURL) return std::nullopt;
    const std::string documentFolder = deletingLastComponent(*documentURL);
    std::string candidate = documentFolder;
    if (fileExists(appendingComponent(candidate, ".git"))) return candidate;
    for (int level = 0; level < maximumAncestorLevels; ++level) {
        std::string parent = deletingLastComponent(candidate);
        // The parent of "/" is "/" again, which ends the climb early.
        if (parent == candidate) break;
        candidate = std::move(parent);
        if (fileExists(appendingComponent(candidate, ".git"))) return candidate;
    }
    // Without a ".git" the answer is the document's own folder, not the last ancestor tried.
    return documentFolder;
}

std::optional<std::vector<std::string>> componentsWithinRoot(std::string_view relativePath,
                                                             std::string_view documentDirectory,
                                                             std::string_view root) {
    const std::vector<std::string> rootParts = pathComponents(root);
    const std::vector<std::string> folderParts = pathComponents(documentDirectory);
    // Whole components are compared, so "/work/app2" does not count as inside "/work/app". The
    // length test comes first because `std::equal` reads as many folder parts as the root has.
    if (folderParts.size() < rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), folderParts.begin()))
        return std::nullopt;
    // With root "/p" and folder "/p/docs" this starts as "docs"; the path "../img/a.png" empties
    // it and leaves "img", "a.png".
    std::vector<std::string> base(folderParts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()),
                                  folderParts.end());
    for (const std::string_view part : split(relativePath, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing out is refused at once, even if later parts would lead back in.
            if (base.empty()) return std::nullopt;
            base.pop_back();
            continue;
        }
        if (holdsBlockedCharacter(part)) return std::nullopt;
        base.emplace_back(part);
    }
    if (base.empty()) return std::nullopt;
    return base;
}

} // namespace velto::MarkdownProjectRoot
