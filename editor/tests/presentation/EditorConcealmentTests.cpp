/*
 * Checks which bytes of Markdown markup the editor hides. Feature bindings name the token roles to
 * conceal, and these are gathered into a table keyed by kind category, whose mask form must give
 * the same answers. The concealment step then walks parsed spans and returns the ranges whose
 * category and role are listed, apart from markup under the range being typed. Tests with
 * references pass that list on to an inline run table, which takes back out the ranges that must
 * stay readable. Offsets in the expectations are bytes of the literal text, half open.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorFeatureBindings.hpp"
#include "editor/presentation/EditorInlineRunTable.hpp"
#include "editor/tests/editing/EditingTestSupport.hpp"
#include "editor/tests/editing/TypingTestSupport.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using C = MarkdownKindCategory;
using R = MarkdownTokenRole;
using Roles = std::unordered_set<R>;

// Built on first use and then shared by the tests as a const reference, so a test that needs a
// different table must copy it first.
const EditorConcealmentRoleTable& registeredRoles() {
    static const EditorConcealmentRoleTable table =
        EditorFeatureBindings::concealedRoles(FeatureRegistry::registeredFeatures());
    return table;
}

// Lookup is by the exact name: a different case, a trailing space or an empty name finds no
// binding. The closing loop makes a feature registered without both an editing and a presentation
// binding fail here, with its name printed.
TEST(EditorConcealmentTests, BindingsMatchNamesExactly) {
    EXPECT_EQ(EditorFeatureBindings::editing("Emphasis")->inlineToggleMarker, "**");
    EXPECT_EQ(EditorFeatureBindings::editing("BlockQuote")->linePrefix, "> ");
    EXPECT_EQ(EditorFeatureBindings::presentation("Heading")->concealedRoles, (std::vector<R>{R::headingMarker}));
    EXPECT_TRUE(EditorFeatureBindings::presentation("Mermaid")->concealedRoles.empty());
    EXPECT_EQ(EditorFeatureBindings::editing("emphasis"), std::nullopt);
    EXPECT_EQ(EditorFeatureBindings::presentation("Heading "), std::nullopt);
    EXPECT_EQ(EditorFeatureBindings::presentation(""), std::nullopt);
    for (const MarkdownFeature& feature : FeatureRegistry::registeredFeatures()) {
        EXPECT_TRUE(EditorFeatureBindings::editing(feature.name).has_value()) << feature.name;
        EXPECT_TRUE(EditorFeatureBindings::presentation(feature.name).has_value()) << feature.name;
    }
}

TEST(EditorConcealmentTests, RoleTableOfTheRegisteredFeatures) {
    const auto& table = registeredRoles();
    // The count pins the number of categories that hide something, so giving a further category
    // its first concealed role means raising it.
    EXPECT_EQ(table.size(), 30u);
    EXPECT_EQ(table.at(C::heading), (Roles{R::headingMarker}));
    EXPECT_EQ(table.at(C::callout), (Roles{R::calloutMarker, R::blockQuoteMarker}));
    EXPECT_EQ(table.at(C::listItem), (Roles{R::listMarker, R::listContinuation, R::taskMarker}));
    EXPECT_EQ(table.at(C::tableCell), (Roles{R::tablePipe, R::tableDelimiter}));
    EXPECT_EQ(table.at(C::strikethrough), (Roles{R::emphasisDelimiter}));
    EXPECT_EQ(table.at(C::underline), (Roles{R::safeTagMarker}));
    EXPECT_EQ(table.at(C::linkDefinition),
              (Roles{R::linkMarker, R::linkDestination, R::linkTitle, R::referenceLabel}));
    EXPECT_EQ(table.at(C::text), (Roles{R::escapeMarker}));
    EXPECT_EQ(table.at(C::mathBlock), (Roles{R::mathDelimiter}));
    EXPECT_EQ(table.at(C::htmlBlock).size(), 7u);
    // These categories have no row at all, which is not the same as a row with an empty set: at()
    // would throw for them.
    for (C bare : {C::paragraph, C::thematicBreak, C::indentedCodeBlock, C::lineBreak}) {
        EXPECT_FALSE(table.contains(bare)) << rawValue(bare);
    }

    // Features sharing a category add up; unknown names add nothing.
    std::vector<MarkdownFeature> features(3);
    // Both of the first two features claim the text category, so its row must be the union of
    // their roles. The unknown name has no binding, so paragraph gets no row and the size stays 1.
    features[0].name = "Emphasis";
    features[0].kinds = {C::text};
    features[1].name = "CharacterReference";
    features[1].kinds = {C::text};
    features[2].name = "Unknown";
    features[2].kinds = {C::paragraph};
    const auto shared = EditorFeatureBindings::concealedRoles(features);
    EXPECT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.at(C::text), (Roles{R::emphasisDelimiter, R::escapeMarker}));
}

// Text together with its parsed spans. The spans are parsed from the source member, and members
// are initialised in declaration order, so source has to stay declared above spans.
struct Band {
    BufferMarkdownSource source;
    std::vector<SyntaxSpan> spans;
    explicit Band(std::string_view text) : source(testing::bytes(text)), spans(testing::parsedSpans(source)) {}
};

TEST(EditorConcealmentTests, RoleMasksAnswerAsTheTableDoes) {
    // A copy, so that the role inserted below does not leak into the shared table other tests
    // read.
    EditorConcealmentRoleTable table = registeredRoles();
    // The highest role and the last category sit at the edges of a mask.
    table[allMarkdownKindCategories.back()].insert(R::listContinuation);
    const EditorConcealment::RoleMasks masks = EditorConcealment::roleMasks(table);
    // Compares the two forms for each pair of category and role, so a bit that spills into a
    // neighbouring role or category shows up. Role raw values are taken to run from 1 to the
    // maximum without gaps, since each fromRaw result is dereferenced.
    for (const C category : allMarkdownKindCategories) {
        for (uint16_t raw = 1; raw <= markdownTokenRoleMaximumRaw; ++raw) {
            const R role = *RawValues<R>::fromRaw(raw);
            const auto roles = table.find(category);
            // A category without a row counts as hiding nothing, and the masks must say the same.
            const bool listed = roles != table.end() && roles->second.contains(role);
            EXPECT_EQ(EditorConcealment::hides(masks, category, role), listed)
                << "category " << rawValue(category) << ", role " << raw;
        }
    }
}

TEST(EditorConcealmentTests, HiddenMarkupAndTheRangeBeingTyped) {
    struct Case {
        const char* label;
        const char* text;
        std::optional<ByteRange> inputting;
        std::vector<ByteRange> concealed;
    };
    // Markup is spared when the typed range overlaps it, and sharing an end is no overlap. In
    // "**bold**" the markers are {0, 2} and {6, 8}: typing {2, 6} meets both only at their ends,
    // so both stay hidden. A caret at 8 likewise only touches the closing marker, while a caret at
    // 7 lies strictly inside it and spares that one alone. In the table case {8, 9} is the dash of
    // the delimiter row, hidden along with the pipes.
    const std::vector<Case> cases{
        {"bold markers", "**bold**", std::nullopt, {{0, 2}, {6, 8}}},
        {"typing over the construct spares both", "**bold**", ByteRange{0, 8}, {}},
        {"typing inside the word touches neither", "**bold**", ByteRange{2, 6}, {{0, 2}, {6, 8}}},
        {"caret right after the closing marker", "**bold**", ByteRange{8, 8}, {{0, 2}, {6, 8}}},
        {"caret inside the closing marker", "**bold**", ByteRange{7, 7}, {{0, 2}}},
        {"plain paragraph", "just text", std::nullopt, {}},
        {"table pipes", "| a |\n| - |\n| b |", std::nullopt, {{0, 1}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {16, 17}}},
        {"escape marker", "a \\* b", std::nullopt, {{2, 3}}},
        {"heading marker", "## T", std::nullopt, {{0, 2}}},
        {"an empty task item: its box stands for the task marker", "- [ ] \n", std::nullopt, {{0, 1}, {2, 5}}},
        {"a checked task item", "- [x] done", std::nullopt, {{0, 1}, {2, 5}}},
        {"typing over the task marker spares it", "- [ ] ", ByteRange{2, 5}, {{0, 1}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Band band(test.text);
        const auto result = EditorConcealment::concealedRanges(band.spans, test.inputting, registeredRoles());
        EXPECT_EQ(result.concealed, test.concealed);
        EXPECT_FALSE(result.truncated);
    }
    // With an empty role table the same markers stay visible: hiding comes from the table, not
    // from a span having a role.
    Band band("**bold**");
    EXPECT_TRUE(EditorConcealment::concealedRanges(band.spans, std::nullopt, {}).concealed.empty());
}

TEST(EditorConcealmentTests, RolesHideOnlyUnderTheirOwnCategory) {
    // The first and last category and role raw values, and a role named for
    // one category met under another.
    const EditorConcealmentRoleTable table{
        {C::document, {R::headingMarker}},
        {C::htmlBlock, {R::listContinuation}},
        {C::emphasis, {R::emphasisDelimiter}},
    };
    // One-byte spans make each verdict readable from its offset. Strong carries the delimiter role
    // that is listed for emphasis, yet has no row of its own, so {5, 6} stays visible. The last
    // span has no role: it is content, and content is not hidden even under a listed category.
    const std::vector<SyntaxSpan> spans{
        {{0, 1}, MarkdownKind::document, R::headingMarker, 0},
        {{1, 2}, MarkdownKind::document, R::listContinuation, 0},
        {{2, 3}, MarkdownKind::htmlBlock, R::listContinuation, 0},
        {{3, 4}, MarkdownKind::htmlBlock, R::headingMarker, 0},
        {{4, 5}, MarkdownKind::emphasis, R::emphasisDelimiter, 1},
        {{5, 6}, MarkdownKind::strong, R::emphasisDelimiter, 1},
        {{6, 9}, MarkdownKind::emphasis, std::nullopt, 1},
    };
    EXPECT_EQ(EditorConcealment::concealedRanges(spans, std::nullopt, table).concealed,
              (std::vector<ByteRange>{{0, 1}, {2, 3}, {4, 5}}));
}

// In a shortcut reference the label is also the text to read. Concealment goes by role alone and
// lists {1, 4} as hidden; the run table, which knows how the link resolved, removes it again while
// the bracket at {0, 1} stays hidden.
TEST(EditorConcealmentTests, ReferenceLabelsThatAreTheTextStayVisible) {
    Band band("[foo]\n\n[foo]: /u");
    const auto hidden = EditorConcealment::concealedRanges(band.spans, std::nullopt, registeredRoles()).concealed;
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), ByteRange{1, 4}), hidden.end());
    const EditorInlineRunTable table(band.spans, &band.source, nullptr, nullptr);
    const auto shown = table.preservingLiteralFallbacks(hidden);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), ByteRange{1, 4}), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), ByteRange{0, 1}), shown.end());
}

// An unresolved reference shows its markup, but the quote markers and list
// indentation of the lines it runs over stay hidden: they are no part of it.
TEST(EditorConcealmentTests, UnresolvedReferencesOverContainerLinesHideTheLinePrefixes) {
    // In the second case the quote marker {8, 10} and the list indentation {10, 12} of the second
    // line lie inside the reference {4, 16} and are hidden all the same. Ranges that touch are
    // kept apart in this list; joining them is left to merged().
    const struct {
        const char* text;
        std::vector<ByteRange> hidden;
    } cases[] = {
        {"> [zz\n> b][]\n", {{0, 2}, {6, 8}}},
        {"> - [zz\n>   b][]\n", {{0, 2}, {2, 3}, {8, 10}, {10, 12}}},
        {"> [x][missing]\n", {{0, 2}}},
    };
    for (const auto& c : cases) {
        Band band(c.text);
        const auto hidden = EditorConcealment::concealedRanges(band.spans, std::nullopt, registeredRoles()).concealed;
        const EditorInlineRunTable table(band.spans, &band.source, nullptr, nullptr);
        EXPECT_EQ(table.preservingLiteralFallbacks(hidden), c.hidden) << c.text;
    }
}

TEST(EditorConcealmentTests, CapOnHiddenRanges) {
    auto markers = [](std::size_t count) {
        std::vector<SyntaxSpan> spans;
        for (uint64_t index = 0; index < count; ++index) {
            // Markers sit on even offsets with a free byte between them, so no two touch and the
            // number of ranges equals the number of spans.
            spans.push_back({{2 * index, 2 * index + 1}, MarkdownKind::emphasis, R::emphasisDelimiter, 1});
        }
        return spans;
    };
    const auto full = EditorConcealment::concealedRanges(markers(EditorConcealment::maximumConcealedRanges),
                                                         std::nullopt, registeredRoles());
    EXPECT_EQ(full.concealed.size(), EditorConcealment::maximumConcealedRanges);
    EXPECT_FALSE(full.truncated);
    const auto over = EditorConcealment::concealedRanges(markers(EditorConcealment::maximumConcealedRanges + 5),
                                                         std::nullopt, registeredRoles());
    EXPECT_EQ(over.concealed.size(), EditorConcealment::maximumConcealedRanges);
    EXPECT_TRUE(over.truncated);
    // The first ranges in order are kept and the tail is dropped. Counting from 0, the last one
    // kept has index 16383, which also pins the cap at 16384.
    EXPECT_EQ(over.concealed.back(), (ByteRange{2 * 16383, 2 * 16383 + 1}));
}

// Ranges that touch are joined, while a gap of one byte keeps them apart. Input may come in any
// order: in the last case {1, 3} extends {0, 2} to {0, 3}, and {6, 7} inside {5, 9} must not pull
// the end back to 7.
TEST(EditorConcealmentTests, Merging) {
    using Ranges = std::vector<ByteRange>;
    EXPECT_EQ(EditorConcealment::merged({}), Ranges{});
    EXPECT_EQ(EditorConcealment::merged({{0, 2}, {2, 4}}), (Ranges{{0, 4}}));
    EXPECT_EQ(EditorConcealment::merged({{0, 2}, {3, 4}}), (Ranges{{0, 2}, {3, 4}}));
    EXPECT_EQ(EditorConcealment::merged({{5, 9}, {0, 2}, {6, 7}, {1, 3}}), (Ranges{{0, 3}, {5, 9}}));
}

} // namespace
} // namespace velto
