#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/spelling/VeltoTextCheckingResult.hpp"

namespace velto {

// Typing substitutions of our own over `range` of `text`: straight quotes
// made typographic (quote) and two hyphens before another character made an
// em dash (dash), for the types asked.
std::vector<VeltoTextCheckingResult> punctuationSubstitutions(std::u16string_view text, NSRange range, uint64_t types);

} // namespace velto
