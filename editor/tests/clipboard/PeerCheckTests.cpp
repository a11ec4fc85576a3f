// The copy flavours read back by programs that are not ours: the HTML
// fragment by an HTML5 parser, the RTF by unrtf. Both come from Debian
// packages listed in scripts/packages.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/tests/clipboard/ClipboardTestSupport.hpp"
#include "editor/tests/shared/PeerTools.hpp"

namespace velto {
namespace {

// Reads pages separated by U+001E and prints, NUL-terminated, for each page
// "C" + each comment, "T" + each text node that is not white space only and
// "A" + each attribute value in document order, then "S".
constexpr const char* html5Reader = R"PY(
import sys, html5lib
out = []
def walk(node):
    if not isinstance(node.tag, str):
        out.append('C' + (node.text or ''))
    else:
        out.extend('A' + value for value in node.attrib.values())
        if node.text and node.text.strip():
            out.append('T' + node.text)
    for child in node:
        walk(child)
        if child.tail and child.tail.strip():
            out.append('T' + child.tail)
for page in open(sys.argv[1], 'rb').read().decode('utf-8').split('\x1e'):
    walk(html5lib.parse(page, namespaceHTMLElements=False))
    out.append('S')
sys.stdout.write(''.join(item + '\0' for item in out))
)PY";

struct FragmentCase {
    const char* markdown;
    std::vector<std::string> texts;
    std::vector<std::string> attributes;
};

TEST(ClipboardPeerCheck, HTMLFragmentReadsBackUnchanged) {
    ASSERT_TRUE(PeerTools::installed("/usr/bin/python3")) << "install the packages of scripts/packages.txt";
    const std::vector<std::string> command{"/usr/bin/python3", "-c", html5Reader};
    const FragmentCase cases[] = {
        {"**a** <b> & \"c\" 'd'", {"a", " <b> & \"c\" 'd'"}, {}},
        {"[x < y](http://e.org/?a=1&b=\"2\"&c='3')", {"x < y"}, {"http://e.org/?a=1&b=\"2\"&c='3'"}},
        {"![a \"quoted\" <alt> & more](i.png)", {}, {"a \"quoted\" <alt> & more"}},
        {"```\n</code></pre><script>x</script>\n```\n", {"</code></pre><script>x</script>"}, {}},
        {"`<!--EndFragment-->` -->", {"<!--EndFragment-->", " -->"}, {}},
        {"&lt;p&gt; &amp;amp; &#x20AC;", {"<p> &amp; \xE2\x82\xAC"}, {}},
        // Inline constructs stay inside their paragraph.
        {"a <sup>2</sup> b", {"a ", "2", " b"}, {}},
        {"a[^1] b\n\n[^1]: note", {"a", "1", " b", "1", " note"}, {}},
        {"- [x] done\n\n```py\nx\n```\n", {" done", "x"}, {"checkbox", "", "", "language-py"}},
        {"| h |\n|--:|\n| 1 |\n", {"h", "1"}, {"right", "right"}},
        {"| h |\n|---|\n| <i> |\n", {"h", "<i>"}, {}},
        {"# \xF0\x9F\x98\x80 \xC3\xA9\xCC\x81", {"\xF0\x9F\x98\x80 \xC3\xA9\xCC\x81"}, {}},
    };
    std::string pages;
    for (const FragmentCase& c : cases) {
        pages += (pages.empty() ? "" : "\x1e") + ClipboardTestSupport::copied(c.markdown).html;
    }
    const std::optional<std::string> output = PeerTools::run(command, pages);
    ASSERT_TRUE(output.has_value()) << "the HTML5 parser did not run";
    const std::vector<std::string> records = PeerTools::records(*output);
    auto record = records.begin();
    for (const FragmentCase& c : cases) {
        std::vector<std::string> comments;
        std::vector<std::string> texts;
        std::vector<std::string> attributes;
        for (; record != records.end() && *record != "S"; ++record) {
            (record->front() == 'C' ? comments : record->front() == 'T' ? texts : attributes).push_back(record->substr(1));
        }
        ASSERT_NE(record, records.end()) << "no read-back for: " << c.markdown;
        ++record;
        EXPECT_EQ(comments, (std::vector<std::string>{"StartFragment", "EndFragment"})) << c.markdown;
        EXPECT_EQ(texts, c.texts) << c.markdown;
        // The charset of the page head comes first.
        ASSERT_FALSE(attributes.empty()) << c.markdown;
        EXPECT_EQ(attributes.front(), "utf-8");
        EXPECT_EQ(std::vector<std::string>(attributes.begin() + 1, attributes.end()), c.attributes) << c.markdown;
    }
}

// unrtf's HTML rendering reduced to text (unrtf may write characters of
// control words before its body tag, so the text starts after the head's
// last comment): bold, italic, struck-out and
// Courier runs kept as <b>, <i>, <s> and <tt>, line breaks as line feeds,
// runs of spaces (unrtf writes a tab as seven no-break spaces) as one space.
// unrtf writes the two halves of a surrogate pair as two references; they
// are joined before unescaping.
constexpr const char* rtfReader = R"PY(
import sys, re, html, subprocess
page = subprocess.run(['/usr/bin/unrtf', '--html', sys.argv[1]], capture_output=True, check=True).stdout.decode('utf-8')
body = page[page.rindex('-->') + 3:].replace('\n', '')
body = re.sub(r'<font face="Courier New">(.*?)</font>', r'<tt>\1</tt>', body)
body = re.sub(r'<br>', '\n', body)
body = re.sub(r'<(?!/?(?:b|i|s|tt)>)[^>]*>', '', body)
def pair(match):
    high, low = int(match.group(1)), int(match.group(2))
    return chr(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))
