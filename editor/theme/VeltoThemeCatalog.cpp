/*
 * Builds the built-in themes from literal fonts, sizes, spacing and colours, and picks a theme to
 * suit the system appearance. Each maker joins a typography helper, a rhythm and its own colour
 * list; light and dark partners share both helpers, so within a pair only the appearance and the
 * colours differ. sharedDefinition runs a maker on the first request for its theme and keeps the
 * result, and definition copies from it. resolvedName works on names alone, so its result still
 * has to be looked up.
 */
#include "editor/theme/VeltoThemeCatalog.hpp"

#include "editor/theme/VeltoDarculaScheme.hpp"

namespace velto::VeltoThemeCatalog {

namespace {

// Leaving out alpha gives an opaque colour; of the colours below, only selections and some
// hairlines pass one.
constexpr VeltoThemeColorToken rgb(uint32_t packed, double alpha = 1.0) {
    return VeltoThemeColorToken::fromRGB(packed, alpha);
}

std::vector<VeltoThemeColorToken> tints(std::initializer_list<uint32_t> packed) {
    std::vector<VeltoThemeColorToken> result;
    for (uint32_t value : packed) {
        result.push_back(rgb(value));
    }
    return result;
}

// Shared by both velto themes, so a change here alters the dark and the light one together.
// Designated initialisers must follow the order in which VeltoTypography declares its members.
// There are six heading sizes, as many as the tints in each definition below; even the smallest,
// 12.75, stays above the body size of 12.
VeltoTypography veltoTypography() {
    return {
        .bodyName = "AvenirNext-Regular",
        .bodyBoldName = "AvenirNext-DemiBold",
        .bodyItalicName = "AvenirNext-Italic",
        .displayRegularNames = {"AvenirNext-Regular", "Avenir Next"},
        .displayBoldNames = {"AvenirNext-DemiBold", "Avenir Next Demi Bold"},
        .monoName = "JetBrainsMonoNL-Light",
        .monoBoldName = "JetBrainsMonoNL-Bold",
        .labelName = "AvenirNext-Medium",
        .mathName = "STIX Two Math",
        .canvasBodySize = 12,
        .canvasHeadingSizes = {27, 20.5, 17, 15, 13.75, 12.75},
        .canvasMonoSize = 11,
        .canvasLabelSize = 11.5,
        .canvasMathSize = 19,
    };
}

// Shared by both github themes. The heading sizes are 2, 1.5, 1.25, 1, 0.875 and 0.85 times the
// body size of 16, so the last two are smaller than body text. The mono size is also 0.85 × 16 =
// 13.6. Nothing computes these, so a new body size means working out the others again.
VeltoTypography githubTypography() {
    return {
        .bodyName = ".AppleSystemUIFont",
        .bodyBoldName = ".AppleSystemUIFontDemi",
        .bodyItalicName = ".AppleSystemUIFontItalic",
        .displayRegularNames = {".AppleSystemUIFont"},
        .displayBoldNames = {".AppleSystemUIFontDemi"},
        .monoName = "JetBrainsMonoNL-Light",
        .monoBoldName = "JetBrainsMonoNL-Bold",
        .labelName = ".AppleSystemUIFontMedium",
        .mathName = "STIX Two Math",
        .canvasBodySize = 16,
        .canvasHeadingSizes = {32, 24, 20, 16, 14, 13.6},
        .canvasMonoSize = 13.6,
        .canvasLabelSize = 12,
        .canvasMathSize = 19,
    };
}

VeltoTypography tessarwickTypography() {
    return {
        .bodyName = "Avenir Next",
        .bodyBoldName = "Avenir Next Bold",
        .bodyItalicName = "Avenir Next Italic",
        .displayRegularNames = {"Avenir Next Medium", "Avenir Next"},
        .displayBoldNames = {"AvenirNext-Heavy", "Avenir Next Heavy", "AvenirNext-Bold", "Avenir Next Bold"},
        .monoName = "JetBrainsMonoNL-Light",
        .monoBoldName = "JetBrainsMonoNL-Bold",
        .labelName = "Avenir Next Bold",
        .mathName = "STIX Two Math",
        .canvasBodySize = 15,
        .canvasHeadingSizes = {30, 22.5, 18.3, 15.75, 14.4, 13.2},
        .canvasMonoSize = 13,
        .canvasLabelSize = 12,
        .canvasMathSize = 19,
    };
}

// Starts from a copy of the standard rhythm, so a token not assigned here follows the standard
// one, and a change to it there reaches both velto themes too.
VeltoRhythm veltoRhythm() {
    VeltoRhythm rhythm = VeltoRhythm::standard;
    rhythm.pageSideMargin = 32;
    rhythm.pageTopMargin = 22;
    rhythm.maximumColumnWidth = 760;
    rhythm.bodyLineHeightFactor = 1.22;
    rhythm.codeLineHeightFactor = 1.42;
    // A third has no exact double, but the fraction holds it. VeltoRatio::scale truncates, so a
    // line height of 18 gives 6, and 20 also gives 6.
    rhythm.blockGap = {1, 3};
    rhythm.authoredBlankLineHeight = {1, 2};
    // At this theme's mono size of 11 the padding is 1 × 11 / 2 = 5.5 points, against 7 × 11 / 25
    // = 3.08 with the standard ratio.
    rhythm.inlineCodeHorizontalPaddingEm = {1, 2};
    rhythm.headingRuleOffset = 4;
    rhythm.codeSurfaceBorderAlpha = 0.08;
    rhythm.tableCellPaddingXEm = {3, 5};
    rhythm.tableCellPaddingYEm = {2, 5};
    rhythm.previewMinimumBodyPoints = 9;
    rhythm.thumbnailMinimumBodyPoints = 7.5;
    return rhythm;
}

// Also starts from the standard rhythm, so tokens not listed, such as pdfIndentStep and the caret
// timings, keep their standard values. Zeros switch a decoration off without a separate flag: an
// alpha of 0 is fully transparent, and a radius of 0 leaves square corners.
VeltoRhythm githubRhythm() {
    VeltoRhythm rhythm = VeltoRhythm::standard;
    rhythm.pageSideMargin = 45;
    rhythm.pageTopMargin = 45;
    rhythm.maximumColumnWidth = 890;
    rhythm.indentStep = 32;
    rhythm.bodyLineHeightFactor = 1.5;
    rhythm.codeLineHeightFactor = 1.45;
    rhythm.blockGap = {5, 12};
    rhythm.authoredBlankLineHeight = {1, 2};
    rhythm.quotePaddingEm = 0;
    rhythm.smallScriptScale = 0.75;
    rhythm.footnoteChipScale = 0.75;
    rhythm.footnoteChipRaise = 0.5;
    rhythm.superscriptRaise = 0.5;
    rhythm.subscriptDrop = 0.25;
    rhythm.inlineCodeHorizontalPaddingEm = {2, 5};
    rhythm.inlineCodeChipAlpha = 0.12;
    rhythm.linkUnderlineAlpha = 0;
    rhythm.highlightAlpha = 0.18;
    rhythm.headingRuleOffset = 5;
    rhythm.quoteBarWidth = 4;
    rhythm.quoteBarInset = 0;
    rhythm.calloutBarWidth = 4;
    rhythm.pdfQuoteBarAlpha = 1;
    rhythm.codeSurfacePadding = 16;
    rhythm.codeSurfaceRadius = 6;
    rhythm.codeSurfaceBorderAlpha = 0;
    rhythm.codeSurfaceReserve = {1, 1};
    rhythm.htmlSurfaceRadius = 6;
    // These ratios give whole points at a font size of 16: 16 × 13 / 16 = 13 for X and 16 × 3 / 8
    // = 6 for Y.
    rhythm.tableCellPaddingXEm = {13, 16};
    rhythm.tableCellPaddingYEm = {3, 8};
    rhythm.tableMinimumContentEm = {1, 2};
    rhythm.tableHeaderBandAlpha = 0;
    rhythm.tableZebraAlpha = 0.04;
    rhythm.pictureRadius = 0;
    rhythm.panelPadding = 16;
    rhythm.panelAccentBarRadius = 0;
    rhythm.panelLabelHeight = 24;
    rhythm.panelRadius = 6;
    return rhythm;
}

// Several colours repeat by value instead of referring to each other: quoteAccent and selection
// use the accent, link uses blueAccent, and pdfQuoteAccent uses mutedText. Changing one means
// changing its partners by hand. highContrastMutedText is lighter than mutedText, and the heading
// tints start at headingText and grow dimmer.
VeltoThemeDefinition makeVeltoDark() {
    return {
        .appearance = VeltoAppearance::dark,
        .typography = veltoTypography(),
        .background = rgb(0x111418),
        .surface = rgb(0x181D23),
        .elevatedSurface = rgb(0x20262E),
        .codeBackground = rgb(0x0D1117),
        .text = rgb(0xE7EAED),
        .headingText = rgb(0xF6F7F8),
        .mutedText = rgb(0xA3ACB5),
        .highContrastMutedText = rgb(0xC2C8CE),
        .inlineCodeText = rgb(0xDCECFF),
        .hairline = rgb(0xA0ACB8, 0.14),
        .quoteAccent = rgb(0x42CDBD),
        .pdfQuoteAccent = rgb(0xA3ACB5),
        .accent = rgb(0x42CDBD),
        .warmAccent = rgb(0xF0A15B),
        .blueAccent = rgb(0x7DB9F8),
        .link = rgb(0x7DB9F8),
        .selection = rgb(0x42CDBD, 0.32),
        .danger = rgb(0xFF7272),
        .success = rgb(0x68C995),
        .codeKeyword = rgb(0xFF8E86),
        .codeString = rgb(0x86D69A),
        .codeNumber = rgb(0x8FC7FF),
        .codeComment = rgb(0x7D8793),
        .codeType = rgb(0x70D5C0),
        .codeFunction = rgb(0xF0C36E),
        .codeProperty = rgb(0xC7A3FF),
        .codeVariable = rgb(0xD4DAE0),
        .codeConstant = rgb(0xC7A3FF),
        .codeOperator = rgb(0xC8D0D8),
        .codeTag = rgb(0xF2A766),
        .codeAttribute = rgb(0xBAC2CA),
        .codeMetadata = rgb(0x70D5E5),
        .codeBuiltin = rgb(0x9AB7FF),
        .headingTints = tints({0xF6F7F8, 0xF0F3F5, 0xE6EAED, 0xD5DADF, 0xC2CAD1, 0xA8B2BB}),
        .rhythm = veltoRhythm(),
    };
}

// Has the same repeats as makeVeltoDark, but the directions reverse on a light background:
// highContrastMutedText is darker than mutedText, and the heading tints grow lighter from
// headingText to mutedText. On the way they repeat text and highContrastMutedText, so a change to
// one of those colours has to be carried into the tints.
VeltoThemeDefinition makeVeltoLight() {
    return {
        .appearance = VeltoAppearance::light,
        .typography = veltoTypography(),
        .background = rgb(0xFBFAF7),
        .surface = rgb(0xF2F2EF),
        .elevatedSurface = rgb(0xFFFFFF),
        .codeBackground = rgb(0xF3F2EE),
        .text = rgb(0x25292E),
        .headingText = rgb(0x11151A),
        .mutedText = rgb(0x68727C),
        .highContrastMutedText = rgb(0x4F5963),
        .inlineCodeText = rgb(0x255F58),
        .hairline = rgb(0x34414C, 0.11),
        .quoteAccent = rgb(0x087F74),
        .pdfQuoteAccent = rgb(0x68727C),
        .accent = rgb(0x087F74),
        .warmAccent = rgb(0xA85B16),
        .blueAccent = rgb(0x1268B3),
        .link = rgb(0x1268B3),
        .selection = rgb(0x087F74, 0.2),
        .danger = rgb(0xB93838),
        .success = rgb(0x23754D),
        .codeKeyword = rgb(0xA12B48),
        .codeString = rgb(0x2F6B3F),
        .codeNumber = rgb(0x2B5F8F),
        .codeComment = rgb(0x646F7A),
        .codeType = rgb(0x006B5C),
        .codeFunction = rgb(0x8A4E00),
        .codeProperty = rgb(0x70459A),
        .codeVariable = rgb(0x303840),
        .codeConstant = rgb(0x70459A),
        .codeOperator = rgb(0x4D5863),
        .codeTag = rgb(0x8A4B00),
        .codeAttribute = rgb(0x4F5963),
        .codeMetadata = rgb(0x006C77),
        .codeBuiltin = rgb(0x3458A5),
        .headingTints = tints({0x11151A, 0x1A2026, 0x25292E, 0x394149, 0x4F5963, 0x68727C}),
        .rhythm = veltoRhythm(),
    };
}

// Headings share the body text colour: headingText and the first five tints equal text, and only
// the sixth drops to mutedText. highContrastMutedText equals text too, so it gives no muting. The
// hairline is opaque, and both quote accents repeat it.
VeltoThemeDefinition makeGithubLight() {
    return {
        .appearance = VeltoAppearance::light,
        .typography = githubTypography(),
        .background = rgb(0xFFFFFF),
        .surface = rgb(0xF6F8FA),
        .elevatedSurface = rgb(0xFFFFFF),
        .codeBackground = rgb(0xF6F8FA),
        .text = rgb(0x1F2328),
        .headingText = rgb(0x1F2328),
        .mutedText = rgb(0x59636E),
        .highContrastMutedText = rgb(0x1F2328),
        .inlineCodeText = rgb(0x1F2328),
        .hairline = rgb(0xD1D9E0),
        .quoteAccent = rgb(0xD1D9E0),
        .pdfQuoteAccent = rgb(0xD1D9E0),
        .accent = rgb(0x8250DF),
        .warmAccent = rgb(0x9A6700),
        .blueAccent = rgb(0x0969DA),
        .link = rgb(0x0969DA),
        .selection = rgb(0x0969DA, 0.24),
        .danger = rgb(0xD1242F),
        .success = rgb(0x1A7F37),
        .codeKeyword = rgb(0xCF222E),
        .codeString = rgb(0x0A3069),
        .codeNumber = rgb(0x0550AE),
        .codeComment = rgb(0x59636E),
        .codeType = rgb(0x6639BA),
        .codeFunction = rgb(0x6639BA),
        .codeProperty = rgb(0x0550AE),
        .codeVariable = rgb(0x953800),
        .codeConstant = rgb(0x0550AE),
        .codeOperator = rgb(0x1F2328),
        .codeTag = rgb(0x0550AE),
        .codeAttribute = rgb(0x953800),
        .codeMetadata = rgb(0x8250DF),
        .codeBuiltin = rgb(0x82071E),
        .headingTints = tints({0x1F2328, 0x1F2328, 0x1F2328, 0x1F2328, 0x1F2328, 0x59636E}),
        .rhythm = githubRhythm(),
    };
}

// Follows the pattern of makeGithubLight with a few exceptions to keep in mind when editing both:
// surface, elevatedSurface and codeBackground are one colour here, selection is a separate blue
// instead of blueAccent, and codeTag has its own colour instead of sharing codeProperty's.
VeltoThemeDefinition makeGithubDark() {
    return {
        .appearance = VeltoAppearance::dark,
        .typography = githubTypography(),
        .background = rgb(0x0D1117),
        .surface = rgb(0x151B23),
        .elevatedSurface = rgb(0x151B23),
        .codeBackground = rgb(0x151B23),
        .text = rgb(0xF0F6FC),
        .headingText = rgb(0xF0F6FC),
        .mutedText = rgb(0x9198A1),
        .highContrastMutedText = rgb(0xF0F6FC),
        .inlineCodeText = rgb(0xF0F6FC),
        .hairline = rgb(0x3D444D),
        .quoteAccent = rgb(0x3D444D),
        .pdfQuoteAccent = rgb(0x3D444D),
        .accent = rgb(0xAB7DF8),
        .warmAccent = rgb(0xD29922),
        .blueAccent = rgb(0x4493F8),
        .link = rgb(0x4493F8),
        .selection = rgb(0x1F6FEB, 0.35),
        .danger = rgb(0xF85149),
        .success = rgb(0x3FB950),
        .codeKeyword = rgb(0xFF7B72),
        .codeString = rgb(0xA5D6FF),
        .codeNumber = rgb(0x79C0FF),
        .codeComment = rgb(0x9198A1),
        .codeType = rgb(0xD2A8FF),
        .codeFunction = rgb(0xD2A8FF),
        .codeProperty = rgb(0x79C0FF),
        .codeVariable = rgb(0xFFA657),
        .codeConstant = rgb(0x79C0FF),
        .codeOperator = rgb(0xF0F6FC),
        .codeTag = rgb(0x7EE787),
        .codeAttribute = rgb(0xFFA657),
        .codeMetadata = rgb(0xD2A8FF),
        .codeBuiltin = rgb(0xF85149),
        .headingTints = tints({0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0xF0F6FC, 0x9198A1}),
        .rhythm = githubRhythm(),
    };
}

// The code colours come from VeltoDarculaScheme::Wired, so an edit there recolours this theme; the
// other colours are set here. The rhythm is the unaltered standard one, so any change to
// VeltoRhythm::standard shows up here. The first two heading tints equal headingText, and the last
// equals mutedText.
VeltoThemeDefinition makeTessarwick() {
    namespace Wired = VeltoDarculaScheme::Wired;
    return {
        .appearance = VeltoAppearance::dark,
        .typography = tessarwickTypography(),
        .background = rgb(0x0F1318),
        .surface = rgb(0x141B22),
        .elevatedSurface = rgb(0x171D24),
        .codeBackground = rgb(0x070A0E),
        .text = rgb(0xEDF3F8),
        .headingText = rgb(0xF3F8FC),
        .mutedText = rgb(0x9BA9B7),
        .highContrastMutedText = rgb(0xC3D0DC),
        .inlineCodeText = rgb(0xDCECFF),
        .hairline = rgb(0x98B0C9, 0.18),
        .quoteAccent = rgb(0x28B39A),
        .pdfQuoteAccent = rgb(0x9BA9B7),
        .accent = rgb(0x28B39A),
        .warmAccent = rgb(0xF08A4B),
        .blueAccent = rgb(0x72A7FF),
        .link = rgb(0x91CAFF),
        .selection = rgb(0x28B39A, 0.42),
        .danger = rgb(0xFF7D7D),
        .success = rgb(0x7ECB9F),
        .codeKeyword = Wired::keyword,
        .codeString = Wired::string,
        .codeNumber = Wired::number,
        .codeComment = Wired::comment,
        .codeType = Wired::type,
        .codeFunction = Wired::function,
        .codeProperty = Wired::property,
        .codeVariable = Wired::variable,
        .codeConstant = Wired::constant,
        .codeOperator = Wired::operatorSymbol,
        .codeTag = Wired::tag,
        .codeAttribute = Wired::attribute,
        .codeMetadata = Wired::metadata,
        .codeBuiltin = Wired::builtin,
        .headingTints = tints({0xF3F8FC, 0xF3F8FC, 0xDCECFF, 0xC9DEF4, 0xB8CDE1, 0x9BA9B7}),
        .rhythm = VeltoRhythm::standard,
    };
}

} // namespace

// The reference stays valid until static objects are destroyed at program exit. Each branch has
// its own static, so asking for one theme doesn't build the others. If a maker throws, for
// instance when memory runs out, its static stays unset and the next call tries again. The makers
// can read VeltoRhythm::standard even during static initialisation, because it is constexpr.
const VeltoThemeDefinition& sharedDefinition(VeltoThemeName name) {
    switch (name) {
    case VeltoThemeName::veltoDark: {
        static const VeltoThemeDefinition kept = makeVeltoDark();
        return kept;
    }
    case VeltoThemeName::veltoLight: {
        static const VeltoThemeDefinition kept = makeVeltoLight();
        return kept;
    }
    case VeltoThemeName::githubLight: {
        static const VeltoThemeDefinition kept = makeGithubLight();
        return kept;
    }
    case VeltoThemeName::githubDark: {
        static const VeltoThemeDefinition kept = makeGithubDark();
        return kept;
    }
    // Leaves the switch so that the function ends in a return whatever the value is. With no
    // default label, compilers can warn about a new name that lacks a case; until it gets one, it
    // would receive tessarwick's definition.
    case VeltoThemeName::tessarwick:
        break;
    }
    static const VeltoThemeDefinition kept = makeTessarwick();
    return kept;
}

// Returning by value copies the kept definition, so a caller can alter its own without affecting
// later requests.
VeltoThemeDefinition definition(VeltoThemeName name) { return sharedDefinition(name); }

// Either member of a pair leads to the same result, since only the system appearance decides
// between them: when following a dark system, both veltoLight and veltoDark give veltoDark.
// Resolving the result again changes nothing.
VeltoThemeName resolvedName(VeltoThemeName selected, bool followsSystemAppearance,
                            VeltoAppearance systemAppearance) {
    if (!followsSystemAppearance) {
        return selected;
    }
    bool dark = systemAppearance == VeltoAppearance::dark;
    switch (selected) {
    case VeltoThemeName::veltoDark:
    case VeltoThemeName::veltoLight:
        return dark ? VeltoThemeName::veltoDark : VeltoThemeName::veltoLight;
    case VeltoThemeName::githubLight:
    case VeltoThemeName::githubDark:
        return dark ? VeltoThemeName::githubDark : VeltoThemeName::githubLight;
    case VeltoThemeName::tessarwick:
        break;
    }
    return selected;
}

} // namespace velto::VeltoThemeCatalog
