#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::FrontMatterFeature {

// "FrontMatter": the metadata block opened by '---' at byte 0 of the document
// when its closing '---' is already in reach; one leaf whose keys are marked.
// Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::FrontMatterFeature
