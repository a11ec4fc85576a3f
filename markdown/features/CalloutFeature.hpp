#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::CalloutFeature {

// "Callout": a block quote whose first line names a kind ("[!NOTE]") and an
// optional title; later lines are quote lines. Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::CalloutFeature
