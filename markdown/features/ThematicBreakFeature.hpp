#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::ThematicBreakFeature {

// "ThematicBreak": a one-line block of three or more '*', '-' or '_'.
// Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::ThematicBreakFeature
