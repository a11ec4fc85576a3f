#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "markdown/highlight/SyntaxHighlightLimits.hpp"
#include "markdown/highlight/SyntaxHighlightPlan.hpp"

namespace velto {

// Colours the text of one fenced code block. Pure: keeps nothing between
// calls and may run on any thread, concurrently with other calls.
namespace SyntaxHighlightPlanner {

// The 33 accepted language words (lower case), aliases included. Built once.
const std::unordered_set<std::string_view>& supportedLanguages();

// The canonical name of a supported, already lowercased language word
// ("yml" -> "yaml", "c++" -> "cpp"); none for an unsupported word.
std::optional<std::string_view> canonicalLanguage(std::string_view lowercasedLanguage);

// UTF-8 byte count of UTF-16 text; an unpaired surrogate counts as U+FFFD.
uint64_t utf8Length(std::u16string_view text);

// Plans the colouring of `text` (UTF-16). `language` is the language word of
// the block's info string (UTF-8) as the caller found it; it is lowercased
// (full Unicode mapping) and not trimmed. `isCancelled` is called on this
// thread once at the start and then at scan positions that are multiples of
// 1024; an empty function never cancels.
//
// Returns none only when cancelled. Otherwise: an oversized text or too many
// tokens give an empty plan flagged `reachedLimit` (never partial tokens); an
// absent or unsupported language an empty plan that was not highlighted;
// plain text an empty highlighted plan; else the tokens, highlighted.
std::optional<SyntaxHighlightPlan> plan(std::u16string_view text, std::optional<std::string_view> language,
                                        const SyntaxHighlightLimits& limits,
                                        const std::function<bool()>& isCancelled = {});

} // namespace SyntaxHighlightPlanner
} // namespace velto
