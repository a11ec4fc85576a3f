// Seeded random inputs for every clipboard converter, built from the
// fragments each one reacts to. Whatever comes back must keep the
// converters' promises: within the output limit, well-formed UTF-8, the RTF
// flavour pure ASCII, the frames in place. The seed is printed and can be
// set with VELTO_CLIPBOARD_SEED.
#include "editor/clipboard/EditorClipboard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "markdown/base/Utf8.hpp"

namespace velto {
namespace {

constexpr uint64_t defaultSeed = 20261217;
// Rounds per test, so a run tries this many inputs for each of the three converters.
constexpr int rounds = 400;

// Called afresh by each test, so a test gets the same inputs whether it runs alone or with the
// others.
uint64_t seed() {
    const char* text = std::getenv("VELTO_CLIPBOARD_SEED");
    // An unset or empty variable gives the default. Text that does not start with a number gives
    // 0, because strtoull's result is taken without an error check.
    const uint64_t value = text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : defaultSeed;
    std::printf("VELTO_CLIPBOARD_SEED=%llu\n", static_cast<unsigned long long>(value));
    return value;
}

// Joins between 0 and `most` fragments, both included, so an empty string is a possible input. The
// fragment list must not be empty, or size() - 1 would wrap round to a huge index.
std::string pick(std::mt19937_64& random, const std::vector<std::string>& fragments, std::size_t most) {
    std::string out;
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, most)(random);
    for (std::size_t i = 0; i < count; ++i) {
        // The standard fixes the engine's numbers but not how the distribution maps them, so one
        // seed can give other inputs under another standard library.
        out += fragments[std::uniform_int_distribution<std::size_t>(0, fragments.size() - 1)(random)];
    }
    return out;
}

// About two rounds in three use the standard limits; the rest get small ones that the inputs can
// run into.
EditorClipboardLimits someLimits(std::mt19937_64& random) {
    if (random() % 3 != 0) {
        return EditorClipboardLimits::standard();
    }
    // A braced list is evaluated from left to right, so the four draws keep their order and the
    // seed stays repeatable. Each value can be 0, which tries the limits at their lowest.
    return {static_cast<int64_t>(random() % 400), static_cast<int64_t>(random() % 600), static_cast<int64_t>(random() % 20),
            static_cast<int64_t>(random() % 8)};
}

bool fits(const std::string& text, const EditorClipboardLimits& limits) {
    return static_cast<int64_t>(text.size()) <= limits.maximumOutputBytes;
}

TEST(ClipboardRandomInput, CopyFlavoursKeepTheirShape) {
    std::mt19937_64 random(seed());
    const std::vector<std::string> fragments{
        "*", "**", "_", "`", "```", "[", "](", ")", "![", "# ", " ", "\n", "\n\n", "- ", "1. ", "7) ", "> ", "|",
        "---", "&amp;", "&#", ";", "\\", "\xC3\xA9", "\xF0\x9F\x98\x80", "\r\n", "<sup>", "</sup>", "$", "~~", "==",
        "a", "b", "\t", "    ", "[^1]", "[x]: http://u", "\xFF", "<div>", ":smile:", "{", "}", "\"", "<", "&",
    };
    for (int round = 0; round < rounds; ++round) {
        const std::string markdown = pick(random, fragments, 60);
        // Everything random is drawn before the converter runs. A round skipped for lack of a
        // result therefore does not shift the inputs of later rounds.
        const EditorClipboardLimits limits = someLimits(random);
        const std::optional<EditorClipboardPayload> payload = EditorClipboard::payload(markdown, limits);
        if (!payload) {
            continue;
        }
        // The Markdown flavour must equal the input byte for byte, even with a stray 0xFF in it.
        // That is why only the plain text and the HTML are checked for valid UTF-8 below.
        EXPECT_EQ(payload->markdown, markdown);
        EXPECT_TRUE(fits(payload->plainText, limits) && fits(payload->html, limits)) << markdown;
        EXPECT_LE(static_cast<int64_t>(payload->rtf.size()), limits.maximumOutputBytes) << markdown;
        EXPECT_TRUE(Utf8::isValid(payload->plainText)) << markdown;
        EXPECT_TRUE(Utf8::isValid(payload->html)) << markdown;
        // Head and tail must both be there under small limits too, so output cut short to fit
        // would fail.
        EXPECT_TRUE(payload->html.starts_with(EditorClipboard::htmlFragmentHead)) << markdown;
        EXPECT_TRUE(payload->html.ends_with(EditorClipboard::htmlFragmentTail)) << markdown;
        const std::string rtf(payload->rtf.begin(), payload->rtf.end());
        EXPECT_TRUE(rtf.starts_with(EditorClipboard::rtfHeader) && rtf.ends_with('}')) << markdown;
        // Bytes from 0x80 up have to be written as escapes. The assertion ends the test at the
        // first bad byte instead of reporting every one.
        for (uint8_t byte : payload->rtf) {
            ASSERT_LT(byte, 0x80) << markdown;
        }
        // The editor reads its own RTF back.
        EXPECT_TRUE(EditorClipboard::markdownFromRTF(payload->rtf, std::nullopt,
                                                     {1 << 24, 1 << 24, 1 << 16, 64}).has_value())
            << markdown;
    }
}

TEST(ClipboardRandomInput, PastedHTMLConvertsWithinLimits) {
    std::mt19937_64 random(seed());
    const std::vector<std::string> fragments{
        "<", ">", "</", "p", "b", "i", "div", "pre", "ul", "ol", "li", "table", "tr", "td", "th", "a href='",
        "'", "\"", "=", "<!--", "-->", "&lt;", "&amp;", "br", "html", "body", "head", "root", "script", " ", "\n",
        "x", "`", "```", "*", "|", "\xC2\xA0", "\xFF", "<br>", "<p>", "</p>", "<span style='font-weight:bold'>",
        "</span>", "<code>", "</code>", "<blockquote>", "</blockquote>", "<img alt='a*'>", "h1", "<hr>",
    };
    for (int round = 0; round < rounds; ++round) {
        const std::string html = pick(random, fragments, 50);
        // Short text with line breaks, so it sometimes agrees with the HTML and mostly does not.
        const std::string plain = pick(random, {"a", "b", "\n", " ", "x"}, 6);
        const EditorClipboardLimits limits = someLimits(random);
        const std::optional<std::string> markdown = EditorClipboard::markdownFromHTML(html, plain, limits);
        if (!markdown) {
            continue;
        }
        EXPECT_TRUE(Utf8::isValid(*markdown)) << html;
        // The converter may hand back the plain text itself, and that is accepted even over the
        // limit: with a limit of 2, "a\nb" passes although it has three bytes.
        EXPECT_TRUE(fits(*markdown, limits) || *markdown == plain) << html;
    }
}

TEST(ClipboardRandomInput, PastedRTFConvertsWithinLimits) {
    std::mt19937_64 random(seed());
    // Fragments join without separators, so neighbours form new words: "\b" and "5" make "\b5",
    // and the incomplete "\'8" followed by "5" becomes a whole escape.
    const std::vector<std::string> fragments{
        "{", "}", "\\b", "\\b0", "\\i", "\\i0", "\\strike", "\\u8364", "\\u-10179", "\\u-8704", "?", "\\'e9",
        "\\'8", "\\uc0", "\\uc2", "\\par", "\\line", "\\tab", "\\f1", "\\f0", "\\*", "\\fonttbl", "\\bin2", "\\ansicpg1251",
        " ", "x", "\xE9", "\\\\", "\\{", "\\}", "-", "5", "*", "`", "\\plain", "\\bullet", "\r\n",
    };
    for (int round = 0; round < rounds; ++round) {
        // The fixed opening gets the input past the signature check. No closing brace is added, so
        // many inputs end inside an open group.
        const std::string text = "{\\rtf1 " + pick(random, fragments, 50);
        const std::vector<uint8_t> rtf(text.begin(), text.end());
        const EditorClipboardLimits limits = someLimits(random);
        // No plain text is passed, so nothing can stand in for the conversion and the limit is
        // checked without the exception made for HTML.
        const std::optional<std::string> markdown = EditorClipboard::markdownFromRTF(rtf, std::nullopt, limits);
        if (!markdown) {
            continue;
        }
        EXPECT_TRUE(Utf8::isValid(*markdown)) << text;
        EXPECT_TRUE(fits(*markdown, limits)) << text;
        // Text that comes back ends its last line, under small limits as well.
        EXPECT_TRUE(markdown->empty() || markdown->ends_with('\n')) << text;
    }
}

} // namespace
} // namespace velto
