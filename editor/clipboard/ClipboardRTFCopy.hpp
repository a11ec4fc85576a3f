#pragma once

#include <string_view>

#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/ClipboardParse.hpp"
#include "editor/clipboard/ClipboardTextWriter.hpp"

// The RTF flavour of a copy: bold, italic, struck-out and monospaced runs,
// list bullets and numbers, tab-separated table rows and line breaks, in the
// two fonts of the document head. False at the first piece that did not fit.
namespace velto {

// One node and its subtree.
bool writeRTF(const ClipboardNode& node, ClipboardRTFWriter& writer, const ClipboardParse& parse);

// `text` as RTF: "\", "{" and "}" escaped, line feeds as "\line ", carriage
// returns dropped, printable ASCII as itself and every other scalar as
// "\uN?" (UTF-16 units as signed 16-bit numbers). One piece per scalar.
bool appendRTFEscaped(std::string_view text, ClipboardRTFWriter& writer);

} // namespace velto
