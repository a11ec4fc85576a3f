#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/spelling/VeltoTextCheckingResult.hpp"

namespace velto {

// The user's text replacements: shortcut → phrase, in the file's order.
using VeltoTextReplacementTable = std::vector<std::pair<std::u16string, std::u16string>>;

// Typing substitutions of our own over `range` of `text`: straight quotes
// made typographic (quote) and two hyphens before another character made an
// em dash (dash), for the types asked.
std::vector<VeltoTextCheckingResult> punctuationSubstitutions(std::u16string_view text, NSRange range, uint64_t types);

// Whether a typed character ends the word before it: white space, or
// punctuation other than an apostrophe.
bool endsTypedWord(char16_t typed);

// The word (as `spellingWords` finds them) that ends right before the last
// unit of `range`, when that unit ends a word; none for a word that may
// reach back past what is looked at.
std::optional<NSRange> wordEndedByLastUnit(std::u16string_view text, NSRange range);

// The longest shortcut of `table` that ends right before the last unit of
// `range`, when that unit ends a word and no letter or digit comes before
// the shortcut: a replacement result with its phrase.
std::optional<VeltoTextCheckingResult> textReplacement(std::u16string_view text, NSRange range,
                                                       const VeltoTextReplacementTable& table);

// Whether one insertion, deletion, substitution or transposition of two
// neighbouring characters turns `from` into `to`.
bool isOneEditApart(std::u16string_view from, std::u16string_view to);

} // namespace velto
