#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "editor/commands/EditorCommand.hpp"
#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// Pure planners of the formatting commands: inline toggles, line prefixes,
// task boxes, headings, fences, rules, links and clearing formatting. Each
// reads the source, the selection and, where named, the parsed spans, and
// returns a structural plan or nothing; none edits anything.
namespace EditorCommands {

enum class HeadingScaleDirection : uint8_t {
    larger,  // towards level 1
    smaller, // towards a paragraph
};

// Inline toggles.

// The inline marker of a command, or none for a command that is not inline.
std::optional<std::string> inlineMarker(EditorCommand command);

// Adds, removes or extends a pair of `marker` around the selection, closing
// and reopening crossing formatting so the result nests. Nothing when refused.
std::optional<EditPlan> toggleInline(std::string_view marker, EditorSelection selection,
                                     const MarkdownSource& source, std::span<const SyntaxSpan> spans);

// Line prefixes, task boxes and headings.

// Inserts `prefix` on every line the selection touches, or removes it when
// every such line carries it.
std::optional<EditPlan> toggleLinePrefix(std::string_view prefix, EditorSelection selection,
                                         const MarkdownSource& source);

// Checks or unchecks the three-byte task box `box`; caret after it.
std::optional<EditPlan> toggleTaskBox(ByteRange box, const MarkdownSource& source);

// Removes one leading tab, or up to four leading spaces, from each touched line.
std::optional<EditPlan> outdent(EditorSelection selection, const MarkdownSource& source);

// The ATX level (1 to 6) of the block at `offset`, 0 when it is no heading.
int headingLevel(uint64_t offset, const MarkdownSource& source, std::span<const SyntaxSpan> spans);

// Rewrites the ATX marker of the block at the focus for `level` (0 removes it,
// above 6 counts as 6). Nothing when the block already has that marker.
std::optional<EditPlan> setHeadingLevel(int level, EditorSelection selection, const MarkdownSource& source,
                                        std::span<const SyntaxSpan> spans);

// One heading level up or down from the block at the focus.
std::optional<EditPlan> scaleHeading(HeadingScaleDirection direction, EditorSelection selection,
                                     const MarkdownSource& source, std::span<const SyntaxSpan> spans);

// Fences, rules, links and clearing.

// Puts `fence` on its own line before and after the lines the selection touches.
std::optional<EditPlan> wrapBlock(std::string_view fence, EditorSelection selection, const MarkdownSource& source);

// A thematic break after the line holding the selection's end.
std::optional<EditPlan> insertHorizontalRule(EditorSelection selection, const MarkdownSource& source);

// A link template around the selection, caret where the user types next.
std::optional<EditPlan> hyperlink(EditorSelection selection, const MarkdownSource& source);

// Removes the first of "**", "~~", "*" and a backtick that encloses the
// selection (just inside or just outside it); nothing when none does.
std::optional<EditPlan> clearInlineFormat(EditorSelection selection, const MarkdownSource& source);

} // namespace EditorCommands

} // namespace velto
