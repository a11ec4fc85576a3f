/*
 * Builds Markdown-like test documents from a seeded Random: loose bytes, structured documents with
 * stacked containers, and altered copies of small samples. The generators share the caller's
 * Random, so each draw moves the sequence on for those that follow. GrammarDocument works from the
 * outside in: build adds blocks until the target size is reached, block stacks container prefixes,
 * and leaf writes the lines through line. With the commonMark flavour, snippets with extension
 * syntax are drawn again or replaced. cString prints a document as a literal that can be pasted
 * into a test.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Document generators for the parse fuzz tests: biased random bytes,
// grammar-shaped Markdown with stacked containers, and mutations of small
// valid documents. Everything is drawn from one seeded generator, so a seed
// reproduces its documents exactly.
namespace velto::testing::fuzz {

// A number from the environment (decimal, or hexadecimal with 0x), else
// `fallback`.
inline uint64_t environmentNumber(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    // Base 0 lets the prefix choose the radix, so 10 gives ten and 0x10 gives sixteen. Text
    // without leading digits gives 0, not the fallback.
    return std::strtoull(value, nullptr, 0);
}

// What a generator draws from: every construct of the dialect, or the
// constructs of plain CommonMark alone (no extension syntax, no inline raw
// HTML), for comparisons with a CommonMark parser.
enum class Flavour { full, commonMark };

// Whether a snippet keeps to plain CommonMark: none of the extensions'
// trigger bytes (math, tables, footnotes, highlight), no bare URLs or
// e-mail addresses, no callout or task markers, no inline HTML tags.
inline bool isCommonMarkSnippet(std::string_view snippet) {
    // The triggers match anywhere in the snippet, so a longer piece is refused for one small part
    // of it.
    for (const char* trigger : {"$", "|", "^", "==", "www.", "[!", "<sup", "</sub", "<u>", "</u>", "<span>", "<br>",
                                "\\(", "\\)", "+++", "[ ] ", "[x] ", "[X] ", "[-] ", "[] "}) {
        if (snippet.find(trigger) != std::string_view::npos) {
            return false;
        }
    }
    const bool angle = !snippet.empty() && snippet.front() == '<';
    return angle || (snippet.find("http") == std::string_view::npos && snippet.find('@') == std::string_view::npos);
}

class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}

    // The result lies in [0, bound). A bound of 0 gives 0 without a draw, so the sequence does not
    // move on in that case.
    uint64_t below(uint64_t bound) { return bound == 0 ? 0 : engine_() % bound; }
    // Both ends are included, and low must not exceed high or the unsigned subtraction wraps
    // around.
    uint64_t between(uint64_t low, uint64_t high) { return low + below(high - low + 1); }
    // 0 is never true and 100 always is, and a number is drawn in either case.
    bool chance(unsigned percent) { return below(100) < percent; }
    // Taking the array by reference lets the compiler deduce its length, so a list can grow
    // without a separate count. An entry listed twice is picked twice as often.
    template <typename Item, std::size_t count>
    const Item& pick(const Item (&items)[count]) {
        return items[below(count)];
    }
    uint64_t next() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

// A C string literal that reproduces `text` byte for byte (octal escapes, so
// no following digit can extend one).
inline std::string cString(std::string_view text) {
    std::string out = "\"";
    for (const char character : text) {
        // Going through unsigned char keeps bytes from 0x80 up positive, so the range test and the
        // octal format see values from 0 to 255.
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                // The longest escape is a backslash, three digits and the terminating zero, so
                // five of the eight bytes are used.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03o", byte);
                out += escape;
            } else {
                out += character;
            }
        }
    }
    return out + "\"";
}

// (a) Random bytes, biased towards the bytes Markdown reacts to, line ends,
// and well- and ill-formed UTF-8.
inline std::string biasedBytes(Random& random, std::size_t length, Flavour flavour = Flavour::full) {
    static const char* const significant[] = {"*", "_", "~", "=", "`", "[", "]", "(", ")", "<", ">", "!", "#",
                                              "$", "\\", "&", ":", "|", "-", "+", ".", "1", "9", "0", " ",
                                              "  ", "   ", "    ", "\t", "^", "\"", "'", "/", "@", ";", "{", "}"};
    static const char* const lineEnds[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    static const char* const unicode[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xA0",
                                          "\xE3\x80\x80", "\xC3", "\xFF", "\xE2\x82", "\xED\xA0\x80",
                                          "\xC0\xAF", "\x80", "\xF4\x90\x80\x80", "\xEF\xBB\xBF"};
    static const char* const words[] = {"a", "b", "x", "word", "http://", "www.", "note", "NOTE", "![", "[!",
                                        "<!--", "-->", "```", "~~~", "$$", "---", "+++", "<div>", "</div>",
                                        "<sup>", "</sub>", "[^1]", "]:", "&amp;", "&#", ":smile:", "\\(", "\\)"};
    std::string out;
    while (out.size() < length) {
        // The limits are cumulative: 45 percent significant bytes, 15 line ends, 10 from the
        // unicode list, 15 words, 10 lowercase letters, and 5 any byte at all.
        const uint64_t choice = random.below(100);
        std::string piece;
        if (choice < 45) {
            piece = random.pick(significant);
        } else if (choice < 60) {
            piece = random.pick(lineEnds);
        } else if (choice < 70) {
            piece = random.pick(unicode);
        } else if (choice < 85) {
            piece = random.pick(words);
        } else if (choice < 95) {
            piece = std::string(1, static_cast<char>('a' + random.below(26)));
        } else {
            piece = std::string(1, static_cast<char>(random.below(256)));
        }
        // A refused piece is drawn again and adds nothing to the length. A lone "<" passes the
        // snippet check but is refused here, because later pieces could complete it into an inline
        // tag such as "<u>".
        if (flavour == Flavour::commonMark && (!isCommonMarkSnippet(piece) || piece == "<")) {
            continue;
        }
        out += piece;
    }
    return out;
}

// (b) Grammar-shaped documents.
class GrammarDocument {
public:
    // Keeps a reference to the generator, which must outlive this object. Both choices are drawn
    // even when mixed endings make the second one unused. The repeated entry gives "\n" three
    // chances in five.
    explicit GrammarDocument(Random& random, Flavour flavour = Flavour::full) : random_(random), flavour_(flavour) {
        static const char* const endings[] = {"\n", "\n", "\n", "\r\n", "\r"};
        mixedEndings_ = random_.chance(15);
        lineEnd_ = random_.pick(endings);
    }

    // The target is a minimum, since whole blocks are added until it is reached. The text collects
    // in out_, which is not cleared, so a second call goes on from the first one's result; use a
    // new object for each document.
    std::string build(std::size_t targetBytes) {
        // The chance is drawn before the flavour is looked at, so this test uses one draw in
        // either flavour.
        if (random_.chance(25) && flavour_ == Flavour::full) {
            frontMatter();
        }
        while (out_.size() < targetBytes) {
            block(0);
        }
        if (random_.chance(20) && !out_.empty()) {
            // An unterminated last line.
            while (!out_.empty() && (out_.back() == '\n' || out_.back() == '\r')) {
                out_.pop_back();
            }
        }
        return out_;
    }

    std::string inlineText(std::size_t pieces) {
        static const char* const plain[] = {"word", "alpha", "b", "x y", "text", "123", "a_b", "snake_case",
                                            "caf\xC3\xA9", "\xF0\x9F\x98\x80", "2*3", "a\xC3", "q"};
        static const char* const markup[] = {
            "*em*", "**strong**", "_u_", "__s__", "***both***", "*", "**", "_", "~~del~~", "~", "==mark==",
            "=", "`code`", "``co`de``", "`", "``", "[link](http://a.b \"t\")", "[ref][label]", "[label]",
            "[]", "[x](", "](", "![img](i.png)", "![alt][r]", "<http://auto.link>", "<a@b.co>", "www.site.org",
            "https://x.y/z?q", "me@mail.com", "&amp;", "&#65;", "&#x1F600;", "&bogus;", ":smile:", ":+1:",
            ":nope", "<sup>1</sup>", "<sub>2</sub>", "<u>u</u>", "<sup>", "</u>", "<!-- c -->", "<!--",
            "-->", "$x^2$", "$", "$$", "\\(a+b\\)", "\\(", "\\*", "\\\\", "\\", "[^1]", "[^note]", "[^",
            "<span>", "<br>", "|", "\t", "  ", "[a](<b c>)", "[a](b 'c')", "[[x]]", "*[a*](b)", "`[`](c)"};
        std::string text;
        for (std::size_t index = 0; index < pieces; ++index) {
            // Roughly three in ten joins have no space, so neighbours can merge: "**" followed by
            // "*" becomes a run of three.
            if (index > 0 && random_.chance(70)) {
                text += ' ';
            }
            const char* piece = random_.chance(55) ? random_.pick(plain) : random_.pick(markup);
            // The plain pieces all pass the check, so only markup is ever drawn again, and that
            // list has enough accepted entries for the loop to end.
            while (flavour_ == Flavour::commonMark && !isCommonMarkSnippet(piece)) {
                piece = random_.pick(markup);
            }
            text += piece;
        }
        return text;
    }

private:
    // A draw is made only when endings are mixed; otherwise the document keeps the one chosen at
    // construction.
    const char* ending() {
        static const char* const endings[] = {"\n", "\r\n", "\r"};
        return mixedEndings_ ? random_.pick(endings) : lineEnd_;
    }

    void line(const std::string& prefix, std::string_view content) {
        out_ += prefix;
        out_ += content;
        // Two spaces or a backslash before the line end make a hard break in a paragraph. They are
        // added to other lines as well, such as fences and table rows, where they test how
        // trailing characters are handled.
        if (random_.chance(8)) {
            out_ += random_.chance(50) ? "  " : "\\";
        }
        out_ += ending();
    }

    void frontMatter() {
        const bool toml = random_.chance(20);
        const char* fence = toml ? "+++" : "---";
        out_ += fence;
        out_ += ending();
        const uint64_t fields = random_.below(4);
        for (uint64_t index = 0; index < fields; ++index) {
            static const char* const fieldLines[] = {"title: Hello", "tags: [a, b]", "- item", "key: \"v\"",
                                                     "date = 2024-01-01", "  nested: x", "empty:", "# comment"};
            out_ += random_.pick(fieldLines);
            out_ += ending();
        }
        // Some front matter is left without its closing fence, so a parser must decide what an
        // opening fence alone means. When there is a closing line, one in ten uses "..." in place
        // of the opening fence's text.
        if (random_.chance(85)) {
            out_ += random_.chance(90) ? fence : "...";
            out_ += ending();
        }
    }

    // The opening prefix and the continuation prefix of one container level.
    struct Level {
        // The opening prefix goes on a container's first line and the other on the lines after it:
        // "1. " continues with three spaces.
        std::string open;
        std::string rest;
    };

    Level level() {
        static const char* const quotes[] = {"> ", ">", ">  ", " > ", "   > ", ">\t"};
        static const char* const bullets[] = {"- ", "* ", "+ ", "-\t", "-   ", " - ", "   * "};
        static const char* const ordered[] = {"1. ", "2) ", "10. ", "123456789. ", "0. ", "1.\t", "3.    "};
        // Quotes and bullets have two chances in six each, ordered items one, and callouts one. In
        // CommonMark the callout's share becomes a plain quote.
        switch (random_.below(6)) {
        case 0:
        case 1: {
            const std::string quote = random_.pick(quotes);
            // An empty continuation drops the quote marker from later lines, so they either
            // continue a paragraph lazily or end the quote.
            return {quote, random_.chance(85) ? quote : std::string()};
        }
        case 2:
        case 3: {
            std::string marker = random_.pick(bullets);
            if (random_.chance(25) && flavour_ == Flavour::full) {
                static const char* const tasks[] = {"[ ] ", "[x] ", "[X] ", "[] ", "[-] "};
                marker += random_.pick(tasks);
            }
            // The indent has as many spaces as the marker has characters, the task box included,
            // so "- [x] " continues with six. One time in five a single tab is used instead.
            return {marker, random_.chance(80) ? std::string(marker.size(), ' ') : std::string("\t")};
        }
        case 4: {
            const std::string marker = random_.pick(ordered);
            return {marker, std::string(marker.size(), ' ')};
        }
        default: {
            if (flavour_ == Flavour::commonMark) {
                return {"> ", "> "};
            }
            static const char* const callouts[] = {"[!NOTE]", "[!TIP]", "[!important]", "[!WARNING]-",
                                                   "[!CAUTION]+", "[!BOGUS]", "[!NOTE] Title", "[!note"};
            // The header leaves through this member because Level holds prefixes alone. The caller
            // has to clear it before the call and read it straight after.
            calloutHeader_ = random_.pick(callouts);
            return {"> ", "> "};
        }
        }
    }

    void block(int nesting) {
        std::string open;
        std::string rest;
        // Most blocks have zero to three containers, and one in ten draws from zero to seven. The
        // inner chance is drawn first.
        const uint64_t levels = nesting == 0 ? random_.below(random_.chance(10) ? 8 : 4) : 0;
        for (uint64_t index = 0; index < levels; ++index) {
            calloutHeader_.clear();
            const Level next = level();
            if (!calloutHeader_.empty()) {
                // A callout header needs its own line, and that line uses up the opening markers
                // so far. With "- " outside, it writes "- > [!NOTE]" and the next prefix is "  >
                // ", which continues the item and does not open another.
                line(open + next.open, calloutHeader_);
                open = rest + next.rest;
            } else {
                open += next.open;
            }
            // This must follow the branch above, which still needs the continuation prefix of the
            // outer levels alone.
            rest += next.rest;
        }
        leaf(open, rest);
        // A bare blank line may end the containers, while one that carries the continuation prefix
        // stays inside them. With neither, the next block follows directly and can interrupt this
        // one.
        if (random_.chance(40)) {
            out_ += random_.chance(80) ? std::string(ending()) : rest + ending();
        }
    }

    void leaf(const std::string& open, const std::string& rest) {
        // Index 0 gets the opening markers, and later lines get the continuation, so a container
        // is opened once for each block.
        auto nextPrefix = [&](uint64_t index) -> const std::string& { return index == 0 ? open : rest; };
        uint64_t shape = random_.below(17);
        // The replaced shapes become paragraphs, which raises their share in CommonMark from 3 to
        // 8 of the 17 draws.
        if (flavour_ == Flavour::commonMark && (shape == 8 || shape == 9 || shape == 12 || shape == 13 || shape == 15)) {
            shape = 0; // tables, math, footnotes and the "$$" line are extensions
        }
        switch (shape) {
        case 0:
        case 1:
        case 2: {
            const uint64_t lines = random_.between(1, 4);
            for (uint64_t index = 0; index < lines; ++index) {
                std::string prefix = nextPrefix(index);
                if (index > 0 && random_.chance(15)) {
                    prefix.clear(); // lazy continuation
                }
                line(prefix, inlineText(random_.between(1, 8)));
            }
            // An underline makes the paragraph a setext heading, but "= =" and "--- x" are near
            // misses that must not.
            if (random_.chance(12)) {
                static const char* const underlines[] = {"===", "---", "-", "= =", "--- x"};
                line(rest, random_.pick(underlines));
            }
            break;
        }
        case 3: {
            // Seven hashes are one too many for a heading, and a bare "#" can run straight into
            // the text after it.
            static const char* const marks[] = {"# ", "## ", "###### ", "####### ", "#", "#\t", " ## "};
            std::string heading = random_.pick(marks) + inlineText(random_.between(0, 4));
            if (random_.chance(30)) {
                heading += " ##";
            }
            line(open, heading);
            break;
        }
        case 4: {
            // "-- -" is a valid break, because spaces are allowed between the marks, while "*-*"
            // mixes two characters and is not.
            static const char* const breaks[] = {"---", "***", "___", "- - -", " **  * ", "-- -", "*-*"};
            line(open, random_.pick(breaks));
            break;
        }
        case 5:
        case 6: {
            // Two backticks are too few to open a fence, so that entry and the lines after it are
            // read as ordinary text. An info string with a backtick likewise rules out a backtick
            // fence but not a tilde one.
            static const char* const fences[] = {"```", "~~~", "````", "``", "~~~~~"};
            static const char* const infos[] = {"", "js", "mermaid", "math", "python title=x", "c++ {.x}",
                                                "`bad`", "json", "diff", " yaml"};
            const std::string fence = random_.pick(fences);
            line(open, fence + random_.pick(infos));
            const uint64_t lines = random_.between(0, 4);
            for (uint64_t index = 0; index < lines; ++index) {
                // The "```" line closes a three-backtick fence early, and the rest then looks like
                // block syntax outside it.
                static const char* const code[] = {"int x = 1;", "graph TD; A-->B", "  indented", "", "```",
                                                   "# not heading", "> not quote", "\t\ttab", "~~~ x"};
                line(rest, random_.pick(code));
            }
            if (random_.chance(80)) {
                // A closing fence shorter than the opening one does not close, so "````" followed
                // by "```" stays open.
                line(rest, random_.chance(85) ? fence : fence.substr(0, fence.size() - 1));
            }
            break;
        }
        case 7: {
            const uint64_t lines = random_.between(1, 3);
            for (uint64_t index = 0; index < lines; ++index) {
                // The continuation prefix is used even for the first line, so the containers'
                // opening markers are not written for this shape. The blank lines mixed in test
                // code blocks with gaps.
                line(rest + (random_.chance(80) ? "    " : "\t"), random_.chance(80) ? "code line" : "");
            }
            break;
        }
        case 8:
        case 9: {
            const uint64_t columns = random_.between(1, 4);
            std::string header;
            std::string delimiter;
            static const char* const aligns[] = {"---", ":--", "--:", ":-:", "-", " --- "};
            const bool edges = random_.chance(60);
            for (uint64_t column = 0; column < columns; ++column) {
                // Without edges, pipes stand only between cells: two columns give "a | b " over
                // "---|:--". With edges, each cell has a pipe before it and the header gets one at
                // the end.
                header += (column > 0 || edges) ? "| " : "";
                header += inlineText(random_.between(0, 2)) + " ";
                delimiter += (column > 0 || edges) ? "|" : "";
                delimiter += random_.pick(aligns);
            }
            if (edges) {
                header += "|";
                delimiter += random_.chance(80) ? "|" : "";
            }
            if (random_.chance(20)) {
                delimiter += "|---"; // mismatched column count
            }
            line(open, header);
            line(rest, delimiter);
            const uint64_t rows = random_.between(0, 4);
            for (uint64_t row = 0; row < rows; ++row) {
                std::string cells;
                // Rows can have no cells, too few, or one more than the header, which tests how
                // short and long rows are fitted.
                const uint64_t count = random_.between(0, columns + 1);
                for (uint64_t cell = 0; cell < count; ++cell) {
                    cells += "| " + inlineText(random_.between(0, 2)) + " ";
                }
                if (random_.chance(20)) {
                    // An escaped pipe is cell text and must not start another cell.
                    cells += "\\|";
                }
                line(rest, cells + "|");
            }
            break;
        }
        case 10: {
            static const char* const openers[] = {"<div>", "<div class=\"x\">", "<center>", "<details>",
                                                  "<p align=\"center\">", "<img src=\"a.png\" width=\"10\" height=20>",
                                                  "<table>", "<pre>", "<script>", "<style>", "<?php", "<!DOCTYPE html>",
                                                  "<![CDATA[", "</div>", "<custom-tag>", "<summary>"};
            static const char* const closers[] = {"</div>", "</center>", "</details>", "</p>", "</table>",
                                                  "</pre>", "</script>", "</style>", "?>", ">", "]]>", ""};
            // Opener and closer are picked independently, so they often do not match. That matters
            // because "<pre>" or "<script>" blocks run to an end tag, while "<div>" blocks end at
            // a blank line, which the empty closer provides.
            line(open, random_.pick(openers));
            const uint64_t lines = random_.between(0, 3);
            for (uint64_t index = 0; index < lines; ++index) {
                line(rest, inlineText(random_.between(0, 3)));
            }
            line(rest, random_.pick(closers));
            break;
        }
        case 11: {
            line(open, random_.chance(50) ? "<!--" : "<!-- start " + inlineText(1));
            const uint64_t lines = random_.between(0, 3);
            for (uint64_t index = 0; index < lines; ++index) {
                line(rest, inlineText(random_.between(0, 3)));
            }
            // Without a closing line the comment stays open over the blocks that follow. The
            // closing form with a tail puts text after the end marker on the same line.
            if (random_.chance(85)) {
                line(rest, random_.chance(50) ? "-->" : "end --> tail");
            }
            break;
        }
        case 12: {
            line(open, random_.chance(80) ? "$$" : "$$ x = y");
            const uint64_t lines = random_.between(0, 3);
            for (uint64_t index = 0; index < lines; ++index) {
                static const char* const math[] = {"\\frac{a}{b}", "x^2 + y_1", "\\begin{align}", "", "$"};
                line(rest, random_.pick(math));
            }
            // As with fences and comments, a share of these blocks is never closed. The single "$"
            // among the lines is too short to close one.
            if (random_.chance(85)) {
                line(rest, "$$");
            }
            break;
        }
        case 13: {
            static const char* const labels[] = {"1", "note", "a b", "", "^", "x]"};
            line(open, std::string("[^") + random_.pick(labels) + "]: " + inlineText(random_.between(0, 4)));
            const uint64_t lines = random_.between(0, 2);
            for (uint64_t index = 0; index < lines; ++index) {
                // Lines with the extra four spaces can belong to the footnote's body, and those
                // without it test where the body ends.
                line(rest + (random_.chance(70) ? "    " : ""), inlineText(random_.between(1, 3)));
            }
            break;
        }
        case 14: {
            // Two entries contain a newline. It is written as it stands, so their second line has
            // no container prefix and may differ from the document's own line ending.
            static const char* const definitions[] = {
                "[label]: http://example.com", "[Label]: <a b> \"title\"", "[x]: /u 'single'",
                "[y]:\n  /next-line", "[z]: /u (paren)", "[bad]:", "[a]: /u \"unterminated",
                "[\xC3\x89t\xC3\xA9]: /accent", "[ref]: /u\n\"title on next line\"", "[]: /empty"};
            const char* definition = random_.pick(definitions);
            while (flavour_ == Flavour::commonMark && !open.empty() && std::string_view(definition).find('\n') !=
                                                                           std::string_view::npos) {
                definition = random_.pick(definitions); // inside containers a definition keeps to its line
            }
            line(open, definition);
            break;
        }
        case 15: {
            // The code span opens on the second line and closes on the third, so its backticks
            // pair only when inline content is read across lines. The first line ends in "$$"
            // after text, not at the start where a math block would open.
            line(open, inlineText(random_.between(1, 3)) + " $$");
            line(rest, "`unclosed " + inlineText(2));
            line(rest, "and closed` " + inlineText(2));
            break;
        }
        default:
            // The remaining shape is a blank line with the continuation prefix, so the containers'
            // opening markers are left out here too.
            line(rest, "");
            break;
        }
    }

    Random& random_;
    Flavour flavour_ = Flavour::full;
    std::string out_;
    std::string calloutHeader_;
    const char* lineEnd_ = "\n";
    bool mixedEndings_ = false;
};

// (c) Small valid documents whose mutations the fuzzer tries.
inline const std::vector<std::string>& seedDocuments() {
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    static const std::vector<std::string> documents{
        "# Title\n\nSome *emphasis* and **strong** text with `code`.\n",
        "---\ntitle: x\n---\n# Head\n",
        "> [!NOTE]\n> A callout with a [link](http://a.b).\n",
        "- a\n- b\n  - nested\n    continued\n\n1. one\n2. two\n",
        "```js\nlet x = 1;\n```\n\n~~~\ncode\n~~~\n",
        "| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\n",
        "<div>\n*x*\n</div>\n\n<!-- note\nmore -->\n",
        "$$\nx^2\n$$\n\nInline $y$ and \\(z\\).\n",
        "Text[^1] and [ref].\n\n[^1]: Footnote\n    more.\n\n[ref]: http://r.s \"T\"\n",
        "Setext\n===\n\npara\n---\n",
        "> quote\nlazy\n> > deeper\n>\n> back\n",
        "    indented\n\tcode\n\nafter\n",
        "a  \nb\\\nc\n***\n",
        "- [ ] task\n- [x] done\n* other\n",
        "<sup>1</sup> <u>u</u> ==mark== ~~del~~ :smile: &amp; www.x.org <a@b.c>\n",
    };
    return documents;
}

// Applies one to six edits in turn, each to the result of the one before. The text is taken by
// value, so a seed document stays as it was. The flavour limits only the inserted bytes; moved
// slices can still join into other syntax.
inline std::string mutate(Random& random, std::string text, Flavour flavour = Flavour::full) {
    const uint64_t count = random.between(1, 6);
    for (uint64_t step = 0; step < count; ++step) {
        // The position may equal the size, so edits can also happen at the very end, and an empty
        // text is accepted.
        const uint64_t at = random.below(text.size() + 1);
        // A slice has at most 24 bytes and never passes the end: at position 8 of 10 the length is
        // 0, 1 or 2. With length 0 the slice edits change nothing.
        const uint64_t length = random.below(std::min<uint64_t>(text.size() - at, 24) + 1);
        switch (random.below(4)) {
        case 0: // delete a slice
            text.erase(at, length);
            break;
        case 1: { // duplicate a slice in place
            text.insert(at, text.substr(at, length));
            break;
        }
        case 2: { // copy a slice elsewhere
            // The slice is copied out first because the insert shifts the text, and its target may
            // lie inside the slice's own range.
            const std::string slice = text.substr(at, length);
            text.insert(random.below(text.size() + 1), slice);
            break;
        }
        default: // insert a few biased bytes
            text.insert(at, biasedBytes(random, random.between(1, 6), flavour));
            break;
        }
    }
    return text;
}

} // namespace velto::testing::fuzz
