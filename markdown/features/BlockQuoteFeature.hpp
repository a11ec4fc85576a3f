#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::BlockQuoteFeature {

// "BlockQuote": a container of '>' lines. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::BlockQuoteFeature
