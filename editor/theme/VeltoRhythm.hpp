#pragma once

#include <cstdint>

#include "editor/theme/VeltoRatio.hpp"

namespace velto {

// The spacing, proportion, opacity and timing tokens of a theme. Points are
// layout points before zoom; an "Em" token is a fraction of the font size it
// applies to; an alpha is an opacity laid over a theme colour; durations are
// seconds. A default-constructed rhythm holds the standard values.
struct VeltoRhythm {
    double pageSideMargin = 28;
    double pageTopMargin = 24;
    double maximumColumnWidth = 1026;
    double indentStep = 22;
    double pdfIndentStep = 18;
    double pdfBodyPointSize = 11;
    double bodyLineHeightFactor = 1.2;
    double codeLineHeightFactor = 1.55;
    VeltoRatio blockGap{1, 2};                // of the body line height
    VeltoRatio authoredBlankLineHeight{1, 1}; // of the body line height
    double quotePaddingEm = 0.72;
    double smallScriptScale = 0.7;
    double footnoteChipScale = 0.72;
    double footnoteChipRaise = 0.28;
    double superscriptRaise = 0.33;
    double subscriptDrop = 0.15;
    VeltoRatio inlineCodeHorizontalPaddingEm{7, 25};
    double inlineCodeChipAlpha = 0.08;
    double linkUnderlineAlpha = 0.38;
    double highlightAlpha = 0.3;
    double headingRuleOffset = 6;
    double quoteBarWidth = 3.5;
    double quoteBarInset = 4;
    double calloutBarWidth = 3;
    double pdfQuoteBarAlpha = 0.5;
    double codeSurfacePadding = 10;
    double codeSurfaceRadius = 9;
    double codeSurfaceBorderAlpha = 0.2;
    int32_t codeInsetSpaces = 2;            // in widths of a space
    VeltoRatio codeSurfaceReserve{1, 2};    // of a line height
    double htmlSurfaceRadius = 4;
    VeltoRatio tableCellPaddingXEm{4, 5};
    VeltoRatio tableCellPaddingYEm{3, 5};
    VeltoRatio tableMinimumContentEm{8, 15};
    double tableHeaderBandAlpha = 0.105;
    double tableZebraAlpha = 0.025;
    double pictureRadius = 7;
    double panelPadding = 14;
    double panelAccentBarWidth = 4;
    double panelAccentBarRadius = 2;
    double panelLabelHeight = 22;
    double panelLabelChipRadius = 6;
    double panelRadius = 8;
    double caretWidth = 2;
    double caretBlinkOnDuration = 0.5;
    double caretBlinkFadeOutDuration = 0.125;
    double caretBlinkOffDuration = 0.25;
    double caretBlinkFadeInDuration = 0.125;
    double findMatchAlpha = 0.35;
    double inputtingAlpha = 0.16;
    double previewMinimumBodyPoints = 10;
    double thumbnailMinimumBodyPoints = 8;
    double tokenEstimateHorizontalPadding = 8;
    double tokenEstimateVerticalPadding = 4;
    double tokenEstimateBottomInset = 12;
    double tokenEstimateTrailingInset = 12;
    double tokenEstimateCornerRadius = 7;
    double tokenEstimateBackgroundAlpha = 0.82;
    double tokenEstimateTextAlpha = 0.82;

    // The standard rhythm: the rhythm of a definition built without one and
    // the source of the canvas's static layout constants.
    static const VeltoRhythm standard;

    // (numerator × size) / denominator of inlineCodeHorizontalPaddingEm, in
    // doubles; a zero denominator gives an infinite or NaN padding.
    double inlineCodeHorizontalPadding(double monoPointSize) const {
        return static_cast<double>(inlineCodeHorizontalPaddingEm.numerator) * monoPointSize /
               static_cast<double>(inlineCodeHorizontalPaddingEm.denominator);
    }

    friend bool operator==(const VeltoRhythm&, const VeltoRhythm&) = default;
};

inline constexpr VeltoRhythm VeltoRhythm::standard{};

} // namespace velto
