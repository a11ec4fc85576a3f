#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::SyntaxHighlightFeature {

// The "SyntaxHighlight" record, built once on first use and registered last.
// It carries no hooks: fenced code is coloured by `SyntaxHighlightPlanner`,
// which presentation calls per block.
const MarkdownFeature& feature();

} // namespace velto::SyntaxHighlightFeature
