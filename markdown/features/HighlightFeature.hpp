#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::HighlightFeature {

// The "Highlight" inline feature record, built once on first use.
const MarkdownFeature& feature();

} // namespace velto::HighlightFeature
