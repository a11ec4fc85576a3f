#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/editing/EditPlan.hpp"
#include "editor/editing/EditorSelection.hpp"
#include "editor/presentation/EditorInlineCodePresentation.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// Pure planners for what the keyboard does to the text: literal insertion,
// replacement and deletion, and the structure-aware Return and Delete keys.
// They read the source and the parsed spans of the region and return a plan
// (or nothing); none edits anything.
namespace EditorTypingCommands {

// The Markdown prefix of one line. A heading marker excludes a list marker
// and a task box (and the reverse); a task box requires a list marker.
struct LinePrefix {
    uint64_t lineStart = 0;
    ByteRange indent;                       // spaces and tabs at the line start
    std::vector<ByteRange> quotes;          // each ">" with at most one space after it
    std::optional<ByteRange> listMarker;    // bullet or number, with the blanks after it
    std::optional<int64_t> ordinalValue;    // the number of an ordered marker
    std::optional<uint8_t> ordinalDelimiter; // "." or ")"
    std::optional<ByteRange> taskMarker;    // "[ ]", "[x]" or "[X]" with the blanks after it
    std::optional<ByteRange> headingMarker; // one to six "#" and one space
    uint64_t contentStart = 0;

    friend bool operator==(const LinePrefix&, const LinePrefix&) = default;
};

enum class LiteralDeletionDirection : uint8_t {
    backwardCharacter = 0,
    forwardCharacter = 1,
    backwardWord = 2,
    forwardWord = 3,
    toLineStart = 4,
    toLineEnd = 5,
    toParagraphStart = 6,
    toParagraphEnd = 7,
};

// Replaces the selection's range by `bytes`; caret after them.
EditPlan literalInsertion(std::vector<uint8_t> bytes, EditorSelection selection, UndoCoalescingClass coalescing,
                          EditorEditPresentationIntent presentationIntent);

// Replaces `range` by `bytes` with the given selection after; intent none.
EditPlan literalReplacement(ByteRange range, std::vector<uint8_t> bytes, EditorSelection selectionAfter,
                            UndoCoalescingClass coalescing);

// Deletes the selection, or from the caret to `destination`; nothing when
// they meet. Caret at the lower end; class deletion.
std::optional<EditPlan> literalDeletion(EditorSelection selection, const MarkdownSource& source,
                                        uint64_t destination);

// The Return key: continues or ends list items and quotes, closes a fence
// just opened, splits an empty inline pair being typed. Class structural.
EditPlan contextualReturn(EditorSelection selection, const MarkdownSource& source,
                          std::optional<ByteRange> inputting, std::span<const SyntaxSpan> spans,
                          const ParseContext& parseContext);

// Typing that makes the caret's line, inside a fenced block, equal to the
// block's closing fence on the next line: the partial line goes and the
// caret steps over the existing fence, so the block keeps one closing fence.
// Nothing for any other typing.
std::optional<EditPlan> closingFenceStepOver(std::span<const uint8_t> typed, EditorSelection selection,
                                             const MarkdownSource& source, std::span<const SyntaxSpan> spans);

// A deletion key: removes an empty inline pair being typed, rendered atoms
// (inline code characters, images, links around an image) as a whole when
// `visualAtoms`, and empty list items; otherwise a literal deletion.
std::optional<EditPlan> contextualDeletion(EditorSelection selection, const MarkdownSource& source,
                                           LiteralDeletionDirection direction, uint64_t destination,
                                           std::span<const SyntaxSpan> spans, bool visualAtoms,
                                           std::optional<ByteRange> inputting,
                                           std::optional<uint64_t> visibleCharacterDestination,
                                           std::span<const EditorInlineCodePresentation> inlineCodePresentations);

// The prefix of the line holding `offset` (clamped to the text).
LinePrefix prefix(uint64_t offset, const MarkdownSource& source);

// Whether the line holding `offset` lies inside a fenced or indented code block.
bool lineIsCode(uint64_t offset, const MarkdownSource& source, std::span<const SyntaxSpan> spans);

} // namespace EditorTypingCommands

} // namespace velto
