/*
 * Tests which theme snapshots the validator accepts, from single numbers and identifiers up to
 * whole snapshots. Number rules are chosen from the text of a field path, and the first tests
 * probe that choice and its limits directly. The snapshot tests start from a customer theme that
 * passes, change one thing and check the verdict, so a refusal can be traced to that change. The
 * last test goes through JSON, encoding, editing and decoding a snapshot before validating it, to
 * show that decoding and range checks are separate steps.
 */
#include "editor/theme/VeltoThemeProjectionValidation.hpp"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeCoding.hpp"

namespace velto {
namespace {

namespace Validation = VeltoThemeProjectionValidation;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Builds the accepted baseline that the cases alter, returned by value so that one case cannot
// affect the next. Its definition must carry six heading tints, because several cases use
// headingTints without checking that it is present, and the five and seven counts are reached by
// removing or adding one.
VeltoThemeSnapshot customerSnapshot() {
    return {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 1, "Harbour Night", VeltoThemeName::githubDark,
            VeltoThemeCatalog::definition(VeltoThemeName::githubDark)};
}

// Repeats the whole part, so count is in characters when part is one multi-byte character: 27
// copies of a three-byte sign make 81 bytes. A count of zero or less gives an empty string.
std::string repeated(std::string_view part, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += part;
    }
    return text;
}

TEST(VeltoThemeProjectionValidation, NumberRangesByPath) {
    struct Case {
        const char* path;
        double value;
        // Selects the integer rule, which wants a whole number from 0 to 64 whatever the path
        // says. The same path and value can therefore get two verdicts: 100 for pageSideMargin
        // passes as a double and fails as an integer.
        bool isInteger;
        bool accepted;
    };
    // Several paths match more than one rule, and the rows fix which one wins. headingRuleOffset
    // contains both heading and offset; -100 passes because the offset range applies, while
    // heading sizes refuse even 0.5. Likewise 3.5 would pass as a size but is too large for a
    // factor. Values sit on a limit or just past it, such as 200 and 201 for a heading size, so
    // that a shifted bound or a strict comparison in place of an inclusive one shows up.
    const Case cases[] = {
        {"headingTints[2].alpha", 1, false, true},
        {"headingTints[2].alpha", 1.01, false, false},
        {"background.red", -0.0, false, true},
        {"Background.RED", 1.5, false, false},  // matched in lower case
        {"rhythm.headingRuleOffset", -100, false, true}, // offset before heading
        {"rhythm.headingRuleOffset", -100.5, false, false},
        {"typography.canvasHeadingSizes[0]", 200, false, true},
        {"typography.canvasHeadingSizes[0]", 0.5, false, false},
        {"typography.canvasHeadingSizes[0]", 201, false, false},
        {"rhythm.codeInsetSpaces", 64, true, true},
        {"rhythm.codeInsetSpaces", 65, true, false},
        {"rhythm.codeInsetSpaces", -1, true, false},
        {"rhythm.codeInsetSpaces", 2.5, true, false},
        {"rhythm.codeInsetSpaces", 65, false, true},  // not an integer: the general rule
        {"rhythm.pageSideMargin", 100, false, true},
        {"rhythm.pageSideMargin", 100, true, false},  // integers stop at 64
        {"rhythm.pageSideMargin", 2000.5, false, false},
        {"rhythm.tableHeaderBandAlpha", 1.2, false, false},
        {"rhythm.bodyLineHeightFactor", 0.49, false, false},
        {"rhythm.sizeFactor", 3.5, false, false},  // factor before size
        {"rhythm.smallScriptScale", 0.2, false, false},
        {"rhythm.superscriptRaise", 1, false, true},
        {"rhythm.subscriptDrop", 1.1, false, false},
        {"rhythm.caretBlinkOnDuration", 2.01, false, false},
        {"rhythm.maximumColumnWidth", 319.9, false, false},
        {"rhythm.maximumColumnWidth", 2000, false, true},
        {"rhythm.previewMinimumBodyPoints", 0.5, false, false},
        {"rhythm.quotePaddingEm", 4, false, true},
        {"rhythm.quotePaddingEm", 4.1, false, false},
        {"rhythm.quotePaddingEM", 4.1, false, true},  // "Em" is matched case-sensitively
        {"rhythm.fooEm.", 4.1, false, false},         // empty parts are dropped
        {"rhythm.pageTopMargin", nan, false, false},
        {"rhythm.pageTopMargin", infinity, false, false},
    };
    for (const auto& c : cases) {
        // Rows that differ just in isInteger get the same label here; the expected value in the
        // failure message tells them apart.
        SCOPED_TRACE(std::string(c.path) + " = " + std::to_string(c.value));
        EXPECT_EQ(Validation::acceptsNumber(c.value, c.path, c.isInteger), c.accepted);
    }
}

TEST(VeltoThemeProjectionValidation, Identifiers) {
    struct Case {
        std::string identifier;
        bool accepted;
    };
    // The form is hex digits of either case in groups of 8, 4, 4, 4 and 12, joined by hyphens, 36
    // characters in all. The fifth row has the right length and the right characters but its first
    // hyphen comes one place early, so checking length and alphabet is not enough: hyphen
    // positions count too.
    const Case cases[] = {
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", false},
        {"3f2504e04f8911d39a0c0305e82c3301", false},
        {"3f2504e-04f89-11d3-9a0c-0305e82c3301", false},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c330g", false},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c33011", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(Validation::isCustomerThemeIdentifier(c.identifier), c.accepted);
    }
}

TEST(VeltoThemeProjectionValidation, BuiltInSnapshotsPassOnlyUnaltered) {
    // Covers the unaltered side of the rule; the altered built-in snapshots are rows of the
    // Snapshots table below.
    for (VeltoThemeName name : allVeltoThemeNames) {
        EXPECT_TRUE(Validation::accepts(VeltoThemeSnapshot::builtIn(name))) << rawValue(name);
    }
}

struct AcceptCase {
    const char* label;
    // Edits the baseline in place, or replaces it entirely for the built-in cases. std::function
    // gives the lambdas, which all have different types, one type to be stored under.
    std::function<void(VeltoThemeSnapshot&)> change;
    bool accepted;
};

TEST(VeltoThemeProjectionValidation, Snapshots) {
    // Some lambdas below capture this string by reference, so it has to be declared before the
    // table and outlive it.
    const std::string nbsp = "\u00A0";
    // A display name is limited to 80 bytes of UTF-8, not 80 characters: 27 three-byte signs are
    // 81 bytes and fail, while 26 are 78 and pass. White space at either end is refused, including
    // the Unicode kinds that an ASCII check would miss. Inside the name a no-break space is
    // allowed, but control characters such as tab, U+0085 and delete are not.
    const std::vector<AcceptCase> cases{
        {"unchanged customer theme", [](auto&) {}, true},
        // Display name.
        {"80 ASCII letters", [](auto& s) { s.displayName = repeated("a", 80); }, true},
        {"81 ASCII letters", [](auto& s) { s.displayName = repeated("a", 81); }, false},
        {"81 bytes in 27 characters", [](auto& s) { s.displayName = repeated("\u20AC", 27); }, false},
        {"78 bytes in 26 characters", [](auto& s) { s.displayName = repeated("\u20AC", 26); }, true},
        {"empty name", [](auto& s) { s.displayName = ""; }, false},
        {"leading space", [](auto& s) { s.displayName = " Night"; }, false},
        {"trailing space", [](auto& s) { s.displayName = "Night "; }, false},
        {"trailing line break", [](auto& s) { s.displayName = "Night\n"; }, false},
        {"leading no-break space", [&](auto& s) { s.displayName = nbsp + "Night"; }, false},
        {"trailing no-break space", [&](auto& s) { s.displayName = "Night" + nbsp; }, false},
        {"trailing line separator", [](auto& s) { s.displayName = "Night\u2028"; }, false},
        {"leading ideographic space", [](auto& s) { s.displayName = "\u3000Night"; }, false},
        {"no-break space inside", [&](auto& s) { s.displayName = "Harbour" + nbsp + "Night"; }, true},
        {"tab inside", [](auto& s) { s.displayName = "Harbour\tNight"; }, false},
        {"next line inside", [](auto& s) { s.displayName = "Harbour\u0085Night"; }, false},
        {"delete inside", [](auto& s) { s.displayName = "Harbour\x7FNight"; }, false},
        {"invalid UTF-8", [](auto& s) { s.displayName = "Harbour \xC3"; }, false},
        // Revision and identity.
        {"revision 0", [](auto& s) { s.revision = 0; }, false},
        {"upper-case identifier", [](auto& s) { s.identifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301"; }, true},
        {"identifier in braces", [](auto& s) { s.identifier = "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"; }, false},
        {"built-in with another base",
         [](auto& s) {
             // Starts from a snapshot that passes as it is, so the changed base theme is the sole
             // reason for the refusal. The identifier still names githubLight, and the two must
             // agree.
             s = VeltoThemeSnapshot::builtIn(VeltoThemeName::githubLight);
             s.baseTheme = VeltoThemeName::githubDark;
         },
         false},
        {"built-in with a changed value",
         [](auto& s) {
             s = VeltoThemeSnapshot::builtIn(VeltoThemeName::tessarwick);
             // A built-in snapshot has to match the catalog definition, so changing a single
             // number is enough to have it refused.
             s.definition.rhythm.caretWidth = 2.5;
         },
         false},
        {"built-in prefix with an unknown name",
         [](auto& s) {
             s = VeltoThemeSnapshot::builtIn(VeltoThemeName::tessarwick);
             // The prefix still marks the snapshot as built-in, but no theme has this name, so
             // there is no catalog definition to compare with.
             s.identifier = "builtin:Other";
         },
         false},
        {"built-in with a new display name",
         [](auto& s) {
             s = VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoLight);
             // The display name is not part of the comparison with the catalog, so a renamed
             // built-in theme still passes.
             s.displayName = "Renamed";
         },
         true},
        // Counts.
        {"no heading tints", [](auto& s) { s.definition.headingTints.reset(); }, true},
        {"five heading tints", [](auto& s) { s.definition.headingTints->pop_back(); }, false},
        {"seven heading tints", [](auto& s) { s.definition.headingTints->push_back({}); }, false},
        {"five heading sizes", [](auto& s) { s.definition.typography.canvasHeadingSizes.pop_back(); }, false},
        {"no display faces", [](auto& s) { s.definition.typography.displayRegularNames.clear(); }, false},
        {"four bold display faces",
         [](auto& s) {
             // Borrowing another theme's list tests two rules at once: four faces are within the
             // limit, and a face known from any built-in theme may be used with a different base.
             // The next row shows that five are too many.
             s.definition.typography.displayBoldNames =
                 VeltoThemeCatalog::definition(VeltoThemeName::tessarwick).typography.displayBoldNames;
         },
         true},
        {"five display faces",
         [](auto& s) { s.definition.typography.displayRegularNames.assign(5, "Avenir Next"); }, false},
        // Font names.
        {"unknown body face", [](auto& s) { s.definition.typography.bodyName = "Helvetica"; }, false},
        {"face of another built-in theme", [](auto& s) { s.definition.typography.mathName = "AvenirNext-Heavy"; },
         true},
        {"unknown display face",
         [](auto& s) { s.definition.typography.displayBoldNames.push_back("Comic Sans MS"); }, false},
        // Numbers.
        {"colour component over 1", [](auto& s) { s.definition.accent.blue = 1.0000001; }, false},
        {"negative colour component", [](auto& s) { s.definition.accent.blue = -0.01; }, false},
        {"negative zero component", [](auto& s) { s.definition.accent.blue = -0.0; }, true},
        {"tint alpha over 1", [](auto& s) { (*s.definition.headingTints)[2].alpha = 1.5; }, false},
        {"NaN in the rhythm", [](auto& s) { s.definition.rhythm.panelRadius = nan; }, false},
        {"ratio 0/1", [](auto& s) { s.definition.rhythm.blockGap = {0, 1}; }, true},
        {"ratio 64/64", [](auto& s) { s.definition.rhythm.blockGap = {64, 64}; }, true},
        {"ratio 65/64", [](auto& s) { s.definition.rhythm.blockGap = {65, 64}; }, false},
        {"ratio 1/0", [](auto& s) { s.definition.rhythm.codeSurfaceReserve = {1, 0}; }, false},
        {"ratio 1/65", [](auto& s) { s.definition.rhythm.tableCellPaddingXEm = {1, 65}; }, false},
        {"ratio -1/2", [](auto& s) { s.definition.rhythm.tableMinimumContentEm = {-1, 2}; }, false},
        {"column width 319.9", [](auto& s) { s.definition.rhythm.maximumColumnWidth = 319.9; }, false},
        {"column width 2000", [](auto& s) { s.definition.rhythm.maximumColumnWidth = 2000; }, true},
        {"heading rule offset -100", [](auto& s) { s.definition.rhythm.headingRuleOffset = -100; }, true},
        {"heading rule offset -100.5", [](auto& s) { s.definition.rhythm.headingRuleOffset = -100.5; }, false},
        {"code inset 64", [](auto& s) { s.definition.rhythm.codeInsetSpaces = 64; }, true},
        {"code inset 65", [](auto& s) { s.definition.rhythm.codeInsetSpaces = 65; }, false},
        {"heading size 0", [](auto& s) { s.definition.typography.canvasHeadingSizes[5] = 0; }, false},
        {"page margin 100", [](auto& s) { s.definition.rhythm.pageSideMargin = 100; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, since change alters it.
        auto snapshot = customerSnapshot();
        c.change(snapshot);
        EXPECT_EQ(Validation::accepts(snapshot), c.accepted);
    }
}

// A JSON integer in a number field takes the rule of its field, not the
// integer rule: the walk is over the typed values.
TEST(VeltoThemeProjectionValidation, DecodedIntegersTakeTheRuleOfTheirField) {
    auto tree = VeltoThemeCoding::encode(customerSnapshot());
    ASSERT_TRUE(tree.has_value());
    // Parentheses matter: with braces, nlohmann can read the argument as a list and wrap the tree
    // in an array of one element.
    nlohmann::json json(*tree);
    // Written as JSON integers, 100 and 180 would both fail the integer limit of 64. They pass
    // because the fields are decoded as doubles and judged by their own ranges.
    json["definition"]["rhythm"]["pageSideMargin"] = 100;
    json["definition"]["typography"]["canvasBodySize"] = 180;
    auto decoded = VeltoThemeCoding::decodeSnapshot(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(Validation::accepts(*decoded));

    // This field is an integer in the definition, so 65 breaks the limit of 64. Decoding still
    // succeeds, which shows that the range is enforced by accepts. The two earlier edits stay in
    // the tree but were accepted above, so they cannot cause the refusal.
    json["definition"]["rhythm"]["codeInsetSpaces"] = 65;
    decoded = VeltoThemeCoding::decodeSnapshot(json);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(Validation::accepts(*decoded));
}

} // namespace
} // namespace velto
