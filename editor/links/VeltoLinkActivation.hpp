#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velto {

// What activating a link destination does. A policy without state: only
// fragments, relative paths that stay inside the document's project root and
// the schemes https, http and mailto are ever activated. File URLs are
// absolute paths.
namespace VeltoLinkActivation {

struct ScrollToSlug {
    std::string slug; // lowercased, may be empty
    friend bool operator==(const ScrollToSlug&, const ScrollToSlug&) = default;
};
struct OpenDocument {
    std::string fileURL; // a Markdown file
    friend bool operator==(const OpenDocument&, const OpenDocument&) = default;
};
struct ConfirmThenOpen {
    std::string fileURL; // any other file or folder, handed to the system after asking
    friend bool operator==(const ConfirmThenOpen&, const ConfirmThenOpen&) = default;
};
struct Open {
    std::string url; // a web page or mail address, as written
    friend bool operator==(const Open&, const Open&) = default;
};
struct Blocked {
    std::string reason;
    friend bool operator==(const Blocked&, const Blocked&) = default;
};
using Action = std::variant<ScrollToSlug, OpenDocument, ConfirmThenOpen, Open, Blocked>;

// The existence test of the project-root search; the default asks the file system.
using FileExists = std::function<bool(const std::string&)>;

inline constexpr std::string_view emptyReason = "KX-SEC-003: the destination is empty.";
inline constexpr std::string_view userInfoReason = "KX-SEC-003: user-info URLs are not activated.";
inline constexpr std::string_view absolutePathReason = "KX-SEC-003: absolute paths are not activated.";
inline constexpr std::string_view controlCharacterReason = "KX-SEC-003: control characters in the destination.";
inline constexpr std::string_view unsavedDocumentReason = "Unsaved documents cannot resolve relative links.";
inline constexpr std::string_view leavesRootReason = "KX-SEC-003: the destination leaves the project root.";
// "KX-SEC-003: `scheme:` links are not activated."
std::string schemeReason(std::string_view lowercasedScheme);

// True for "md", "markdown", "mdown", "mkd" and "mkdn" in any letter case.
bool isMarkdownExtension(std::string_view extension);
// The extension of a path's last component ("" without one).
std::string_view pathExtension(std::string_view path);
std::string_view lastPathComponent(std::string_view path);

// The destination as written in the source (not yet trimmed) and the
// document's file URL (absent while unsaved).
Action action(std::string_view destination, const std::optional<std::string>& documentURL,
              const FileExists& fileExists = {});
// One line saying what activation would do.
std::string helpText(std::string_view destination, const std::optional<std::string>& documentURL,
                     const FileExists& fileExists = {});

} // namespace VeltoLinkActivation

} // namespace velto
