#pragma once

#include <string_view>
#include <vector>

#include "platform/spelling/VeltoTextCheckingResult.hpp"

namespace velto {

// English grammar findings of our own rule table: a word repeated across
// spaces or tabs, and "a"/"an" before the wrong sound. Each finding is one
// grammar result with one detail covering it.
std::vector<VeltoTextCheckingResult> englishGrammarFindings(std::u16string_view text, NSRange range);

} // namespace velto
