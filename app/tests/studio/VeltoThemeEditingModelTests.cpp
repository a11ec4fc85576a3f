/*
 * Checks how an editing model flattens a theme definition into field descriptors, and how it reads
 * and writes single values through them. The tests take a theme from the catalog, build a model,
 * find a descriptor by its JSON path and pass it to value or set as the key. Results are compared
 * with definition(), so a write that lands in the wrong place shows up. Refused writes must return
 * a precise error and leave the definition as it was.
 */
#include "app/studio/VeltoThemeEditingModel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/studio/VeltoThemeCodec.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

using Kind = VeltoThemeCodecError::Kind;
using Case = VeltoThemeEditableKind::Case;

// The path is part of the error, so comparing errors also checks which field, or which component
// of it, was blamed.
VeltoThemeCodecError invalidNumber(std::string path) {
    return VeltoThemeCodecError::withText(Kind::invalidNumber, std::move(path));
}

// Shape errors are expected without a path, unlike number errors, so these comparisons do not tell
// which field was refused.
const VeltoThemeCodecError unexpectedShape = VeltoThemeCodecError::of(Kind::unexpectedShape);

// The first built-in theme with the given numbers of regular and bold
// display faces.
VeltoThemeName builtInWithDisplayNames(std::size_t regular, std::size_t bold) {
    // Searching by face counts keeps the tests independent of which theme happens to have them.
    for (VeltoThemeName name : allVeltoThemeNames) {
        const VeltoThemeDefinition& definition = VeltoThemeCatalog::sharedDefinition(name);
        if (definition.typography.displayRegularNames.size() == regular &&
            definition.typography.displayBoldNames.size() == bold) {
            return name;
        }
    }
    // ADD_FAILURE does not leave the function, so a fallback name is still returned and the
    // calling test goes on, already marked as failed.
    ADD_FAILURE() << "no built-in theme with " << regular << " and " << bold << " display names";
    return defaultVeltoThemeName;
}

// Makes a fresh model on each call and returns it by value, so edits in one test cannot reach
// another.
VeltoThemeEditingModel modelOf(VeltoThemeName name) {
    auto model = VeltoThemeEditingModel::make(VeltoThemeCatalog::definition(name));
    EXPECT_TRUE(model.has_value());
    return *model;
}

// Finds the descriptor by exact path. The result is a reference to an element of the model's list,
// so it must not outlive the model; copy it where an earlier state has to be kept.
const VeltoThemeFieldDescriptor& descriptorAt(const VeltoThemeEditingModel& model, std::string_view path) {
    for (const VeltoThemeFieldDescriptor& descriptor : model.descriptors()) {
        if (descriptor.jsonPath == path) {
            return descriptor;
        }
    }
    // Static, because a reference to it is returned and must stay valid after the function ends.
    static const VeltoThemeFieldDescriptor none;
    ADD_FAILURE() << "no field " << path;
    return none;
}

// Splits at whitespace. The long lists below are adjacent string literals that the language joins
// without a separator, so the space at the end of a line matters: without it, the last name of
// that line and the first of the next become one word.
std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

