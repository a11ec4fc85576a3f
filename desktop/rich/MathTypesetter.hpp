#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "desktop/rich/MathLayoutWork.hpp"
#include "desktop/rich/MathRenderLimits.hpp"
#include "desktop/rich/MathTypesetResult.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/theme/VeltoTheme.hpp"
#include "markdown/base/Clock.hpp"
#include "markdown/math/MathNode.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto {

// Typesets math formulas into attributed text whose two-dimensional parts
// are attachment cells. Holds no state besides the process's math cache.
// Runs on any thread.
namespace MathTypesetter {

// Sizes relative to the font size of a call.
inline constexpr double textFactor = 0.92;
inline constexpr double radicalSignFactor = 1.12;
inline constexpr double delimiterFactor = 1.16;
inline constexpr double largeOperatorFactor = 1.28; // in display only
inline constexpr double fractionFactor = 0.76;
inline constexpr double scriptFactor = 0.68;        // one script alone, over and under parts
inline constexpr double scriptPairFactor = 0.66;    // subscript and superscript together
inline constexpr double matrixCellFactor = 0.88;
inline constexpr double superscriptOffset = 0.48;
inline constexpr double subscriptOffset = -0.24;
// Absolute kerns and gaps, in points.
inline constexpr double baseKern = 0.1;
inline constexpr double operatorKern = 0.1;
inline constexpr double largeOperatorKern = 0.35;
inline constexpr double radicandLift = 1;
inline constexpr double displayFractionScale = 1.05;
inline constexpr double inlineFractionScale = 0.92;

inline constexpr int64_t rendererVersion = 2;

// Typesets one formula under the budgets, answering from the process's math
// cache when it can. Never throws: every failure is a fallback result (the
// source in the monospaced face, in the danger colour, its diagnostic as
// tool tip) with one diagnostic. `isCancelled` (may be empty) is asked on
// the calling thread; `clock` times the deadline, the parse and the layout.
MathTypesetResult typeset(std::string_view source, const VeltoTheme& theme, double fontSize, bool display,
                          const MarkdownLimits& markdownLimits = MarkdownLimits::standard(),
                          const MathRenderLimits& renderLimits = MathRenderLimits::screen(),
                          const std::function<bool()>& isCancelled = {}, const MonotonicClock& clock = bootTimeClock());

// `typeset` with the standard limits, the screen budget and no cancellation:
// the text and its printed diagnostics.
std::pair<std::shared_ptr<const VeltoAttributedLine>, std::vector<std::string>>
attributedString(std::string_view source, const VeltoTheme& theme, double fontSize, bool display,
                 const MonotonicClock& clock = bootTimeClock());

// Empties the process's math cache.
void clearMemoryCache();

// Symbols, spaces, radical signs and delimiters: the display face at the
// size (regular), the `text` colour and the base kern, with the math face
// as the preferred fallback.
VeltoTextAttributes baseAttributes(const VeltoTheme& theme, double fontSize);

// One node laid out at `fontSize`; every visit is charged to `work`, and a
// refused visit (and every later one) gives an empty text.
VeltoAttributedLine layout(const MathNode& node, const VeltoTheme& theme, double fontSize, bool display,
                           MathLayoutWork& work);

} // namespace MathTypesetter

} // namespace velto
