#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/clipboard/ClipboardNode.hpp"
#include "editor/clipboard/ClipboardParse.hpp"
#include "editor/clipboard/EditorClipboardLimits.hpp"
#include "editor/clipboard/EditorClipboardPayload.hpp"

// The clipboard conversions of the editor, copy and paste. All are pure and
// all-or-nothing: a conversion that meets a limit gives nothing, never a
// truncated text; the caller decides the fallback.
namespace velto::EditorClipboard {

// ---- Copy ----

// The one parse of a Markdown text for the copy writers.
ClipboardParse parse(std::string_view text, const EditorClipboardLimits& limits);

// The derived flavours of one copy, built from one tree in this order.
struct Flavours {
    std::string plainText;
    std::string html;
    std::vector<uint8_t> rtf;

    friend bool operator==(const Flavours&, const Flavours&) = default;
};
// Builds the node tree of `parse` and the three derived flavours; nothing
// when any of them does not fit `maximumOutputBytes`.
std::optional<Flavours> flavours(const ClipboardParse& parse);

// The four flavours of a copy of `markdown`, or nothing when the input
// exceeds `maximumInputBytes` or a flavour exceeds `maximumOutputBytes`.
std::optional<EditorClipboardPayload> payload(std::string_view markdown, const EditorClipboardLimits& limits);
// The plain-text flavour alone, built exactly as for a copy (so nothing when
// any flavour fails).
std::optional<std::string> plainTextFromMarkdown(std::string_view markdown, const EditorClipboardLimits& limits);

// The plain text of a node tree, trimmed of newlines at both ends; nothing
// when it does not fit.
std::optional<std::string> plainText(std::span<const std::unique_ptr<ClipboardNode>> roots,
                                     const ClipboardParse& parse);

// The HTML fragment page around a written body: 67 bytes before, 32 after.
inline constexpr std::string_view htmlFragmentHead =
    "<html><head><meta charset=\"utf-8\"></head><body><!--StartFragment-->";
inline constexpr std::string_view htmlFragmentTail = "<!--EndFragment--></body></html>";
// The RTF document head (66 bytes): Helvetica as font 0, Courier New as font
// 1 for code, one fallback character after each Unicode escape.
inline constexpr std::string_view rtfHeader =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier New;}}\\uc1\n";

// ---- Paste ----

// Markdown of pasted HTML, or the pasteboard's plain text when the
// conversion merged lines that the plain text keeps apart.
std::optional<std::string> markdownFromHTML(std::string_view html, const std::optional<std::string>& plainText,
                                            const EditorClipboardLimits& limits);
// Plain text of pasted HTML, through its Markdown.
std::optional<std::string> plainTextFromHTML(std::string_view html, const EditorClipboardLimits& limits);

// Markdown of pasted RTF, or the pasteboard's plain text as for HTML.
std::optional<std::string> markdownFromRTF(std::span<const uint8_t> rtf, const std::optional<std::string>& plainText,
                                           const EditorClipboardLimits& limits);
// Plain text of pasted RTF, through its Markdown.
std::optional<std::string> plainTextFromRTF(std::span<const uint8_t> rtf, const EditorClipboardLimits& limits);

} // namespace velto::EditorClipboard
