// Exported pages read back by an HTML5 parser (python3-html5lib, listed in
// scripts/packages.txt): a browser builds exactly the element tree the page
// spells out, whatever the window size the document was parsed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/tests/html/HTMLExportTestSupport.hpp"
#include "editor/tests/shared/PeerTools.hpp"

namespace velto {
namespace {

using namespace HTMLExportTestSupport;

// Reads pages separated by U+001E and prints, NUL-terminated, for each page
// the number of parse errors ("E" + count), each element as its depth, ":"
// and its tag in document order (the tbody the parser puts around table rows
// left out), then "S".
constexpr const char* html5Reader = R"PY(
import sys, html5lib
out = []
def walk(node, depth):
    if not isinstance(node.tag, str):
        return
    if node.tag == 'tbody':
        for child in node:
            walk(child, depth)
        return
    out.append('%d:%s' % (depth, node.tag))
    for child in node:
        walk(child, depth + 1)
for page in open(sys.argv[1], 'rb').read().decode('utf-8').split('\x1e'):
    parser = html5lib.HTMLParser(namespaceHTMLElements=False)
    root = parser.parse(page)
    out.append('E%d' % len(parser.errors))
    walk(root, 0)
    out.append('S')
sys.stdout.write(''.join(item + '\0' for item in out))
)PY";

TEST(HTMLPeerCheck, ExportedPagesParseAsWritten) {
    ASSERT_TRUE(PeerTools::installed("/usr/bin/python3")) << "install the packages of scripts/packages.txt";
    const std::string document = fixture("varied.md");
    const std::vector<uint64_t> windowSizes{ContainerEngine::windowChunkBytes, 7, 31, 64, 200};
    std::vector<std::string> pages;
    for (const uint64_t size : windowSizes) {
        pages.push_back(exported(document, size, std::string("Varied <check>")));
    }
    std::string input;
    for (const std::string& page : pages) {
        input += (input.empty() ? "" : "\x1e") + page;
    }
    const std::optional<std::string> output =
        PeerTools::run({"/usr/bin/python3", "-c", html5Reader}, input);
    ASSERT_TRUE(output.has_value()) << "the HTML5 parser did not run";
    const std::vector<std::string> records = PeerTools::records(*output);
    auto record = records.begin();
    for (std::size_t index = 0; index < pages.size(); ++index) {
        ASSERT_NE(record, records.end());
        EXPECT_EQ(*record, "E0") << "parse errors with windows of " << windowSizes[index];
        ++record;
        std::vector<std::string> parsed;
        for (; record != records.end() && *record != "S"; ++record) {
            parsed.push_back(*record);
        }
        ASSERT_NE(record, records.end());
        ++record;
        const std::vector<std::string> spelled = spelledOutElements(pages[index]);
        EXPECT_EQ(parsed, spelled) << "windows of " << windowSizes[index];
        if (index != 0) {
            continue; // small windows may cut a table's header from its delimiter row
        }
        // The varied fixture really holds the constructs this checks.
        for (const char* element : {"1:body", "3:table", "4:thead", "4:tr", "3:aside", "3:blockquote", "4:blockquote",
                                    "3:ul", "3:ol", "5:ul", "5:input", "4:a", "4:img", "3:pre", "3:hr", "4:mark"}) {
            EXPECT_NE(std::find(spelled.begin(), spelled.end(), element), spelled.end())
                << element;
        }
    }
}

} // namespace
} // namespace velto
