/*
 * Checks character references in three steps: finding where one ends, turning its bytes into text,
 * and the table of names behind both. Finding the end is a matter of form and looks at a bounded
 * stretch of bytes, while resolving receives the complete reference and also has to cope with
 * numbers that stand for no character. The last test pins the feature record through which the
 * construct is registered.
 */
#include <gtest/gtest.h>

#include "markdown/features/CharacterReferenceFeature.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"
#include "markdown/features/CharacterReferenceTable.hpp"
#include "markdown/tests/features/MarkupTestSupport.hpp"

namespace velto {
namespace {

using markup_testing::StringReader;

TEST(CharacterReferenceSyntax, MatchEnd) {
    struct Case {
        const char* label;
        std::string text;
        // The end lies just after the ';'. Form decides for numbers: up to seven decimal or six
        // hexadecimal digits match, even when the value is too large, as in "&#x110000;". Names
        // must be in the table with the same letter case, so "&AMP;" matches and "&Amp;" does not.
        std::optional<uint64_t> end; // from offset 0, bound = text size
    };
    const Case cases[] = {
        {"plain ampersand", "AT&T", std::nullopt},
        {"empty name", "&;", std::nullopt},
        {"named", "&amp;", 5},
        {"named upper-case entry", "&AMP;", 5},
        {"no semicolon", "&amp", std::nullopt},
        {"one-byte name", "&a;", std::nullopt},
        {"case differs from every key", "&Amp;", std::nullopt},
        {"unknown name", "&nope;", std::nullopt},
        {"longest name", "&CounterClockwiseContourIntegral;", 33},
        {"name of 33 bytes", "&" + std::string(33, 'a') + ";", std::nullopt},
        {"text after", "&lt;b", 4},
        {"decimal zero", "&#0;", 4},
        {"seven decimal digits", "&#1234567;", 10},
        {"eight decimal digits", "&#12345678;", std::nullopt},
        {"hex top scalar", "&#x10FFFF;", 10},
        {"hex beyond", "&#x110000;", 10},
        {"seven hex digits", "&#x1234567;", std::nullopt},
        {"upper X", "&#X41;", 6},
        {"hex without digits", "&#x;", std::nullopt},
        {"decimal without digits", "&#;", std::nullopt},
        {"hex letter in decimal", "&#1a;", std::nullopt},
        {"bare ampersand hash", "&#", std::nullopt},
        {"digits reach the bound", "&#12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CharacterReferenceSyntax::matchEnd(0, c.text.size(), StringReader{c.text}), c.end);
    }
}

TEST(CharacterReferenceSyntax, MatchEndNeverReadsPastTheBound) {
    // The ';' lies beyond the segment (on the next line): no match, and the
    // reader fails the test if it is asked for it.
    const std::string text = "&amp;";
    // Cutting the text at four bytes makes the reader hold exactly what the bound allows.
    EXPECT_EQ(CharacterReferenceSyntax::matchEnd(0, 4, StringReader{text.substr(0, 4)}), std::nullopt);
    EXPECT_EQ(CharacterReferenceSyntax::matchEnd(0, 1, StringReader{"&"}), std::nullopt);
}

TEST(CharacterReferenceSyntax, Resolve) {
    struct Case {
        const char* label;
        std::string bytes;
        // Zero, surrogates and values above U+10FFFF become U+FFFD, whereas malformed or unknown
        // references give no value. Forty nines far exceed 64 bits, so the number must not wrap
        // round into a valid character while it is summed up.
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"amp", "&amp;", "&"},
        {"AMP", "&AMP;", "&"},
        {"nbsp", "&nbsp;", "\u00A0"},
        {"two scalars", "&ngE;", "\u2267\u0338"},
        {"two letters", "&fjlig;", "fj"},
        {"ThickSpace", "&ThickSpace;", "\u205F\u200A"},
        {"zero", "&#0;", "\uFFFD"},
        {"seven digits beyond the range", "&#1234567;", "\uFFFD"},
        {"beyond what matching accepts", "&#99999999;", "\uFFFD"},
        {"top scalar", "&#x10FFFF;", "\U0010FFFF"},
        {"just beyond", "&#x110000;", "\uFFFD"},
        {"surrogate", "&#xD800;", "\uFFFD"},
        {"upper X", "&#X41;", "A"},
        {"decimal", "&#233;", "\u00E9"},
        {"bad hex digits", "&#xzz;", std::nullopt},
        {"hash alone", "&#;", std::nullopt},
        {"x alone", "&#x;", std::nullopt},
        {"unknown", "&nope;", std::nullopt},
        {"too short", "&;", std::nullopt},
        {"no ampersand", "amp;", std::nullopt},
        {"no semicolon", "&amp", std::nullopt},
        {"very long number", "&#" + std::string(40, '9') + ";", "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CharacterReferenceSyntax::resolve(c.bytes), c.text);
    }
}

TEST(CharacterReferenceTable, HoldsTheNamedReferences) {
    const auto& entries = CharacterReferenceTable::entries();
    // The exact count makes a lost or an added entry visible.
    EXPECT_EQ(entries.size(), 2125u);
    EXPECT_EQ(&entries, &CharacterReferenceTable::entries()) << "built once";
    std::size_t longest = 0;
    for (const auto& [name, text] : entries) {
        // The longest name has 31 bytes; with '&' and ';' that makes the 33 expected for the
        // longest match above. A longer name in the table would show up here.
        longest = std::max(longest, name.size());
        EXPECT_EQ(CharacterReferenceTable::find(name), std::optional<std::string_view>(text)) << name;
        // Names consist of ASCII letters and digits only, so none can contain the '&' or ';'
        // around it.
        for (char c : name) {
            EXPECT_TRUE(CharacterReferenceSyntax::isAsciiAlphanumeric(static_cast<uint8_t>(c))) << name;
        }
    }
    EXPECT_EQ(longest, 31u);
    EXPECT_EQ(entries.at("CounterClockwiseContourIntegral"), "\u2233");
    // Lookup takes the bare name, without the semicolon.
    EXPECT_EQ(CharacterReferenceTable::find("amp;"), std::nullopt);
    EXPECT_EQ(CharacterReferenceTable::find(""), std::nullopt);
}

TEST(CharacterReferenceFeature, Record) {
    const MarkdownFeature& feature = CharacterReferenceFeature::feature();
    EXPECT_EQ(feature.name, "CharacterReference");
    EXPECT_EQ(feature.kinds, KindCategorySet{MarkdownKindCategory::text});
    EXPECT_FALSE(feature.blockHooks);
    // A fatal check, because the lines below dereference the hooks.
    ASSERT_TRUE(feature.inlineHooks);
    // The backslash is listed beside '&' because this feature provides the escapes as well as the
    // references.
    EXPECT_EQ(feature.inlineHooks->delimiters, (std::vector<uint8_t>{'\\', '&'}));
    EXPECT_TRUE(feature.inlineHooks->providesEscapes);
    EXPECT_FALSE(feature.inlineHooks->providesBreaks || feature.inlineHooks->providesEmoji);
    // Repeated calls must hand out the same record, not a new copy.
    EXPECT_EQ(&feature, &CharacterReferenceFeature::feature());
}

} // namespace
} // namespace velto
