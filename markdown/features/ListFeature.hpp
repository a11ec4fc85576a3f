#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::ListFeature {

// "List": list items (bullet, ordered and task items) as containers, each
// naming its parent list by kind and marker byte. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::ListFeature
