#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::HtmlBlockFeature {

// "HtmlBlock": raw HTML blocks under six start conditions. Every line is inline
// text, which the inline engine hands to the HTML flow recogniser. Built once.
const MarkdownFeature& feature();

} // namespace velto::HtmlBlockFeature