TEST(VeltoThemeJSONValue, IntegersAndDoublesAreDistinctAndWholeDoublesBecomeIntegers) {
    // The same number held as an integer and as a double compares unequal, so the parsing
    // expectations below also check the stored type.
    EXPECT_NE(VeltoThemeJSONValue{int64_t{1}}, VeltoThemeJSONValue{1.0});
    auto parsed = VeltoThemeJSONValue::from(
        nlohmann::json::parse(R"({"b": [1, 1.0, 1.5, 1e3, 18446744073709551615, -9223372036854775808], )"
                              R"("a": {"x": null, "y": true, "z": "text"}})"));
    ASSERT_TRUE(parsed);
    // 1.0 and 1e3 have no fraction and become the integers 1 and 1000, while 1.5 stays a double.
    // 18446744073709551615 is whole too, but lies above the int64_t maximum and so stays a double.
    // The smallest int64_t still fits.
    VeltoThemeJSONArray expectedArray{VeltoThemeJSONValue{int64_t{1}}, VeltoThemeJSONValue{int64_t{1}},
                                      VeltoThemeJSONValue{1.5}, VeltoThemeJSONValue{int64_t{1000}},
                                      VeltoThemeJSONValue{18446744073709551615.0},
                                      VeltoThemeJSONValue{std::numeric_limits<int64_t>::min()}};
    VeltoThemeJSONObject inner{{"x", VeltoThemeJSONValue{nullptr}}, {"y", VeltoThemeJSONValue{true}},
                               {"z", VeltoThemeJSONValue{std::string("text")}}};
    VeltoThemeJSONValue expected{VeltoThemeJSONObject{{"a", VeltoThemeJSONValue{inner}},
                                                      {"b", VeltoThemeJSONValue{expectedArray}}}};
    EXPECT_EQ(*parsed, expected);
    // Writing the value out as JSON and reading it again must give the same value, including the
    // integer and double choice.
    EXPECT_EQ(VeltoThemeJSONValue::from(parsed->json()), parsed);
    // JSON text has no NaN, but an nlohmann::json object can hold one, so the conversion has to
    // refuse it itself.
    EXPECT_EQ(VeltoThemeJSONValue::from(nlohmann::json(std::nan(""))).error(), unexpectedShape);
}

TEST(VeltoThemeEditingModel, FieldOrderOfADefinitionWithTwoAndTwoDisplayFaces) {
    // The paths run in alphabetical order, with array elements by index. Nested groups sort under
    // their prefix, which is why the rhythm fields stand between quoteAccent and selection.
    std::vector<std::string> expected = words(
        "accent background blueAccent codeAttribute codeBackground codeBuiltin codeComment codeConstant "
        "codeFunction codeKeyword codeMetadata codeNumber codeOperator codeProperty codeString codeTag codeType "
        "codeVariable danger elevatedSurface hairline headingText headingTints[0] headingTints[1] headingTints[2] "
        "headingTints[3] headingTints[4] headingTints[5] highContrastMutedText inlineCodeText link mutedText "
        "pdfQuoteAccent quoteAccent");
    for (const std::string& member : words(
             "authoredBlankLineHeight blockGap bodyLineHeightFactor calloutBarWidth caretBlinkFadeInDuration "
             "caretBlinkFadeOutDuration caretBlinkOffDuration caretBlinkOnDuration caretWidth codeInsetSpaces "
             "codeLineHeightFactor codeSurfaceBorderAlpha codeSurfacePadding codeSurfaceRadius codeSurfaceReserve "
             "findMatchAlpha footnoteChipRaise footnoteChipScale headingRuleOffset highlightAlpha htmlSurfaceRadius "
             "indentStep inlineCodeChipAlpha inlineCodeHorizontalPaddingEm inputtingAlpha linkUnderlineAlpha "
             "maximumColumnWidth pageSideMargin pageTopMargin panelAccentBarRadius panelAccentBarWidth "
             "panelLabelChipRadius panelLabelHeight panelPadding panelRadius pdfBodyPointSize pdfIndentStep "
             "pdfQuoteBarAlpha pictureRadius previewMinimumBodyPoints quoteBarInset quoteBarWidth quotePaddingEm "
             "smallScriptScale subscriptDrop superscriptRaise tableCellPaddingXEm tableCellPaddingYEm "
             "tableHeaderBandAlpha tableMinimumContentEm tableZebraAlpha thumbnailMinimumBodyPoints "
             "tokenEstimateBackgroundAlpha tokenEstimateBottomInset tokenEstimateCornerRadius "
             "tokenEstimateHorizontalPadding tokenEstimateTextAlpha tokenEstimateTrailingInset "
             "tokenEstimateVerticalPadding")) {
        expected.push_back("rhythm." + member);
    }
    for (const std::string& path : words("selection success surface text")) {
        expected.push_back(path);
    }
    for (const std::string& member : words(
             "bodyBoldName bodyItalicName bodyName canvasBodySize canvasHeadingSizes[0] canvasHeadingSizes[1] "
             "canvasHeadingSizes[2] canvasHeadingSizes[3] canvasHeadingSizes[4] canvasHeadingSizes[5] "
             "canvasLabelSize canvasMathSize canvasMonoSize displayBoldNames[0] displayBoldNames[1] "
             "displayRegularNames[0] displayRegularNames[1] labelName mathName monoBoldName monoName")) {
        expected.push_back("typography." + member);
    }
    expected.push_back("warmAccent");
    // 34 paths before rhythm, 59 in rhythm, 4 after it, 21 in typography and warmAccent make 119.
    // Checking the handwritten list first separates a slip in it from a fault in the model.
    ASSERT_EQ(expected.size(), 119u);

    VeltoThemeEditingModel model = modelOf(builtInWithDisplayNames(2, 2));
    std::vector<std::string> paths;
    int ratios = 0;
    for (const VeltoThemeFieldDescriptor& descriptor : model.descriptors()) {
        paths.push_back(descriptor.jsonPath);
        // Ratios are counted because the comparison of paths would not notice a field that changed
        // its kind.
        ratios += descriptor.kind.kind == Case::ratio ? 1 : 0;
        // The appearance must not be offered as an editable field, at the top level or nested.
        EXPECT_EQ(descriptor.jsonPath.find("appearance"), std::string::npos);
    }
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(ratios, 7);

    // Every display face has its own row, so one regular and one bold face fewer turn 119 rows
    // into 117.
    EXPECT_EQ(modelOf(builtInWithDisplayNames(1, 1)).descriptors().size(), 117u);
}

