#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::FootnoteFeature {

// "Footnote": definitions '[^label]: text' as leaf blocks continued by lines
// indented four columns or more; references are matched by the inline engine.
// Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::FootnoteFeature
