#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::HeadingFeature {

// "Heading": ATX headings as one-line blocks, and setext headings by
// rewriting the paragraph above an underline. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::HeadingFeature