TEST(VeltoThemeEditingModel, TitlesAndKindsOfTellingRows) {
    VeltoThemeEditingModel model = modelOf(builtInWithDisplayNames(2, 2));
    std::vector<std::string> fonts;
    for (const std::string& name : VeltoThemeCodec::allowedFontNames()) {
        fonts.push_back(name);
    }
    // The choices are compared as an ordered list, so the expected fonts must already be in sorted
    // order.
    ASSERT_TRUE(std::ranges::is_sorted(fonts));
    double pageSideMargin = model.definition().rhythm.pageSideMargin;
    // The upper limit follows from the current margin: four times its value, rounded up, at most
    // 2000 and at least 200. A margin of 30 gives 120 and so 200, 60 gives 240, and 600 gives 2400
    // and so 2000.
    double pageSideMaximum = std::max(200.0, std::min(2000.0, std::ceil(4 * pageSideMargin)));
    // Indexes count from 0 in paths but from 1 in titles, so canvasHeadingSizes[5] is shown as 6.
    // Heading tints have a section of their own, and their title is just the number. The three
    // numbers of a range are minimum, maximum and step, and the flag before them marks whole
    // numbers.
    const std::vector<VeltoThemeFieldDescriptor> rows = {
        {"accent", "Colors", "Accent", VeltoThemeEditableKind::color()},
        {"headingTints[0]", "Heading Tints", "1", VeltoThemeEditableKind::color()},
        {"highContrastMutedText", "Colors", "High Contrast Muted Text", VeltoThemeEditableKind::color()},
        {"rhythm.blockGap", "Rhythm", "Block Gap", VeltoThemeEditableKind::ratio()},
        {"rhythm.codeInsetSpaces", "Rhythm", "Code Inset Spaces", VeltoThemeEditableKind::number(true, {0, 64, 1})},
        {"rhythm.maximumColumnWidth", "Rhythm", "Maximum Column Width",
         VeltoThemeEditableKind::number(false, {320, 2000, 1})},
        {"rhythm.pageSideMargin", "Rhythm", "Page Side Margin",
         VeltoThemeEditableKind::number(false, {0, pageSideMaximum, 0.25})},
        {"typography.bodyName", "Typography", "Body Name", VeltoThemeEditableKind::string(fonts)},
        {"typography.canvasHeadingSizes[5]", "Typography", "Canvas Heading Sizes \u00B7 6",
         VeltoThemeEditableKind::number(false, {1, 200, 0.25})},
        {"typography.displayBoldNames[1]", "Typography", "Display Bold Names \u00B7 2",
         VeltoThemeEditableKind::string(fonts)},
        {"warmAccent", "Colors", "Warm Accent", VeltoThemeEditableKind::color()},
    };
    for (const VeltoThemeFieldDescriptor& row : rows) {
        EXPECT_EQ(descriptorAt(model, row.jsonPath), row) << row.jsonPath;
    }
    EXPECT_EQ(VeltoThemeEditingModel::title("pdfQuoteAccent"), "Pdf Quote Accent");
    // Each capital starts a new word, so XEm becomes two words.
    EXPECT_EQ(VeltoThemeEditingModel::title("tableCellPaddingXEm"), "Table Cell Padding X Em");
}

