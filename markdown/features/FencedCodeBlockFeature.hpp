#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::FencedCodeBlockFeature {

// "FencedCodeBlock": a greedy leaf from an opening fence to its closing
// fence (or the end of its container). Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::FencedCodeBlockFeature
