#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/base/Utf16.hpp"
#include "markdown/highlight/SyntaxHighlightPlanner.hpp"

namespace velto::HighlightTest {

using Kind = SyntaxHighlightTokenKind;

// One expected token, written as its kind and its text. The text is searched
// in the block after the end of the previous expected token (passing over
// `skip` earlier occurrences), so a list of pieces names exact ranges while
// staying readable.
struct Piece {
    Kind kind;
    std::u16string_view text;
    int skip = 0;
};

inline std::vector<SyntaxHighlightToken> locate(std::u16string_view text, const std::vector<Piece>& pieces) {
    std::vector<SyntaxHighlightToken> tokens;
    std::size_t from = 0;
    for (const Piece& piece : pieces) {
        std::size_t at = text.find(piece.text, from);
        for (int skipped = 0; skipped < piece.skip && at != std::u16string_view::npos; ++skipped) {
            at = text.find(piece.text, at + 1);
        }
        if (at == std::u16string_view::npos) {
            // An impossible token, so the comparison fails and shows it.
            tokens.push_back({Utf16Range{UINT64_MAX, piece.text.size()}, piece.kind});
            continue;
        }
        tokens.push_back({Utf16Range{at, piece.text.size()}, piece.kind});
        from = at + piece.text.size();
    }
    return tokens;
}

// One line per token: kind, location+length and the covered text.
inline std::string render(std::u16string_view text, const std::vector<SyntaxHighlightToken>& tokens) {
    std::ostringstream out;
    for (const SyntaxHighlightToken& token : tokens) {
        out << rawValue(token.kind) << ' ' << token.range.location << '+' << token.range.length << ' ';
        if (token.range.location <= text.size() && token.range.length <= text.size() - token.range.location) {
            out << '\'' << Utf16::toUtf8(text.substr(token.range.location, token.range.length)) << '\'';
        } else {
            out << "(outside the text)";
        }
        out << '\n';
    }
    return out.str();
}

inline SyntaxHighlightLimits unlimited() { return SyntaxHighlightLimits(INT64_MAX, INT64_MAX); }

// Tokens of a highlighted plan (empty and flagged when not highlighted).
struct Lexed {
    std::vector<SyntaxHighlightToken> tokens;
    bool wasHighlighted = false;
};

inline Lexed lex(std::u16string_view text, std::string_view language) {
    auto plan = SyntaxHighlightPlanner::plan(text, language, unlimited());
    if (!plan) {
        return {};
    }
    return {plan->tokens, plan->wasHighlighted};
}

// A labelled row: language, block text and the expected tokens.
struct LexCase {
    const char* label;
    const char* language;
    std::u16string_view text;
    std::vector<Piece> expected;
};

inline void expectLexes(const LexCase& row) {
    Lexed lexed = lex(row.text, row.language);
    EXPECT_TRUE(lexed.wasHighlighted);
    EXPECT_EQ(render(row.text, lexed.tokens), render(row.text, locate(row.text, row.expected)));
}

} // namespace velto::HighlightTest
