/*
 * Checks how a link's destination, the path of the open document and a test for which paths exist
 * together decide what following the link does: scroll, open, ask first, or refuse with a reason.
 * One table pins the decisions for a project whose root holds .git, a second test takes that
 * folder away, and a third compares the help text with the same decisions. The existence test is a
 * plain function over strings, so the project at /p need not be on disk.
 */
#include "editor/links/VeltoLinkActivation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velto {
namespace {

using namespace VeltoLinkActivation;

// A project at /p (it holds .git) with the document either in its root or
// in /p/docs.
const std::optional<std::string> inRoot = "/p/readme.md";
const std::optional<std::string> inDocs = "/p/docs/guide.md";
// Without a path there is no folder to resolve a relative link against; the table still expects
// fragments and web links to work.
const std::optional<std::string> unsaved = std::nullopt;

// Reports only the .git folder as existing. Targets such as /p/notes.md are not reported, yet the
// table expects them to open, so a missing target is no ground for refusal here.
bool projectExists(const std::string& path) { return path == "/p/.git"; }

TEST(VeltoLinkActivation, DecidesEveryKindOfDestination) {
    struct Case {
        const char* name;
        std::string destination;
        std::optional<std::string> document;
        Action action;
    };
    // This one reason covers more than climbing out: the table also expects it for malformed
    // escapes, decoded bytes that are not UTF-8, a decoded tab and a backslash.
    const std::string leaves(leavesRootReason);
    // Some rows fix the order of the checks. An absolute path is refused as such even for an
    // unsaved document, so that check comes before the one for a missing document path. Escapes
    // are decoded before the root check: %2E%2E/%2E%2E/x.md in /p/docs becomes ../../x.md, which
    // lands on /x.md, outside /p.
    const Case cases[] = {
        {"spaces and line breaks only", " \n\t\r ", inRoot, Blocked{std::string(emptyReason)}},
        {"nothing at all", "", inRoot, Blocked{std::string(emptyReason)}},
        {"Unicode white space only", "\u2028\u0085\u00A0", inRoot, Blocked{std::string(emptyReason)}},
        {"fragment lowercased", "  #Getting-Started\n", inRoot, ScrollToSlug{"getting-started"}},
        {"lone number sign", "#", unsaved, ScrollToSlug{""}},
        {"fragment lowercased per scalar", "#ΟΔΟΣ", inRoot, ScrollToSlug{"οδοσ"}},
        {"web link", " https://example.com/a?b#c ", inRoot, Open{"https://example.com/a?b#c"}},
        {"capital scheme kept as written", "HTTP://Example.com", unsaved, Open{"HTTP://Example.com"}},
        {"mail address", "mailto:someone@example.com", unsaved, Open{"mailto:someone@example.com"}},
        {"user name", "https://me@example.com", inRoot, Blocked{std::string(userInfoReason)}},
        {"password only", "https://:secret@example.com", inRoot, Blocked{std::string(userInfoReason)}},
        {"empty user info", "http://@example.com", inRoot, Blocked{std::string(userInfoReason)}},
        {"other scheme in lower case", "JavaScript:alert(1)", inRoot, Blocked{schemeReason("javascript")}},
        {"file scheme", "file:///etc/passwd", inRoot, Blocked{"KX-SEC-003: `file:` links are not activated."}},
        {"absolute path before the document", "/etc/passwd", unsaved, Blocked{std::string(absolutePathReason)}},
        {"raw tab", "a\tb.md", inRoot, Blocked{std::string(controlCharacterReason)}},
        {"delete character", "a\x7F.md", inRoot, Blocked{std::string(controlCharacterReason)}},
        {"percent-encoded tab", "a%09b.md", inRoot, Blocked{leaves}},
        {"relative link while unsaved", "notes.md", unsaved, Blocked{std::string(unsavedDocumentReason)}},
        {"Markdown file with a fragment", "notes.md#Intro", inRoot, OpenDocument{"/p/notes.md"}},
        {"capital extension", "docs/Notes.MarkDown", inRoot, OpenDocument{"/p/docs/Notes.MarkDown"}},
        {"other file", "report.pdf", inRoot, ConfirmThenOpen{"/p/report.pdf"}},
        {"no extension", "Makefile", inRoot, ConfirmThenOpen{"/p/Makefile"}},
        {"climbing out of the root", "../x.md", inRoot, Blocked{leaves}},
        {"climbing to the root", "../x.md", inDocs, OpenDocument{"/p/x.md"}},
        {"percent-decoded path", "my%20notes.md", inDocs, OpenDocument{"/p/docs/my notes.md"}},
        {"encoded climb still caught", "%2E%2E/%2E%2E/x.md", inDocs, Blocked{leaves}},
        {"malformed escape", "a%2.md", inRoot, Blocked{leaves}},
        {"escape cut at the end", "a.md%", inRoot, Blocked{leaves}},
        {"decoded bytes not UTF-8", "a%FF.md", inRoot, Blocked{leaves}},
        {"own folder from the root", ".", inRoot, Blocked{leaves}},
        {"own folder from a subfolder", ".", inDocs, ConfirmThenOpen{"/p/docs"}},
        {"encoded number signs only", "%23%23", inRoot, Blocked{leaves}},
        {"path after leading encoded number sign", "%23notes.md", inRoot, OpenDocument{"/p/notes.md"}},
        {"backslash", "a\\b.md", inRoot, Blocked{leaves}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(action(c.destination, c.document, projectExists), c.action) << c.name;
}

// With no .git reported, the root shrinks to /p/docs: ../x.md, which opens /p/x.md in the table
// above, is refused, while sub/x.md stays inside.
TEST(VeltoLinkActivation, WithoutAGitFolderTheDocumentFolderIsTheRoot) {
    const auto nothing = [](const std::string&) { return false; };
    EXPECT_EQ(action("../x.md", inDocs, nothing), Action(Blocked{std::string(leavesRootReason)}));
    EXPECT_EQ(action("sub/x.md", inDocs, nothing), Action(OpenDocument{"/p/docs/sub/x.md"}));
}

TEST(VeltoLinkActivation, HelpTextSaysWhatActivationDoes) {
    // A blocked link shows its reason in place of an action. The slug appears lowercased, as it is
    // looked up, and the fragment of notes.md#x is left out because only the file is opened.
    const std::pair<const char*, const char*> cases[] = {
        {"#Intro", "Jump to #intro"},
        {"notes.md#x", "Open notes.md"},
        {"report.pdf", "Open report.pdf with the system"},
        {"https://example.com", "https://example.com"},
        {"ftp://example.com", "KX-SEC-003: `ftp:` links are not activated."},
    };
    for (const auto& [destination, text] : cases)
        EXPECT_EQ(helpText(destination, inRoot, projectExists), text) << destination;
}

} // namespace
} // namespace velto
