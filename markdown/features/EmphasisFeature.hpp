#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::EmphasisFeature {

// The "Emphasis" inline feature record, built once on first use.
const MarkdownFeature& feature();

} // namespace velto::EmphasisFeature