TEST(VeltoThemeEditingModel, EveryCurrentValueOfEveryBuiltInSetsBackUnchanged) {
    for (VeltoThemeName name : allVeltoThemeNames) {
        VeltoThemeEditingModel model = modelOf(name);
        for (const VeltoThemeFieldDescriptor& descriptor : model.descriptors()) {
            auto value = model.value(descriptor);
            ASSERT_TRUE(value) << descriptor.jsonPath;
            // Setting a value just read must succeed, which means that the range and choices of a
            // field have to admit what the built-in theme already uses.
            auto set = model.set(*value, descriptor);
            ASSERT_TRUE(set) << descriptor.jsonPath << ": " << set.error().message();
            EXPECT_EQ(model.value(descriptor), value) << descriptor.jsonPath;
        }
        // The whole definition is compared, since a set that also touched a neighbouring field
        // would pass the check of the single value.
        EXPECT_EQ(model.definition(), VeltoThemeCatalog::definition(name));
    }
}

TEST(VeltoThemeEditingModel, UnknownFieldsAndWrongKindsAreRefusedWithoutChange) {
    VeltoThemeEditingModel model = modelOf(VeltoThemeName::veltoDark);
    const VeltoThemeDefinition before = model.definition();
    // Well formed apart from its path, and 1.0 lies inside its range, so the refusal can come from
    // nothing but the unknown path.
    VeltoThemeFieldDescriptor unknown{"rhythm.nothing", "Rhythm", "Nothing",
                                      VeltoThemeEditableKind::number(false, {0, 10, 1})};
    EXPECT_EQ(model.value(unknown), std::nullopt);
    EXPECT_EQ(model.set(VeltoThemeEditableValue{1.0}, unknown).error(), unexpectedShape);
    const VeltoThemeFieldDescriptor& margin = descriptorAt(model, "rhythm.pageSideMargin");
    // Text is not converted, even when it reads as a number within the range.
    EXPECT_EQ(model.set(VeltoThemeEditableValue{std::string("12")}, margin).error(), unexpectedShape);
    EXPECT_EQ(model.set(VeltoThemeEditableValue{VeltoRatio(1, 2)}, descriptorAt(model, "accent")).error(),
              unexpectedShape);
    EXPECT_EQ(model.definition(), before);
}

