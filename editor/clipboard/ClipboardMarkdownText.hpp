#pragma once

#include <string>
#include <string_view>

// Text rules of the paste converters, shared by the HTML and RTF readers.
namespace velto::ClipboardMarkdownText {

// Character references resolved, then each Markdown-special scalar
// (# * < > [ \ ] _ ` ~ |) preceded by a backslash.
std::string markdownEscaped(std::string_view text);

// `text` between two backtick fences one longer than its longest backtick
// run, without padding; the empty text gives two backticks.
std::string inlineCodeSpan(std::string_view text);

// The length of the longest run of backticks in `text`.
std::size_t longestBacktickRun(std::string_view text);

// Runs of white space characters collapsed to one space; one space kept at
// each end that had white space; white space alone gives one space.
std::string collapsedWhitespace(std::string_view text);

} // namespace velto::ClipboardMarkdownText
