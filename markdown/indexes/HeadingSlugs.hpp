#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

// Anchor slugs of headings, so that a link to '#' and a slug can be followed
// to its heading.
namespace velto::HeadingSlugs {

// Titles kept before the stream stops (the window that passes it is kept whole).
inline constexpr std::size_t maximumTitles = 4096;

// One slug per heading in document order, de-duplicated: a repeated slug gets
// '-' and the number of earlier headings with that slug.
std::vector<std::string> slugs(const MarkdownSource& source, const ContainerEngine& engine);

// The slug of one heading's text.
std::string slug(std::string_view title);

} // namespace velto::HeadingSlugs