body = re.sub(r'&#(5[5-6]\d{3});&#(5[6-7]\d{3});', pair, body)
body = html.unescape(body).replace('\xa0', ' ')
body = re.sub(' +', ' ', body)
sys.stdout.write(body)
)PY";

TEST(ClipboardPeerCheck, RTFReadsBackAsExpected) {
    ASSERT_TRUE(PeerTools::installed("/usr/bin/unrtf")) << "install the packages of scripts/packages.txt";
    ASSERT_TRUE(PeerTools::installed("/usr/bin/python3"));
    const std::vector<std::string> command{"/usr/bin/python3", "-c", rtfReader};
    // unrtf drops the text that follows a Unicode escape up to the next
    // control word, so every non-ASCII character here is followed by one.
    const std::pair<const char*, const char*> cases[] = {
        {"plain **bold** *italic* ~~gone~~ `code`", "plain <b>bold</b> <i>italic</i> <s>gone</s> <tt>code</tt>\n"},
        {"# Heading\n\nbody", "<b>Heading</b>\nbody\n"},
        {"3. one\n4. two\n", "<b>1.</b>one\n<b>2.</b>two\n"},
        {"- one\n- two\n", "\xE2\x80\xA2one\n\xE2\x80\xA2two\n"},
        {"| a | b |\n|---|---|\n| c | d |\n", "a b\nc d\n"},
        {"```\nx { y } \\ z\nw\n```\n", "<tt>x { y } \\ z\nw</tt>\n"},
        // A hard break breaks the line; a soft one is a space.
        {"a  \nb\nc", "a\nb c\n"},
        {"one\ntwo three\nfour", "one two three four\n"},
        {"a[^1] x<sup>2</sup>\n\n[^1]: note", "a1 x2\n1 note\n"},
        {"\xC3\xA9  \n\xE2\x82\xAC\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC\xE2\x82\xAC\n"},
        {"**\xF0\x9F\x98\x80**", "<b>\xF0\x9F\x98\x80</b>\n"},
        {"[link](http://x) ![alt](y.png)", "link alt\n"},
        {"a\n\n***\n\nb", "a\n--------------------------------\nb\n"},
    };
    for (const auto& [markdown, expected] : cases) {
        const std::vector<uint8_t> rtf = ClipboardTestSupport::copied(markdown).rtf;
        const std::optional<std::string> output = PeerTools::run(command, std::string(rtf.begin(), rtf.end()));
        ASSERT_TRUE(output.has_value()) << "unrtf did not run on: " << markdown;
        EXPECT_EQ(*output, expected) << markdown;
    }
}

} // namespace
} // namespace velto
