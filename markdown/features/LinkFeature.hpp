#pragma once

#include <cstdint>
#include <optional>

#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto::LinkFeature {

// "Link": link reference definitions as leaf blocks; the bracket bytes of
// inline links, images and reference links are its inline delimiters.
// Built once, on first use.
const MarkdownFeature& feature();

// Where the content of the definition open in `state` ends, when it goes on
// past the boundary the state stands at (its label, destination or title is
// not over): a window that must hold whole definitions reaches that far.
std::optional<uint64_t> runningDefinitionEnd(const ParserState& state);

} // namespace velto::LinkFeature