TEST(VeltoThemeEditingModel, NumbersKeepToTheirRangeFixedAtCreation) {
    VeltoThemeEditingModel model = modelOf(VeltoThemeName::veltoDark);
    const VeltoThemeFieldDescriptor& inset = descriptorAt(model, "rhythm.codeInsetSpaces");
    ASSERT_TRUE(model.set(VeltoThemeEditableValue{3.0}, inset));
    // The field holds a whole number, but the model takes and returns it as a double.
    EXPECT_EQ(model.definition().rhythm.codeInsetSpaces, 3);
    EXPECT_EQ(model.value(inset), VeltoThemeEditableValue{3.0});
    // One fraction, the nearest whole numbers outside 0 to 64, and two values that are not finite.
    // NaN needs care in the range check, because every ordered comparison with it is false.
    for (double refused : {3.5, 65.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(model.set(VeltoThemeEditableValue{refused}, inset).error(), invalidNumber("rhythm.codeInsetSpaces"))
            << refused;
    }
    EXPECT_EQ(model.definition().rhythm.codeInsetSpaces, 3);

    // A copy, so that the comparison after the edit is made against the descriptor as it was
    // before.
    const VeltoThemeFieldDescriptor margin = descriptorAt(model, "rhythm.pageSideMargin");
    double maximum = margin.kind.range.maximum;
    // Below the cap of 2000, a range worked out again from the new margin would be wider: with a
    // maximum of 240 it would grow to 960. That makes the later check of an unchanged descriptor
    // meaningful.
    ASSERT_LT(maximum, 2000);
    EXPECT_EQ(model.set(VeltoThemeEditableValue{maximum + 0.25}, margin).error(),
              invalidNumber("rhythm.pageSideMargin"));
    ASSERT_TRUE(model.set(VeltoThemeEditableValue{maximum}, margin));
    EXPECT_EQ(model.definition().rhythm.pageSideMargin, maximum);
    EXPECT_EQ(descriptorAt(model, "rhythm.pageSideMargin"), margin);
    EXPECT_EQ(model.value(margin), VeltoThemeEditableValue{maximum});
}

TEST(VeltoThemeEditingModel, RatiosColoursAndFaces) {
    VeltoThemeEditingModel model = modelOf(VeltoThemeName::veltoDark);
    const VeltoThemeDefinition before = model.definition();
    const VeltoThemeFieldDescriptor& gap = descriptorAt(model, "rhythm.blockGap");
    EXPECT_EQ(model.set(VeltoThemeEditableValue{VeltoRatio(65, 1)}, gap).error(), invalidNumber("rhythm.blockGap"));
    // A ratio with a zero denominator can be constructed, so it is the model that has to refuse
    // it.
    EXPECT_EQ(model.set(VeltoThemeEditableValue{VeltoRatio(1, 0)}, gap).error(), invalidNumber("rhythm.blockGap"));

    VeltoThemeColorToken tooRed = before.background;
    // The other components keep their valid values, so the error has to name red, appended to the
    // path of the field.
    tooRed.red = 1.2;
    EXPECT_EQ(model.set(VeltoThemeEditableValue{tooRed}, descriptorAt(model, "background")).error(),
              invalidNumber("background.red"));
    VeltoThemeColorToken negativeAlpha{0.5, 0.5, 0.5, -0.1};
    EXPECT_EQ(model.set(VeltoThemeEditableValue{negativeAlpha}, descriptorAt(model, "headingTints[2]")).error(),
              invalidNumber("headingTints[2].alpha"));
    const VeltoThemeFieldDescriptor& body = descriptorAt(model, "typography.bodyName");
    // A font error carries the refused name rather than the path of the field.
    EXPECT_EQ(model.set(VeltoThemeEditableValue{std::string("Comic Sans")}, body).error(),
              VeltoThemeCodecError::withText(Kind::unsupportedFont, "Comic Sans"));
    // Compared once after all five refusals and before the first accepted edit.
    EXPECT_EQ(model.definition(), before);

    // Zero is allowed as numerator, and 64 is still accepted where 65 was refused above.
    ASSERT_TRUE(model.set(VeltoThemeEditableValue{VeltoRatio(0, 64)}, gap));
    EXPECT_EQ(model.definition().rhythm.blockGap, VeltoRatio(0, 64));
    VeltoThemeColorToken teal{0.0, 0.5, 0.5, 0.75};
    ASSERT_TRUE(model.set(VeltoThemeEditableValue{teal}, descriptorAt(model, "background")));
    EXPECT_EQ(model.definition().background, teal);
    EXPECT_EQ(model.value(descriptorAt(model, "background")), VeltoThemeEditableValue{teal});
    // Takes the last choice unless it is already in use, then the first, so that the set really
    // changes the face.
    const std::string otherFace = body.kind.choices.back() == before.typography.bodyName
                                      ? body.kind.choices.front()
                                      : body.kind.choices.back();
    ASSERT_TRUE(model.set(VeltoThemeEditableValue{otherFace}, body));
    EXPECT_EQ(model.definition().typography.bodyName, otherFace);
}

TEST(VeltoThemeEditingModel, InvalidDefinitionsMakeNoModel) {
    VeltoThemeDefinition definition = VeltoThemeCatalog::definition(VeltoThemeName::veltoLight);
    // One above the limit of 64. Creation applies the same range as a later set and reports the
    // same error, so a model never starts from such a value.
    definition.rhythm.codeInsetSpaces = 65;
    EXPECT_EQ(VeltoThemeEditingModel::make(definition).error(), invalidNumber("rhythm.codeInsetSpaces"));
}

} // namespace
} // namespace velto
