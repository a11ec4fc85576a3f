#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/highlight/LanguageTables.hpp"
#include "markdown/highlight/SyntaxHighlightLimits.hpp"
#include "markdown/highlight/SyntaxHighlightToken.hpp"

namespace velto {

// The one-shot lexer of one code block: walks the text once, left to right,
// in UTF-16 code units, recording tokens until the text ends, the token cap is
// reached or the caller cancels. Used by one thread for one plan; the text,
// the callback and the tables must outlive it.
//
// Invariants: `index_` only moves forward and every step advances it; the
// recorded tokens ascend without overlaps and two touching tokens of the same
// kind are merged into one.
class SyntaxLexer {
public:
    // `language` is a canonical name ("swift", "diff", "html"...).
    SyntaxLexer(std::u16string_view value, std::string_view language, const SyntaxHighlightLimits& limits,
                const std::function<bool()>* isCancelled, const LanguageTables& table);

    // Picks the lexer of the language and runs it to its end.
    void run();

    bool cancelled() const { return cancelled_; }
    bool overflowed() const { return overflowed_; }
    const std::vector<SyntaxHighlightToken>& tokens() const { return tokens_; }
    std::vector<SyntaxHighlightToken> takeTokens();

private:
    using Kind = SyntaxHighlightTokenKind;

    // Recording and stopping.
    void emit(int64_t location, int64_t length, Kind kind);
    // The stop rule: asks `isCancelled` at multiples of 1024, then answers
    // whether the lexer must end (cancelled or overflowed).
    bool stopsAt(int64_t position) {
        if (position % 1024 == 0) {
            askCancellation();
        }
        return cancelled_ || overflowed_;
    }
    void askCancellation();

    // Access to the text; 0 outside it.
    char16_t at(int64_t position) const {
        return position >= 0 && position < size_ ? value_[static_cast<std::size_t>(position)] : char16_t(0);
    }
    bool startsWith(int64_t position, std::u16string_view prefix) const;
    // Position of `unit` in [from, limit), or `limit`.
    int64_t find(char16_t unit, int64_t from, int64_t limit) const;
    // Position of `needle` at or after `from`, or -1.
    int64_t find(std::u16string_view needle, int64_t from) const;
    int64_t lineEnd(int64_t from) const { return find(u'\n', from, size_); }
    std::u16string_view slice(int64_t from, int64_t to) const {
        return value_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    int64_t skipIdentifierUnits(int64_t from) const;

    // Shared scanners and look-around.
    void scanString(Kind kind, bool stopsAtNewline);
    void scanNumber(int64_t start);
    std::optional<int64_t> shellVariableEnd(int64_t position) const;
    char16_t nextSignificantCharacter(int64_t position) const;
    bool isKeyPosition(int64_t position) const;
    // The end of the quoted run at `position`, searched before `limit` (the
    // text end by default); `limit` when no closing quote comes first.
    int64_t quotedEnd(int64_t position) const { return quotedEnd(position, size_); }
    int64_t quotedEnd(int64_t position, int64_t limit) const;
    static bool isConstantName(std::u16string_view word);
    // End of a character reference ('&' ... ';') at `position`, or none.
    std::optional<int64_t> characterReferenceEnd(int64_t position) const;

    // The table-driven lexer of programming languages.
    void lexCode();
    bool scanComment();
    void scanQuoted();
    void scanHash();
    void scanOperatorOrBracket();
    void scanIdentifier();

    // The lexers of formats.
    void lexDiff();
    void lexMarkup();
    void lexCSS();
    void lexJSON();
    void lexYAML();
    void lexMarkdown();
    bool scanTag();
    bool isYAMLNumber(std::u16string_view word);

    std::u16string_view value_;
    int64_t size_ = 0;
    std::string_view language_;
    SyntaxHighlightLimits limits_;
    const std::function<bool()>* isCancelled_ = nullptr;
    const LanguageTables* table_ = nullptr;
    std::vector<SyntaxHighlightToken> tokens_;
    int64_t index_ = 0;
    bool overflowed_ = false;
    bool cancelled_ = false;
    std::optional<Kind> pendingDeclaration_;
    bool awaitingParameterList_ = false;
    int64_t parenDepth_ = 0;
    std::optional<int64_t> parameterDepth_;
    std::string numberScratch_; // reused by the YAML number test
    uint64_t commentStarts_[2] = {0, 0}; // ASCII first units of comment markers
    bool hasNonAsciiCommentStart_ = false;
    // Failed searches remembered so a long line is not searched again from
    // each of its positions: no '>' after a directive's '<' before this
    // position (the end of that line); no ']' in [from, end) of a Markdown
    // line ending at `end`.
    int64_t noAngleCloseBefore_ = -1;
    int64_t noBracketCloseFrom_ = -1;
    int64_t noBracketCloseEnd_ = -1;
};

} // namespace velto
