/*
 * Decides what activating a link destination would do, without doing it. The trimmed text is tried
 * as a fragment, then as a URI with a scheme, and what remains is resolved as a path relative to
 * the document. Each step that refuses returns a Blocked carrying the reason shown to the user.
 * helpText words the result of the same decision, so the hint and the action agree for equal
 * inputs.
 */
#include "editor/links/VeltoLinkActivation.hpp"

#include "editor/clipboard/URIReference.hpp"
#include "editor/images/MarkdownPercentDecoding.hpp"
#include "editor/images/MarkdownProjectRoot.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace velto::VeltoLinkActivation {

namespace {

// White_Space trimmed from both ends (line feeds, U+0085, U+2028 included).
std::string_view trimmed(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    std::optional<std::size_t> start; // of the first scalar that is no white space
    std::size_t end = 0;              // after the last one
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        // Bytes that do not decode count as text, so they are kept at either end and left for the
        // later checks to judge.
        const bool space = decoded.isValid && Unicode::isWhiteSpace(decoded.scalar);
        if (!space) {
            if (!start) start = offset;
            // The end follows the latest scalar that is no white space, so inner blanks survive: "
            // a b " ends with start 1 and end 4, giving "a b".
            end = offset + decoded.length;
        }
        offset += decoded.length;
    }
    return start ? text.substr(*start, end - *start) : std::string_view();
}

std::string lowercased(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    std::string result;
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        // Lowercasing one scalar yields a sequence, so the result can be longer or shorter in
        // bytes than the input.
        for (const char32_t scalar : Unicode::lowercase(decoded.scalar)) Utf8::append(result, scalar);
    }
    return result;
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    // std::tolower is undefined for negative values other than EOF, which a plain char holding a
    // byte from 0x80 up may be; hence the cast.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool holdsControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

Action relativeAction(std::string_view text, const std::optional<std::string>& documentURL,
                      const FileExists& fileExists) {
    // `text` must not be empty, since front() is undefined then; `action` has already returned for
    // empty text.
    if (text.front() == '/') return Blocked{std::string(absolutePathReason)};
    if (holdsControlCharacter(text)) return Blocked{std::string(controlCharacterReason)};
    if (!documentURL) return Blocked{std::string(unsavedDocumentReason)};
    const std::string documentFolder = MarkdownProjectRoot::deletingLastComponent(*documentURL);
    // Without a project root the document's own folder serves as the boundary. An empty
    // `fileExists` is replaced here because calling an empty std::function throws.
    const std::string root =
        MarkdownProjectRoot::root(documentURL, fileExists ? fileExists : FileExists(MarkdownProjectRoot::itemExists)).value_or(documentFolder);
    const std::optional<std::string> decoded = MarkdownPercentDecoding::decoded(text);
    if (!decoded) return Blocked{std::string(leavesRootReason)};
    // Keeps the part before the fragment: "guide.md#setup" has pathStart 0 and pathEnd 8, leaving
    // "guide.md". The fragment is dropped, not carried into the action.
    const std::size_t pathStart = decoded->find_first_not_of('#');
    // Number signs only: there is no path to resolve.
    if (pathStart == std::string::npos) return Blocked{std::string(leavesRootReason)};
    const std::size_t pathEnd = decoded->find('#', pathStart);
    const std::string_view path = std::string_view(*decoded).substr(
        pathStart, pathEnd == std::string::npos ? std::string::npos : pathEnd - pathStart);
    const auto components = MarkdownProjectRoot::componentsWithinRoot(path, documentFolder, root);
    if (!components) return Blocked{std::string(leavesRootReason)};
    // The components are counted from the root, not from the document's folder, so the target is
    // rebuilt from the root.
    std::string target = root;
    for (const std::string& component : *components)
        target = MarkdownProjectRoot::appendingComponent(target, component);
    if (isMarkdownExtension(pathExtension(target))) return OpenDocument{std::move(target)};
    return ConfirmThenOpen{std::move(target)};
}

} // namespace

std::string schemeReason(std::string_view lowercasedScheme) {
    return "KX-SEC-003: `" + std::string(lowercasedScheme) + ":` links are not activated.";
}

bool isMarkdownExtension(std::string_view extension) {
    static const std::array<std::string_view, 5> extensions = {"md", "markdown", "mdown", "mkd", "mkdn"};
    const std::string lowered = asciiLowercased(extension);
    return std::find(extensions.begin(), extensions.end(), lowered) != extensions.end();
}

// The result is a view into `path` and lives no longer than it. Trailing slashes go first, so
// "docs/img/" gives "img"; one byte is left over, so "///" becomes "/" and is returned whole
// rather than as an empty name.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

std::string_view pathExtension(std::string_view path) {
    const std::string_view name = lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".profile", has no extension. Otherwise the last
    // dot counts: "a.tar.gz" gives "gz", and "name." gives an empty extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

Action action(std::string_view destination, const std::optional<std::string>& documentURL,
              const FileExists& fileExists) {
    const std::string_view text = trimmed(destination);
    if (text.empty()) return Blocked{std::string(emptyReason)};
    // Handled before any URI parsing and without needing a saved document: "#Intro" scrolls to
    // "intro", and "#" alone to the empty slug.
    if (text.front() == '#') return ScrollToSlug{lowercased(text.substr(1))};
    // Text that does not parse as a URI, or parses without a scheme, falls through to the relative
    // path case.
    if (const auto uri = URIReference::parse(text); uri && uri->scheme) {
        const std::string scheme = asciiLowercased(*uri->scheme);
        if (scheme == "https" || scheme == "http") {
            // Any user info, even empty, names a user or a password.
            if (uri->userInfo) return Blocked{std::string(userInfoReason)};
            return Open{std::string(text)};
        }
        if (scheme == "mailto") return Open{std::string(text)};
        // The accepted schemes are a closed list, so a new one stays blocked until a branch is
        // added above. The reason quotes the lowercased scheme: "FTP:x" is reported as `ftp:`.
        return Blocked{schemeReason(scheme)};
    }
    return relativeAction(text, documentURL, fileExists);
}

std::string helpText(std::string_view destination, const std::optional<std::string>& documentURL,
                     const FileExists& fileExists) {
    // std::visit needs an overload for each alternative of Action, so adding one there without
    // describing it here fails to compile.
    struct Describe {
        std::string operator()(const ScrollToSlug& a) const { return "Jump to #" + a.slug; }
        std::string operator()(const OpenDocument& a) const {
            return "Open " + std::string(lastPathComponent(a.fileURL));
        }
        std::string operator()(const ConfirmThenOpen& a) const {
            return "Open " + std::string(lastPathComponent(a.fileURL)) + " with the system";
        }
        std::string operator()(const Open& a) const { return a.url; }
        std::string operator()(const Blocked& a) const { return a.reason; }
    };
    return std::visit(Describe{}, action(destination, documentURL, fileExists));
}

} // namespace velto::VeltoLinkActivation
