#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::ParagraphFeature {

// "Paragraph": the leaf every other block may interrupt or rewrite; claims
// every non-blank line no other feature claims. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::ParagraphFeature
