#pragma once

#include "markdown/parse/MarkdownFeature.hpp"

namespace velto::CharacterReferenceFeature {

// "CharacterReference": backslash escapes and named, decimal and hexadecimal
// character references; turns the inline engine's `escapes` switch on. Built once.
const MarkdownFeature& feature();

} // namespace velto::CharacterReferenceFeature
