#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::TableFeature {

// "Table": a delimiter row under a paragraph's last line turns that line into
// a table header; the table then takes one body row per line until a blank
// line, an interrupting block or its row cap. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::TableFeature
