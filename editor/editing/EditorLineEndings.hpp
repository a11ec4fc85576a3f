#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// The line ending a document already uses, and plans and text brought to it,
// so that a typed or pasted line break never mixes endings in one file.
namespace EditorLineEndings {

// The document's first line ending: CR LF, a lone CR, or LF; LF when the
// text has no line ending yet.
std::vector<uint8_t> of(const MarkdownSource& source);

// `bytes` with every line break (CR LF, lone CR, lone LF) written as `ending`.
std::vector<uint8_t> normalized(std::span<const uint8_t> bytes, std::span<const uint8_t> ending);

// The plan with every lone line feed its edits insert written as `ending`
// (a CR LF already there stays), and its selection after moved to match.
// The planners write a line break as one line feed.
EditPlan adopting(EditPlan plan, std::span<const uint8_t> ending);

// The plan adopting the line ending of `source`, the text it applies to.
EditPlan adopting(EditPlan plan, const MarkdownSource& source);

} // namespace EditorLineEndings

} // namespace velto
