#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::MathFeature {

// "Math": display formulas as blocks ("$$" or bracket delimiter lines, or one
// line "$$x$$"), and inline formulas through the inline engine. Built once.
const MarkdownFeature& feature();

} // namespace velto::MathFeature
