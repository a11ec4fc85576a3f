#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::IndentedCodeBlockFeature {

// "IndentedCodeBlock": a greedy leaf of lines indented by four columns or
// more; blank lines stay inside. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::IndentedCodeBlockFeature
