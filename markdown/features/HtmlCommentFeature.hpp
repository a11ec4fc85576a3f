#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::HtmlCommentFeature {

// "HtmlComment": "<!--" ... "-->" as a block starting a line (possibly over
// several lines, every line markup) and, through the inline engine, inside a
// line of text. Built once.
const MarkdownFeature& feature();

} // namespace velto::HtmlCommentFeature
