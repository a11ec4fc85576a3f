#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::LinkFeature {

// "Link": link reference definitions as leaf blocks; the bracket bytes of
// inline links, images and reference links are its inline delimiters.
// Built once, on first use.
const MarkdownFeature& feature();

} // namespace velto::LinkFeature
