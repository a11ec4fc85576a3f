#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The folder a document's relative paths may reach: the nearest folder, from
// the document's own folder upwards, that holds a ".git" entry. URLs here are
// absolute file-system paths. No state; safe from any thread.
namespace MarkdownProjectRoot {

// Folders above the document's own folder that the search tests.
inline constexpr int maximumAncestorLevels = 8;

// The path with its "." and ".." segments removed (lexically; symbolic links
// are not resolved) and no trailing "/" except for the top folder.
std::string standardizedPath(std::string_view path);
// The standardized path without its last component ("/" for the top folder).
std::string deletingLastComponent(std::string_view path);
// "/" followed by the segments of the standardized path.
std::vector<std::string> pathComponents(std::string_view path);
// Whether a path part holds a backslash, a NUL or a control character (Cc, Cf).
bool holdsBlockedCharacter(std::string_view part);
// The folder joined with a component.
std::string appendingComponent(std::string_view folder, std::string_view component);

// Whether an entry of any type exists at the path (`stat` succeeds, following
// symbolic links): the existence test of the root search.
bool itemExists(const std::string& path);

// The project root of a document; absent only when the document URL is.
// `fileExists` answers whether an entry (file or folder) exists at a path.
std::optional<std::string> root(const std::optional<std::string>& documentURL,
                                const std::function<bool(const std::string&)>& fileExists);

// The components, relative to the root, of an already percent-decoded
// relative path resolved from the document's folder; absent when a part holds
// a backslash, a NUL or a control character (Cc, Cf), when the path climbs
// above the root, when it names the root itself, or when the document folder
// lies outside the root.
std::optional<std::vector<std::string>> componentsWithinRoot(std::string_view relativePath,
                                                             std::string_view documentDirectory,
                                                             std::string_view root);

} // namespace MarkdownProjectRoot

} // namespace velto
