/*
 * Runs one table of texts through the control character check, each with the set of scalars it may
 * contain.
 */
#include "markdown/base/ControlCharacters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

TEST(ControlCharacters, ControlAndFormatScalarsPassOnlyWhenPermitted) {
    const std::set<char32_t> lineBreaks = {U'\n', U'\r', U'\t'};
    struct Case {
        const char* label;
        std::string text;
        // A reference, so the sets must be declared before the table and outlive it, as
        // `lineBreaks` and `none` do.
        const std::set<char32_t>& permitted;
        bool expected;
    };
    const std::set<char32_t> none;
    // Some literals are split before a letter such as b. It is a hexadecimal digit and would
    // otherwise be read as part of the \x escape in front of it.
    const Case cases[] = {
        {"empty", "", none, true},
        {"plain text and emoji", "Caf\xC3\xA9 \xF0\x9F\x98\x80", none, true},
        {"permitted tab and breaks", "a\tb\r\nc", lineBreaks, true},
        {"tab not permitted", "a\tb", none, false},
        {"escape", "a\x1B[0m", lineBreaks, false},
        {"delete", "a\x7F", lineBreaks, false},
        {"next line U+0085 is Cc", "a\xC2\x85", lineBreaks, false},
        {"zero-width joiner U+200D is Cf", "a\xE2\x80\x8D" "b", lineBreaks, false},
        {"byte order mark U+FEFF is Cf", "\xEF\xBB\xBF" "a", lineBreaks, false},
        {"line separator U+2028 is Zl, not a control", "a\xE2\x80\xA8" "b", none, true},
        {"ill-formed bytes are no scalar", "a\xFF\xC3", none, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textHasOnlyPermittedControlCharacters(c.text, c.permitted), c.expected) << c.label;
    }
}

} // namespace
} // namespace velto
