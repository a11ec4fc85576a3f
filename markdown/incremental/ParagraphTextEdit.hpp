#pragma once

#include <cstdint>

#include "markdown/base/ByteRange.hpp"

namespace velto {

class InlineEngine;
class MarkdownSource;

// Which edits of a paragraph's text leave the checkpoints inside the
// paragraph right once their offsets and counters are shifted. Both answer
// for one edit from the bytes it inserted, `inserted` (possibly empty) in
// the coordinates after it, read from `source` as it is after it; the
// caller knows what it removed.
namespace ParagraphTextEdit {

// The longest stretch read on either side of an insertion.
inline constexpr uint64_t maximumLineBytes = 4096;
// How far back an opening bracket may stand: the longest link label and a little.
inline constexpr uint64_t labelReachBytes = 1024;

// True, for an edit that removed only ASCII letters if any, when the
// paragraph's inline constructs are the same after it, each moved with the
// text: ASCII letters typed or removed next to a letter that stays (or a
// space typed after a letter, before a letter, a space or the line's end,
// outside brackets and parentheses), on a
// line with no '<', '&' or '\', in a run of word bytes with no ':', '@' or
// '.', and not inside brackets that may hold a label near its longest or a
// callout's kind. Letters change no delimiter run's flanking and no line's block
// start; what reads letters by name (tags, entities, schemes, bare
// addresses, shortcodes) or by count (link labels) is kept clear of.
bool keepsInlineStructure(const MarkdownSource& source, ByteRange inserted);

// True when the inserted bytes can begin no inline construct, so a
// paragraph's prefix that was plain text stays plain text whatever the edit
// removed from it.
bool keepsPlainText(const MarkdownSource& source, const InlineEngine& engine, ByteRange inserted);

} // namespace ParagraphTextEdit
} // namespace velto
