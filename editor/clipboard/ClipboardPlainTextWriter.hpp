#pragma once

#include <cstdint>

#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/ClipboardParse.hpp"
#include "editor/clipboard/ClipboardTextWriter.hpp"

namespace velto {

// Writes one node and its subtree as plain text: the text without markup,
// with paragraph and line breaks, list numbers and tab-separated table cells.
// False at the first piece that did not fit (the writer keeps what came
// before).
bool writePlainText(const ClipboardNode& node, ClipboardTextWriter& writer, const ClipboardParse& parse);

// The number an ordered list's first item starts with (1 when its marker
// has none).
uint64_t listStartNumber(const ClipboardNode& list, const ClipboardParse& parse);

} // namespace velto
