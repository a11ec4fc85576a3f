/*
 * Pins the numbers behind the Markdown kinds, their categories, the token roles and the callout
 * kinds. One table lists each kind with its category raw value and payload word, and two tests
 * walk it: one compares row by row, the other checks that no category is used twice. The remaining
 * tests cover equality and hashing of kinds with payloads, the accessors for those payloads, and
 * the conversion from raw numbers back to enum values, including numbers just outside the defined
 * ranges.
 */
#include <cstdint>
#include <optional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "markdown/syntax/CalloutKind.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"
#include "markdown/syntax/MarkdownTokenRole.hpp"

namespace velto {
namespace {

// The position of a row in kindRows is a further expected value: it must equal the number of the
// kind's case. Rows therefore can't be sorted or grouped freely.
struct KindRow {
    const char* label;
    MarkdownKind kind;
    uint16_t categoryRaw;
    uint64_t auxiliaryWord;
};

// Every case in declaration order, with the category raw value it maps to.
const KindRow kindRows[] = {
    {"document", MarkdownKind::document, 0, 0},
    {"paragraph", MarkdownKind::paragraph, 1, 0},
    {"heading", MarkdownKind::heading(4), 2, 4},
    {"blockQuote", MarkdownKind::blockQuote, 3, 0},
    {"callout", MarkdownKind::callout(CalloutKind::warning), 4, 3},
    {"orderedList", MarkdownKind::orderedList, 5, 0},
    {"unorderedList", MarkdownKind::unorderedList, 6, 0},
    {"listItem", MarkdownKind::listItem, 7, 0},
    {"table", MarkdownKind::table, 8, 0},
    {"tableHeader", MarkdownKind::tableHeader, 9, 0},
    {"tableRow", MarkdownKind::tableRow, 10, 0},
    {"tableCell", MarkdownKind::tableCell, 11, 0},
    {"fencedCodeBlock", MarkdownKind::fencedCodeBlock, 12, 0},
    {"indentedCodeBlock", MarkdownKind::indentedCodeBlock, 13, 0},
    {"emphasis", MarkdownKind::emphasis, 14, 0},
    {"strong", MarkdownKind::strong, 15, 0},
    {"strikethrough", MarkdownKind::strikethrough, 16, 0},
    {"inlineCode", MarkdownKind::inlineCode, 17, 0},
    {"link", MarkdownKind::link, 18, 0},
    {"image", MarkdownKind::image, 19, 0},
    {"linkDefinition is the 21st kind but category 23", MarkdownKind::linkDefinition, 23, 0},
    {"text", MarkdownKind::text, 20, 0},
    {"lineBreak comes right after text among categories", MarkdownKind::lineBreak(true), 21, 1},
    {"thematicBreak", MarkdownKind::thematicBreak, 22, 0},
    {"highlight", MarkdownKind::highlight, 24, 0},
    {"superscript", MarkdownKind::superscript, 25, 0},
    {"subscripted", MarkdownKind::subscripted, 26, 0},
    {"underline", MarkdownKind::underline, 27, 0},
    {"frontMatter", MarkdownKind::frontMatter, 28, 0},
    {"htmlComment", MarkdownKind::htmlComment, 29, 0},
    {"htmlBlock is the 31st kind but the last category", MarkdownKind::htmlBlock, 34, 0},
    {"footnoteReference", MarkdownKind::footnoteReference, 30, 0},
    {"footnoteDefinition", MarkdownKind::footnoteDefinition, 31, 0},
    {"mathInline", MarkdownKind::mathInline, 32, 0},
    {"mathBlock", MarkdownKind::mathBlock, 33, 0},
};

TEST(MarkdownKind, EveryCaseMapsToItsCategoryAndPayloadWord) {
    // Adding a case without a row here stops the build, so the loops below can't silently miss a
    // kind.
    static_assert(std::size(kindRows) == MarkdownKind::caseCount);
    for (std::size_t index = 0; index < std::size(kindRows); ++index) {
        const KindRow& row = kindRows[index];
        SCOPED_TRACE(row.label);
        // Case numbers and category numbers are separate sequences. linkDefinition sits at index
        // 20 but has category 23, which moves text, at index 21, to category 20.
        EXPECT_EQ(static_cast<std::size_t>(row.kind.kindCase()), index);
        EXPECT_EQ(rawValue(row.kind.category()), row.categoryRaw);
        EXPECT_EQ(row.kind.auxiliaryWord(), row.auxiliaryWord);
    }
}

TEST(MarkdownKind, CategoriesCoverEveryRawValueOnce) {
    std::unordered_set<uint16_t> seen;
    for (const KindRow& row : kindRows) {
        // insert reports false in second when the value was already there, so two kinds that share
        // a category fail with the label of the later row.
        EXPECT_TRUE(seen.insert(rawValue(row.kind.category())).second) << row.label;
    }
    // With duplicates ruled out above, an equal count shows that as many categories are reached as
    // are defined.
    EXPECT_EQ(seen.size(), markdownKindCategoryCount);
}

// A payload is part of a kind's identity but has no influence on its category, so heading(2) and
// heading(3) are different kinds in one category.
TEST(MarkdownKind, PayloadsTellKindsApartButNotCategories) {
    struct Row {
        const char* label;
        MarkdownKind first;
        MarkdownKind second;
        MarkdownKindCategory category;
    };
    const Row rows[] = {
        {"heading levels", MarkdownKind::heading(2), MarkdownKind::heading(3), MarkdownKindCategory::heading},
        {"hard and soft breaks", MarkdownKind::lineBreak(true), MarkdownKind::lineBreak(false),
         MarkdownKindCategory::lineBreak},
        {"callout kinds", MarkdownKind::callout(CalloutKind::note), MarkdownKind::callout(CalloutKind::caution),
         MarkdownKindCategory::callout},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_NE(row.first, row.second);
        // Hashes of unequal values may collide in general. For these pairs the test demands
        // different ones, so a hash that leaves out the payload fails.
        EXPECT_NE(std::hash<MarkdownKind>{}(row.first), std::hash<MarkdownKind>{}(row.second));
        EXPECT_EQ(row.first.category(), row.category);
        EXPECT_EQ(row.second.category(), row.category);
    }
    EXPECT_EQ(MarkdownKind::heading(2), MarkdownKind::heading(2));
    EXPECT_NE(MarkdownKind::heading(0), MarkdownKind::document) << "payload zero still differs by case";
    // A soft break carries the payload word 0, the same as document, so the two are told apart by
    // case alone.
    EXPECT_NE(MarkdownKind::lineBreak(false), MarkdownKind::document);
}

// The level and callout accessors answer with an empty optional for other kinds. isHardLineBreak
// returns a plain bool, so false covers both a soft break and a kind that is no break at all.
TEST(MarkdownKind, PayloadAccessorsAnswerOnlyForTheirCase) {
    EXPECT_EQ(MarkdownKind::heading(6).headingLevel(), 6);
    EXPECT_EQ(MarkdownKind::paragraph.headingLevel(), std::nullopt);
    EXPECT_EQ(MarkdownKind::callout(CalloutKind::tip).calloutKind(), CalloutKind::tip);
    EXPECT_EQ(MarkdownKind::heading(1).calloutKind(), std::nullopt);
    EXPECT_TRUE(MarkdownKind::lineBreak(true).isHardLineBreak());
    EXPECT_FALSE(MarkdownKind::lineBreak(false).isHardLineBreak());
    EXPECT_FALSE(MarkdownKind::heading(1).isHardLineBreak());
    // A default-constructed kind is a document and not an invalid value.
    EXPECT_EQ(MarkdownKind(), MarkdownKind::document);
}

TEST(MarkdownKind, CalloutWordIsTheKindsPosition) {
    for (CalloutKind kind : allCalloutKinds) {
        // Ties the payload word to the enum's raw value: warning has raw value 3, hence the 3 in
        // its row of kindRows. Renumbering the callout kinds would change these words too.
        EXPECT_EQ(MarkdownKind::callout(kind).auxiliaryWord(), rawValue(kind));
    }
}

// Roles run from 1 to 34 and categories from 0 to 34, so 0 is refused for a role and accepted for
// a category, while 35 is refused for both.
TEST(RawValues, ConvertOnlyDefinedValues) {
    EXPECT_EQ(fromRaw<MarkdownTokenRole>(0), std::nullopt) << "no role has raw value 0";
    EXPECT_EQ(fromRaw<MarkdownTokenRole>(1), MarkdownTokenRole::headingMarker);
    EXPECT_EQ(fromRaw<MarkdownTokenRole>(34), MarkdownTokenRole::listContinuation);
    EXPECT_EQ(fromRaw<MarkdownTokenRole>(35), std::nullopt);
    // The largest number the raw type can hold, far from the boundary value tested above.
    EXPECT_EQ(fromRaw<MarkdownTokenRole>(UINT16_MAX), std::nullopt);

    EXPECT_EQ(fromRaw<MarkdownKindCategory>(0), MarkdownKindCategory::document);
    EXPECT_EQ(fromRaw<MarkdownKindCategory>(23), MarkdownKindCategory::linkDefinition);
    EXPECT_EQ(fromRaw<MarkdownKindCategory>(34), MarkdownKindCategory::htmlBlock);
    EXPECT_EQ(fromRaw<MarkdownKindCategory>(35), std::nullopt);

    EXPECT_EQ(fromRaw<CalloutKind>(4), CalloutKind::caution);
    EXPECT_EQ(fromRaw<CalloutKind>(5), std::nullopt);
}

TEST(RawValues, EveryRoleAndCategoryRoundTrips) {
    // Starts at 1 because no role has raw value 0. The upper bound is written out, so it has to
    // grow along with the roles.
    for (uint16_t raw = 1; raw <= 34; ++raw) {
        auto role = fromRaw<MarkdownTokenRole>(raw);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(role.has_value()) << raw;
        EXPECT_EQ(rawValue(*role), raw);
    }
    for (std::size_t index = 0; index < allMarkdownKindCategories.size(); ++index) {
        // The list must be in raw value order without gaps, so that a raw value can also serve as
        // an index into it.
        EXPECT_EQ(rawValue(allMarkdownKindCategories[index]), index);
    }
    EXPECT_EQ(allCalloutKinds.front(), CalloutKind::note);
    EXPECT_EQ(allCalloutKinds.back(), CalloutKind::caution);
}

} // namespace
} // namespace velto
