/*
 * Describes the theme types as compile-time lists that pair a key string with a pointer to a
 * member, so that generic code can walk a theme without naming its fields. Each keyed type has a
 * VeltoFields specialisation holding a tuple, and visitFields unpacks that tuple and applies each
 * member pointer to the object at hand. The walk covers one level only: a field that is itself a
 * keyed type reaches the visitor whole, and the visitor decides whether to call visitFields on it
 * again. The order of entries is the order of visits.
 */
#pragma once

#include <concepts>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "editor/theme/VeltoRatio.hpp"
#include "editor/theme/VeltoRhythm.hpp"
#include "editor/theme/VeltoThemeColorToken.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "editor/theme/VeltoTypography.hpp"

namespace velto {

// A stored field of a theme type: its key in the keyed form and its member.
template <typename Owner, typename Member>
struct VeltoField {
    // The view doesn't own its text. The lists below fill it from string literals, which last for
    // the whole run; a key built at run time could leave it dangling.
    std::string_view key;
    // Owner and Member are deduced from the pointer given in braces, so an entry never spells out
    // its types. Fields of different types therefore give different VeltoField types, which is why
    // the lists are tuples and not arrays.
    Member Owner::*member;
};

// The one list of keyed fields per theme type, in declaration order. The
// serialised form and the projection validation both walk these lists, so a
// field added here is written, read and checked by its key.
template <typename T>
struct VeltoFields;

// True for a type with a VeltoFields specialisation. The primary template is only declared, so for
// other types the expression is invalid and the concept gives false instead of a compile error.
// Qualifiers and references are stripped first, so a const theme counts as well. A specialisation
// must be declared before the concept is first asked about its type.
template <typename T>
concept VeltoKeyedType = requires { VeltoFields<std::remove_cvref_t<T>>::list; };

// Calls visit(key, field) for each field of `object` in order (a const field
// when `object` is const) and stops at the first call that returns false.
// Returns whether every call returned true.
template <typename Object, typename Visitor>
    requires VeltoKeyedType<Object>
constexpr bool visitFields(Object& object, Visitor&& visit) {
    // The fold over && runs left to right and short-circuits, which gives both the field order and
    // the early stop. The visitor is called once per field with differing types, so it has to be a
    // generic callable whose result converts to bool. It is called as an lvalue and not forwarded,
    // because it's used repeatedly. For a const object the deduced type includes const, which has
    // to be removed to find the list.
    return std::apply(
        [&](const auto&... field) { return (visit(field.key, object.*(field.member)) && ...); },
        VeltoFields<std::remove_const_t<Object>>::list);
}

template <>
struct VeltoFields<VeltoThemeColorToken> {
    // The range check recognises these four keys as path endings with a dot in front, such as
    // ".red", and holds them to 0 to 1. Renaming one here means changing it there too.
    static constexpr std::tuple list{
        VeltoField{"red", &VeltoThemeColorToken::red},
        VeltoField{"green", &VeltoThemeColorToken::green},
        VeltoField{"blue", &VeltoThemeColorToken::blue},
        VeltoField{"alpha", &VeltoThemeColorToken::alpha},
    };
};

template <>
struct VeltoFields<VeltoRatio> {
    // Neither key contains a word that the range check looks for, so the limits of these two
    // numbers come from the rest of their path and from whether they are integers.
    static constexpr std::tuple list{
        VeltoField{"numerator", &VeltoRatio::numerator},
        VeltoField{"denominator", &VeltoRatio::denominator},
    };
};

template <>
struct VeltoFields<VeltoTypography> {
    // Nine entries for faces come first, then five for sizes. The five size keys all contain
    // "Size", which gives them the range 1 to 200. A new face entry also has to be added by hand
    // to isBuiltInFontName and accepts in the projection validation, since both name the face
    // members one by one instead of walking this list.
    static constexpr std::tuple list{
        VeltoField{"bodyName", &VeltoTypography::bodyName},
        VeltoField{"bodyBoldName", &VeltoTypography::bodyBoldName},
        VeltoField{"bodyItalicName", &VeltoTypography::bodyItalicName},
        VeltoField{"displayRegularNames", &VeltoTypography::displayRegularNames},
        VeltoField{"displayBoldNames", &VeltoTypography::displayBoldNames},
        VeltoField{"monoName", &VeltoTypography::monoName},
        VeltoField{"monoBoldName", &VeltoTypography::monoBoldName},
        VeltoField{"labelName", &VeltoTypography::labelName},
        VeltoField{"mathName", &VeltoTypography::mathName},
        VeltoField{"canvasBodySize", &VeltoTypography::canvasBodySize},
        VeltoField{"canvasHeadingSizes", &VeltoTypography::canvasHeadingSizes},
        VeltoField{"canvasMonoSize", &VeltoTypography::canvasMonoSize},
        VeltoField{"canvasLabelSize", &VeltoTypography::canvasLabelSize},
        VeltoField{"canvasMathSize", &VeltoTypography::canvasMathSize},
    };
};

template <>
struct VeltoFields<VeltoRhythm> {
    // The wording of a key matters here, because the range check picks limits by words within the
    // path. So blockGap, if not an integer, falls to the general 0 to 2000, quotePaddingEm gets 0
    // to 4 from its ending, and headingRuleOffset gets -100 to 100 because "offset" is tested
    // before "heading". Choose the name of a new field with that in mind, or add a rule for it.
    static constexpr std::tuple list{
        VeltoField{"pageSideMargin", &VeltoRhythm::pageSideMargin},
        VeltoField{"pageTopMargin", &VeltoRhythm::pageTopMargin},
        VeltoField{"maximumColumnWidth", &VeltoRhythm::maximumColumnWidth},
        VeltoField{"indentStep", &VeltoRhythm::indentStep},
        VeltoField{"pdfIndentStep", &VeltoRhythm::pdfIndentStep},
        VeltoField{"pdfBodyPointSize", &VeltoRhythm::pdfBodyPointSize},
        VeltoField{"bodyLineHeightFactor", &VeltoRhythm::bodyLineHeightFactor},
        VeltoField{"codeLineHeightFactor", &VeltoRhythm::codeLineHeightFactor},
        VeltoField{"blockGap", &VeltoRhythm::blockGap},
        VeltoField{"authoredBlankLineHeight", &VeltoRhythm::authoredBlankLineHeight},
        VeltoField{"quotePaddingEm", &VeltoRhythm::quotePaddingEm},
        VeltoField{"smallScriptScale", &VeltoRhythm::smallScriptScale},
        VeltoField{"footnoteChipScale", &VeltoRhythm::footnoteChipScale},
        VeltoField{"footnoteChipRaise", &VeltoRhythm::footnoteChipRaise},
        VeltoField{"superscriptRaise", &VeltoRhythm::superscriptRaise},
        VeltoField{"subscriptDrop", &VeltoRhythm::subscriptDrop},
        VeltoField{"inlineCodeHorizontalPaddingEm", &VeltoRhythm::inlineCodeHorizontalPaddingEm},
        VeltoField{"inlineCodeChipAlpha", &VeltoRhythm::inlineCodeChipAlpha},
        VeltoField{"linkUnderlineAlpha", &VeltoRhythm::linkUnderlineAlpha},
        VeltoField{"highlightAlpha", &VeltoRhythm::highlightAlpha},
        VeltoField{"headingRuleOffset", &VeltoRhythm::headingRuleOffset},
        VeltoField{"quoteBarWidth", &VeltoRhythm::quoteBarWidth},
        VeltoField{"quoteBarInset", &VeltoRhythm::quoteBarInset},
        VeltoField{"calloutBarWidth", &VeltoRhythm::calloutBarWidth},
        VeltoField{"pdfQuoteBarAlpha", &VeltoRhythm::pdfQuoteBarAlpha},
        VeltoField{"codeSurfacePadding", &VeltoRhythm::codeSurfacePadding},
        VeltoField{"codeSurfaceRadius", &VeltoRhythm::codeSurfaceRadius},
        VeltoField{"codeSurfaceBorderAlpha", &VeltoRhythm::codeSurfaceBorderAlpha},
        VeltoField{"codeInsetSpaces", &VeltoRhythm::codeInsetSpaces},
        VeltoField{"codeSurfaceReserve", &VeltoRhythm::codeSurfaceReserve},
        VeltoField{"htmlSurfaceRadius", &VeltoRhythm::htmlSurfaceRadius},
        VeltoField{"tableCellPaddingXEm", &VeltoRhythm::tableCellPaddingXEm},
        VeltoField{"tableCellPaddingYEm", &VeltoRhythm::tableCellPaddingYEm},
        VeltoField{"tableMinimumContentEm", &VeltoRhythm::tableMinimumContentEm},
        VeltoField{"tableHeaderBandAlpha", &VeltoRhythm::tableHeaderBandAlpha},
        VeltoField{"tableZebraAlpha", &VeltoRhythm::tableZebraAlpha},
        VeltoField{"pictureRadius", &VeltoRhythm::pictureRadius},
        VeltoField{"panelPadding", &VeltoRhythm::panelPadding},
        VeltoField{"panelAccentBarWidth", &VeltoRhythm::panelAccentBarWidth},
        VeltoField{"panelAccentBarRadius", &VeltoRhythm::panelAccentBarRadius},
        VeltoField{"panelLabelHeight", &VeltoRhythm::panelLabelHeight},
        VeltoField{"panelLabelChipRadius", &VeltoRhythm::panelLabelChipRadius},
        VeltoField{"panelRadius", &VeltoRhythm::panelRadius},
        VeltoField{"caretWidth", &VeltoRhythm::caretWidth},
        VeltoField{"caretBlinkOnDuration", &VeltoRhythm::caretBlinkOnDuration},
        VeltoField{"caretBlinkFadeOutDuration", &VeltoRhythm::caretBlinkFadeOutDuration},
        VeltoField{"caretBlinkOffDuration", &VeltoRhythm::caretBlinkOffDuration},
        VeltoField{"caretBlinkFadeInDuration", &VeltoRhythm::caretBlinkFadeInDuration},
        VeltoField{"findMatchAlpha", &VeltoRhythm::findMatchAlpha},
        VeltoField{"inputtingAlpha", &VeltoRhythm::inputtingAlpha},
        VeltoField{"previewMinimumBodyPoints", &VeltoRhythm::previewMinimumBodyPoints},
        VeltoField{"thumbnailMinimumBodyPoints", &VeltoRhythm::thumbnailMinimumBodyPoints},
        VeltoField{"tokenEstimateHorizontalPadding", &VeltoRhythm::tokenEstimateHorizontalPadding},
        VeltoField{"tokenEstimateVerticalPadding", &VeltoRhythm::tokenEstimateVerticalPadding},
        VeltoField{"tokenEstimateBottomInset", &VeltoRhythm::tokenEstimateBottomInset},
        VeltoField{"tokenEstimateTrailingInset", &VeltoRhythm::tokenEstimateTrailingInset},
        VeltoField{"tokenEstimateCornerRadius", &VeltoRhythm::tokenEstimateCornerRadius},
        VeltoField{"tokenEstimateBackgroundAlpha", &VeltoRhythm::tokenEstimateBackgroundAlpha},
        VeltoField{"tokenEstimateTextAlpha", &VeltoRhythm::tokenEstimateTextAlpha},
    };
};

template <>
struct VeltoFields<VeltoThemeDefinition> {
    // The appearance and typography are followed by 33 colours, the optional tints and the rhythm.
    // A new code colour also needs an entry in codePalette, which keeps its own list of roles.
    static constexpr std::tuple list{
        VeltoField{"appearance", &VeltoThemeDefinition::appearance},
        VeltoField{"typography", &VeltoThemeDefinition::typography},
        VeltoField{"background", &VeltoThemeDefinition::background},
        VeltoField{"surface", &VeltoThemeDefinition::surface},
        VeltoField{"elevatedSurface", &VeltoThemeDefinition::elevatedSurface},
        VeltoField{"codeBackground", &VeltoThemeDefinition::codeBackground},
        VeltoField{"text", &VeltoThemeDefinition::text},
        VeltoField{"headingText", &VeltoThemeDefinition::headingText},
        VeltoField{"mutedText", &VeltoThemeDefinition::mutedText},
        VeltoField{"highContrastMutedText", &VeltoThemeDefinition::highContrastMutedText},
        VeltoField{"inlineCodeText", &VeltoThemeDefinition::inlineCodeText},
        VeltoField{"hairline", &VeltoThemeDefinition::hairline},
        VeltoField{"quoteAccent", &VeltoThemeDefinition::quoteAccent},
        VeltoField{"pdfQuoteAccent", &VeltoThemeDefinition::pdfQuoteAccent},
        VeltoField{"accent", &VeltoThemeDefinition::accent},
        VeltoField{"warmAccent", &VeltoThemeDefinition::warmAccent},
        VeltoField{"blueAccent", &VeltoThemeDefinition::blueAccent},
        VeltoField{"link", &VeltoThemeDefinition::link},
        VeltoField{"selection", &VeltoThemeDefinition::selection},
        VeltoField{"danger", &VeltoThemeDefinition::danger},
        VeltoField{"success", &VeltoThemeDefinition::success},
        VeltoField{"codeKeyword", &VeltoThemeDefinition::codeKeyword},
        VeltoField{"codeString", &VeltoThemeDefinition::codeString},
        VeltoField{"codeNumber", &VeltoThemeDefinition::codeNumber},
        VeltoField{"codeComment", &VeltoThemeDefinition::codeComment},
        VeltoField{"codeType", &VeltoThemeDefinition::codeType},
        VeltoField{"codeFunction", &VeltoThemeDefinition::codeFunction},
        VeltoField{"codeProperty", &VeltoThemeDefinition::codeProperty},
        VeltoField{"codeVariable", &VeltoThemeDefinition::codeVariable},
        VeltoField{"codeConstant", &VeltoThemeDefinition::codeConstant},
        VeltoField{"codeOperator", &VeltoThemeDefinition::codeOperator},
        VeltoField{"codeTag", &VeltoThemeDefinition::codeTag},
        VeltoField{"codeAttribute", &VeltoThemeDefinition::codeAttribute},
        VeltoField{"codeMetadata", &VeltoThemeDefinition::codeMetadata},
        VeltoField{"codeBuiltin", &VeltoThemeDefinition::codeBuiltin},
        VeltoField{"headingTints", &VeltoThemeDefinition::headingTints},
        VeltoField{"rhythm", &VeltoThemeDefinition::rhythm},
    };
};

template <>
struct VeltoFields<VeltoThemeSnapshot> {
    // The definition is a nested keyed type, so its fields appear under "definition." in a path
    // that starts from the snapshot. A walk that starts at the definition itself has no such
    // prefix.
    static constexpr std::tuple list{
        VeltoField{"identifier", &VeltoThemeSnapshot::identifier},
        VeltoField{"revision", &VeltoThemeSnapshot::revision},
        VeltoField{"displayName", &VeltoThemeSnapshot::displayName},
        VeltoField{"baseTheme", &VeltoThemeSnapshot::baseTheme},
        VeltoField{"definition", &VeltoThemeSnapshot::definition},
    };
};

// Every stored field is listed once.
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoThemeColorToken>::list)> == 4);
// These checks compare list lengths alone, so a new struct member needs both an entry in its list
// and a higher number here.
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoRatio>::list)> == 2);
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoTypography>::list)> == 14);
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoRhythm>::list)> == 59);
// Two leading entries, 33 colours, the tints and the rhythm make 37.
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoThemeDefinition>::list)> == 37);
static_assert(std::tuple_size_v<decltype(VeltoFields<VeltoThemeSnapshot>::list)> == 5);

} // namespace velto
