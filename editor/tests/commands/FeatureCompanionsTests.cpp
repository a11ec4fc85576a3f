/*
 * Checks the table that pairs registered Markdown features with their editing and presentation
 * companions, then two behaviours of the character reference and heading code. The first two tests
 * walk allFeatureCompanions() and compare names, toggle markers, line prefixes and concealed roles
 * with literal expectations. The last two parse a short text and pass byte ranges counted by hand
 * along with its spans. Ranges start at byte 0 and exclude their upper end, so a changed test text
 * needs its ranges counted again.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/commands/features/CalloutPresentation.hpp"
#include "editor/commands/features/CharacterReferenceEditing.hpp"
#include "editor/commands/features/CharacterReferencePresentation.hpp"
#include "editor/commands/features/FeatureCompanions.hpp"
#include "editor/commands/features/FencedCodeBlockPresentation.hpp"
#include "editor/commands/features/HeadingPresentation.hpp"
#include "editor/commands/features/HtmlBlockPresentation.hpp"
#include "editor/commands/features/LinkPresentation.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/commands/features/TablePresentation.hpp"
#include "editor/tests/commands/CommandTestSupport.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"

namespace velto {
namespace {

using R = MarkdownTokenRole;

TEST(FeatureCompanionsTests, OnePairPerRegisteredFeature) {
    std::vector<std::string> registered;
    for (const MarkdownFeature& feature : FeatureRegistry::registeredFeatures()) registered.push_back(feature.name);
    std::vector<std::string> named;
    for (const FeatureCompanions& companion : allFeatureCompanions()) named.emplace_back(companion.featureName);
    // Sorting makes the comparison ignore order but not repeats: a feature without a companion, a
    // companion without a feature, or a name listed twice on one side fails.
    std::sort(registered.begin(), registered.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, registered);
}

TEST(FeatureCompanionsTests, MarkersPrefixesAndHiddenRoles) {
    for (const FeatureCompanions& companion : allFeatureCompanions()) {
        const std::string name(companion.featureName);
        SCOPED_TRACE(name);
        EXPECT_EQ(companion.editing.inlineToggleMarker,
                  name == "Emphasis" ? std::optional<std::string>("**") : std::nullopt);
        // Stays empty unless one of the two names matches, so a line prefix that turns up on
        // another feature fails as well.
        std::optional<std::string> prefix;
        if (name == "BlockQuote") prefix = "> ";
        if (name == "List") prefix = "- ";
        EXPECT_EQ(companion.editing.linePrefix, prefix);
    }
    auto roles = [](const PresentationProvider& provider) { return provider.concealedRoles; };
    for (const char* bare : {"Paragraph", "ThematicBreak", "IndentedCodeBlock", "LineBreak", "Emoji", "Mermaid",
                             "SyntaxHighlight"}) {
        for (const FeatureCompanions& companion : allFeatureCompanions()) {
            if (companion.featureName == bare) {
                EXPECT_TRUE(roles(companion.presentation).empty()) << bare;
            }
        }
    }
    // Vector equality depends on order, so these expectations fix the sequence of the roles as
    // well as which ones are concealed.
    EXPECT_EQ(roles(FencedCodeBlockPresentation()), (std::vector<R>{R::codeFenceMarker, R::codeInfoString}));
    EXPECT_EQ(roles(CalloutPresentation()), (std::vector<R>{R::calloutMarker, R::blockQuoteMarker}));
    EXPECT_EQ(roles(LinkPresentation()),
              (std::vector<R>{R::linkMarker, R::linkDestination, R::linkTitle, R::referenceLabel}));
    EXPECT_EQ(roles(HtmlBlockPresentation()),
              (std::vector<R>{R::htmlTagMarker, R::htmlRegionOpen, R::htmlCenteredRegionOpen, R::htmlRegionClose,
                              R::htmlCenteredTag, R::htmlImageWidth, R::htmlImageHeight}));
    EXPECT_EQ(roles(CharacterReferencePresentation()), (std::vector<R>{R::escapeMarker}));
    EXPECT_EQ(roles(ListPresentation()), (std::vector<R>{R::listMarker, R::listContinuation, R::taskMarker}));
    EXPECT_EQ(roles(TablePresentation()), (std::vector<R>{R::tablePipe, R::tableDelimiter}));
    // E2 80 94 is an em dash in UTF-8. The last hex escape ends because n is no hex digit; a word
    // starting with a to f would be read as part of it.
    EXPECT_EQ(HtmlBlockPresentation::label, "HTML\xE2\x80\x94not rendered");
}

TEST(FeatureCompanionsTests, EscapedCharacterDeletionTakesTheBackslash) {
    BufferMarkdownSource source(testing::bytes("a \\*b"));
    const auto spans = testing::parsedSpans(source);
    // The star is byte 3 and its backslash byte 2, so {3, 4} widens to {2, 4}; a backslash left
    // alone before b would become literal text. The other calls return their range unchanged: b is
    // not escaped, {3, 3} is empty, and without spans nothing marks the star as escaped.
    EXPECT_EQ(CharacterReferenceEditing::caretDeletionRange({3, 4}, spans), (ByteRange{2, 4}));
    EXPECT_EQ(CharacterReferenceEditing::caretDeletionRange({4, 5}, spans), (ByteRange{4, 5}));
    EXPECT_EQ(CharacterReferenceEditing::caretDeletionRange({3, 3}, spans), (ByteRange{3, 3}));
    EXPECT_EQ(CharacterReferenceEditing::caretDeletionRange({3, 4}, {}), (ByteRange{3, 4}));
}

TEST(FeatureCompanionsTests, SetextMarkerBeingTyped) {
    // The ATX heading takes bytes 0 to 6 with its line feed, Title takes 7 to 12 and the underline
    // 13 to 16.
    BufferMarkdownSource source(testing::bytes("# Atx\n\nTitle\n==="));
    const auto spans = testing::parsedSpans(source);
    // With construct true this finds a span that has no role, with false one that has a role; the
    // range alone does not say which is meant.
    auto indexOf = [&](ByteRange range, bool construct) {
        for (std::size_t index = 0; index < spans.size(); ++index) {
            if (spans[index].range == range && spans[index].role.has_value() != construct) return index;
        }
        // Records the miss without ending the test, so the lambda still has to return an index.
        ADD_FAILURE() << "no span " << range.lowerBound << ".." << range.upperBound;
        return std::size_t{0};
    };
    const std::size_t setext = indexOf({7, 16}, true);
    const std::size_t atx = indexOf({0, 6}, true);
    const std::size_t marker = indexOf({13, 16}, false);
    const std::size_t text = indexOf({7, 12}, true);
    const auto& heading = spans[setext];
    // Typing only the last equals sign, {15, 16}, reports the whole underline {13, 16}.
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(heading, spans, setext, ByteRange{15, 16}),
              (ByteRange{13, 16}));
    // No marker is reported without a typed range, for an empty one, for one inside the title, for
    // an ATX heading, or when the span passed is the marker or the text instead of the heading.
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(heading, spans, setext, std::nullopt), std::nullopt);
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(heading, spans, setext, ByteRange{15, 15}), std::nullopt);
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(heading, spans, setext, ByteRange{8, 9}), std::nullopt);
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(spans[atx], spans, atx, ByteRange{0, 1}), std::nullopt);
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(spans[marker], spans, marker, ByteRange{15, 16}),
              std::nullopt);
    EXPECT_EQ(HeadingPresentation::inputtingSetextMarker(spans[text], spans, text, ByteRange{15, 16}), std::nullopt);
}

} // namespace
} // namespace velto
