#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::InlineCodeFeature {

// The "InlineCode" inline feature record, built once on first use.
const MarkdownFeature& feature();

} // namespace velto::InlineCodeFeature
