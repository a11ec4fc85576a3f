#pragma once

#include <cstdint>
#include <optional>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/CalloutKind.hpp"

namespace velto {

// Pure planners of the block-level commands: tables, callouts, task status,
// indentation, paragraphs around a block, block deletion, link references and
// images. Every plan is structural; none edits anything.
namespace EditorBlockCommands {

// An empty two-column table after the line holding the selection's end.
EditPlan insertTable(EditorSelection selection, const MarkdownSource& source);

// Quotes the touched lines under a callout header of `kind`; on a callout
// (its header line, or a quoted line below one) removes the header and
// unquotes the callout's lines instead, whatever its kind.
std::optional<EditPlan> toggleCallout(CalloutKind kind, EditorSelection selection, const MarkdownSource& source);

// The three bytes "[ ]", "[x]" or "[X]" of the task box on the line holding `offset`.
std::optional<ByteRange> taskMarkerRange(uint64_t offset, const MarkdownSource& source);

// Checks or unchecks the task box on the focus's line.
std::optional<EditPlan> toggleTaskStatus(EditorSelection selection, const MarkdownSource& source);

// Four spaces before every touched line.
std::optional<EditPlan> indent(EditorSelection selection, const MarkdownSource& source);

// An empty paragraph before the first touched line, or after the last one.
std::optional<EditPlan> insertParagraphBefore(EditorSelection selection, const MarkdownSource& source);
EditPlan insertParagraphAfter(EditorSelection selection, const MarkdownSource& source);

// Deletes the run of non-blank lines around the selection with its final line feed.
std::optional<EditPlan> deleteBlock(EditorSelection selection, const MarkdownSource& source);

// A reference link at the selection and its definition in a new paragraph after the line.
EditPlan insertLinkReference(EditorSelection selection, const MarkdownSource& source);

// An image template; a selection becomes its description.
EditPlan insertImage(EditorSelection selection, const MarkdownSource& source);

} // namespace EditorBlockCommands

} // namespace velto
