#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::LineBreakFeature {

// The "LineBreak" inline feature record, built once on first use.
const MarkdownFeature& feature();

} // namespace velto::LineBreakFeature
