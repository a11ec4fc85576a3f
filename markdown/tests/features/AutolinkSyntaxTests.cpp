/*
 * Pins which text counts as an autolink, both in angle brackets and bare, and where the link ends.
 * The matchers take a start offset, an end offset and a reader that supplies the bytes, and give
 * nullopt when no link starts there. The whole-range check accepts a text just when one autolink
 * fills it, and a prefix per form completes the destination. The last test runs the bare matcher
 * over entire texts with a memo shared between calls, comparing its answers with memo-free ones
 * and counting the bytes read.
 */
#include <gtest/gtest.h>

#include "markdown/features/AutolinkSyntax.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::StringReader;
using LinkSyntax::AutolinkForm;

TEST(AutolinkSyntax, AngleAutolinks) {
    enum class Expect { none, url, email };
    struct Case {
        const char* label;
        std::string text;
        Expect expect;
    };
    // Several rows sit at the edge of a limit. A scheme has 2 to 32 bytes and starts with a
    // letter; a domain label has 1 to 63 bytes and neither begins nor ends with '-'.
    const Case cases[] = {
        {"web address", "<http://a.b>", Expect::url},
        {"scheme in capitals, one label", "<HTTP://a>", Expect::url},
        {"scheme with plus, minus and dot", "<a+b-c.d:x>", Expect::url},
        {"one-letter scheme", "<a:b>", Expect::none},
        {"scheme of 32 letters", "<" + std::string(32, 'a') + ":x>", Expect::url},
        {"scheme of 33 letters", "<" + std::string(33, 'a') + ":x>", Expect::none},
        {"scheme starting with a digit", "<1a:b>", Expect::none},
        {"space", "<a b:c>", Expect::none},
        {"bytes after '@' are no scheme bytes", "<ab@c:d>", Expect::url},
        {"'@' after the colon", "<mailto:a@b>", Expect::url},
        {"e-mail, one label", "<a@b>", Expect::email},
        {"e-mail, two labels", "<a@b.c>", Expect::email},
        {"local part punctuation", "<a.b!#$%&'*+/=?^_`{|}~-@c.d>", Expect::email},
        {"two '@' in a row", "<a@@b>", Expect::none},
        {"begins with '@'", "<@b>", Expect::none},
        {"ends with '@'", "<a@>", Expect::none},
        {"domain ends with a dot", "<a@b.>", Expect::none},
        {"label begins with '-'", "<a@-b>", Expect::none},
        {"label ends with '-'", "<a@b->", Expect::none},
        {"two dots in a row", "<a@b..c>", Expect::none},
        {"label of 63 bytes", "<a@" + std::string(63, 'b') + ">", Expect::email},
        {"label of 64 bytes", "<a@" + std::string(64, 'b') + ">", Expect::none},
        {"local part with '('", "<a(b@c>", Expect::none},
        {"empty", "<>", Expect::none},
        {"no closing '>'", "<http://a", Expect::none},
        {"nested '<'", "<http://a<b>", Expect::none},
        {"control byte", "<http://a\x7f>", Expect::none},
        {"neither scheme nor '@'", "<abc>", Expect::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto match = LinkSyntax::matchAutolink(0, c.text.size(), StringReader{c.text});
        if (c.expect == Expect::none) {
            EXPECT_EQ(match, std::nullopt);
            continue;
        }
        // The assertion leaves the test on a missing match, since the lines below dereference it.
        ASSERT_TRUE(match);
        EXPECT_EQ(match->isEmail, c.expect == Expect::email);
        EXPECT_EQ(match->interior, (ByteRange{1, c.text.size() - 1}));
        EXPECT_EQ(match->end, c.text.size());
    }
}

TEST(AutolinkSyntax, ExtendedAutolinks) {
    struct Case {
        const char* label;
        std::string text;
        // The byte before the candidate, or nullopt when nothing precedes it. The rows allow a www
        // link after a space, a tab, '(', '*', '_' or '~', and refuse it after a letter.
        std::optional<uint8_t> previous;
        bool emailPossible;
        std::optional<std::string> link; // the linked text from offset 0
        AutolinkForm form = AutolinkForm::extendedWWW;
    };
    const Case cases[] = {
        {"drops a trailing '?'", "www.a.b/d?", std::nullopt, false, "www.a.b/d"},
        {"keeps a balanced ')'", "www.a.b/d(x) y", std::nullopt, false, "www.a.b/d(x)"},
        {"drops an unbalanced ')'", "www.a.b/d)", std::nullopt, false, "www.a.b/d"},
        {"drops two unbalanced ')' after punctuation", "www.a.b/(d)).)", std::nullopt, false, "www.a.b/(d)"},
        {"drops an entity-like tail", "www.a.b/d&amp;", std::nullopt, false, "www.a.b/d"},
        {"keeps '&' without a name", "www.a.b/d&;", std::nullopt, false, "www.a.b/d&;"},
        {"drops a trailing '.'", "www.a.b/d.", std::nullopt, false, "www.a.b/d"},
        {"never cuts into the domain", "www.a.b.", std::nullopt, false, "www.a.b"},
        {"one label after www.", "www.x", std::nullopt, false, "www.x"},
        {"www. alone", "www.", std::nullopt, false, std::nullopt},
        {"underscore in the last two", "www.a_b.c", std::nullopt, false, std::nullopt},
        {"underscore further up", "www.a_b.c.d", std::nullopt, false, "www.a_b.c.d"},
        {"empty segment", "www..b", std::nullopt, false, std::nullopt},
        {"http with one label", "http://a", std::nullopt, false, std::nullopt},
        {"https", "https://a.b/c d", std::nullopt, false, "https://a.b/c", AutolinkForm::extendedURL},
        {"case-insensitive", "HTTP://a.b", std::nullopt, false, "HTTP://a.b", AutolinkForm::extendedURL},
        {"ends at '<'", "www.a.b<c", std::nullopt, false, "www.a.b"},
        {"after a space", "www.a.b", ' ', false, "www.a.b"},
        {"after '('", "www.a.b", '(', false, "www.a.b"},
        {"after '*'", "www.a.b", '*', false, "www.a.b"},
        {"after '_'", "www.a.b", '_', false, "www.a.b"},
        {"after '~'", "www.a.b", '~', false, "www.a.b"},
        {"after a tab", "www.a.b", '\t', false, "www.a.b"},
        {"not after a letter", "www.a.b", 'x', false, std::nullopt},
        {"e-mail", "a.b-c_d@x.y", std::nullopt, true, "a.b-c_d@x.y", AutolinkForm::extendedEmail},
        {"e-mail ends before '-'", "a.b-c_d@x.y-", std::nullopt, true, "a.b-c_d@x.y", AutolinkForm::extendedEmail},
        {"e-mail with '_' in the domain", "a@b_c.d_e", std::nullopt, true, "a@b_c.d_e", AutolinkForm::extendedEmail},
        {"e-mail, single label", "a@b", std::nullopt, true, std::nullopt},
        {"e-mail shortened to one label", "a@b.-", std::nullopt, true, std::nullopt},
        {"e-mail not tried", "a@b.c", std::nullopt, false, std::nullopt},
        {"e-mail without local part", "@b.c", std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto match =
            LinkSyntax::matchExtendedAutolink(0, c.text.size(), c.previous, c.emailPossible, StringReader{c.text});
        if (!c.link) {
            EXPECT_EQ(match, std::nullopt);
            continue;
        }
        ASSERT_TRUE(match);
        // The candidate starts at offset 0, so the end offset is also the length of the link.
        EXPECT_EQ(c.text.substr(0, match->end), *c.link);
        EXPECT_EQ(match->form, c.form);
    }
}

TEST(AutolinkSyntax, WholeRangeAutolinks) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<LinkSyntax::WholeAutolink> expected;
    };
    const Case cases[] = {
        {"angle URL", "<http://a.b>", LinkSyntax::WholeAutolink{AutolinkForm::angleURL, {1, 11}}},
        {"angle e-mail", "<a@b.c>", LinkSyntax::WholeAutolink{AutolinkForm::angleEmail, {1, 6}}},
        {"www", "www.a.b", LinkSyntax::WholeAutolink{AutolinkForm::extendedWWW, {0, 7}}},
        {"bare e-mail", "a@b.c", LinkSyntax::WholeAutolink{AutolinkForm::extendedEmail, {0, 5}}},
        {"autolink plus more", "www.a.b x", std::nullopt},
        {"text before", "x www.a.b", std::nullopt},
        {"angle autolink plus more", "<http://a.b>x", std::nullopt},
        {"trailing punctuation outside", "www.a.b.", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LinkSyntax::autolink(ByteRange{0, c.text.size()}, StringReader{c.text}), c.expected);
    }
    // Forms whose text already carries a scheme need no prefix; www links and e-mail addresses
    // have none and get one.
    EXPECT_EQ(LinkSyntax::destinationPrefix(AutolinkForm::angleURL), "");
    EXPECT_EQ(LinkSyntax::destinationPrefix(AutolinkForm::angleEmail), "mailto:");
    EXPECT_EQ(LinkSyntax::destinationPrefix(AutolinkForm::extendedWWW), "http://");
    EXPECT_EQ(LinkSyntax::destinationPrefix(AutolinkForm::extendedURL), "");
    EXPECT_EQ(LinkSyntax::destinationPrefix(AutolinkForm::extendedEmail), "mailto:");
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// Candidates tried left to right as the inline engine tries them (a match is
// consumed, the scan goes on after it): with one memo for the whole segment
// the answers equal those of fresh searches, and a line of refused
// candidates is read a bounded number of times per byte.
TEST(AutolinkSyntax, SegmentMemoKeepsAnswersAndStaysLinear) {
    // Few distinct bytes, chosen from those that decide a match, make near-misses and nested
    // candidates frequent in short texts.
    const std::string alphabet = "w._a@ -(b";
    // A fixed seed makes a failing round repeatable.
    uint64_t seed = 12345;
    auto next = [&] {
        // The generator relies on unsigned arithmetic wrapping modulo 2^64. Its low bits repeat
        // after short periods, so the shift keeps the upper 31.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = 1 + next() % 40;
        for (std::size_t index = 0; index < length; ++index) {
            text.push_back(next() % 4 == 0 ? 'w' : alphabet[next() % alphabet.size()]);
        }
        SCOPED_TRACE(text);
        const bool emailPossible = text.find('@') != std::string::npos;
        const markup_testing::StringReader reader{text};
        // A memo belongs to one text and one left-to-right pass, so each round starts with an
        // empty one.
        LinkSyntax::ExtendedAutolinkMemo memo;
        for (uint64_t at = 0; at < text.size();) {
            const std::optional<uint8_t> previous =
                at == 0 ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(text[at - 1]));
            const auto fresh = LinkSyntax::matchExtendedAutolink(at, text.size(), previous, emailPossible, reader);
            const auto remembered =
                LinkSyntax::matchExtendedAutolink(at, text.size(), previous, emailPossible, reader, memo);
            // Stops at the first difference, because the next position is taken from this answer.
            ASSERT_EQ(fresh, remembered) << "at " << at;
            // The end is an offset into the whole text, so a match is skipped entirely; a refusal
            // moves on by one byte.
            at = fresh ? fresh->end : at + 1;
        }
    }

    struct Pathology {
        const char* label;
        std::string unit;
        std::string tail;
    };
    const Pathology pathologies[] = {
        {"www candidates inside one refused domain", "www.a_", ""},
        {"e-mail local parts without a domain", "_a", "@"},
    };
    for (const Pathology& pathology : pathologies) {
        SCOPED_TRACE(pathology.label);
        std::string text;
        while (text.size() < 65536) {
            text += pathology.unit;
        }
        text += pathology.tail;
        uint64_t reads = 0;
        const markup_testing::CountingReader reader{text, &reads};
        LinkSyntax::ExtendedAutolinkMemo memo;
        for (uint64_t at = 1; at < text.size(); ++at) {
            // '_' may precede a link, so these positions are real candidates. The second text has
            // 32768 of them, and reading from each to the end would take about a billion reads.
            if (text[at - 1] == '_') {
                ASSERT_EQ(LinkSyntax::matchExtendedAutolink(at, text.size(), '_', true, reader, memo), std::nullopt);
            }
        }
        // Counting reads instead of time keeps the check independent of the machine. For the
        // second text, 65537 bytes long, the limit is 1048592 reads, far below what rescanning
        // would need.
        EXPECT_LT(reads, 16 * text.size());
    }
}

} // namespace
} // namespace velto
