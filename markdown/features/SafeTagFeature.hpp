#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::SafeTagFeature {

// "SafeTag": the inline tags sub, sup and ins around ordinary inline content,
// paired by the inline engine. Built once.
const MarkdownFeature& feature();

} // namespace velto::SafeTagFeature
