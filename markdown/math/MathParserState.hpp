#pragma once

// Private to the math parser: the state of one parse and its operations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/math/MathNode.hpp"
#include "markdown/rich/RichContentDiagnostic.hpp"
#include "markdown/rich/RichContentWorkGuard.hpp"
#include "markdown/syntax/MarkdownLimits.hpp"

namespace velto::MathParser {

// One user-perceived character (extended grapheme cluster) of the formula,
// classified once so that every test in the grammar is a field read.
struct Character {
    // The grammar's one-scalar literal this character is canonically
    // equivalent to ("{", "\", ";"...), or 0. U+037E counts as ";".
    char32_t literal = 0;
    // Exactly one scalar from "A" to "Z" or "a" to "z".
    bool isLetter = false;
    // Its first scalar has the White_Space property.
    bool isWhitespace = false;
    // May stand as a `symbol` on its own (letters, marks and numbers of any
    // script, and ASCII punctuation other than the grammar's own).
    bool isSupportedLiteral = false;
};

// Splits `source` into characters; `byteOffsets` gets the start of each
// character followed by the total length. Ill-formed UTF-8 counts as U+FFFD.
void splitCharacters(std::string_view source, std::vector<Character>& characters, std::vector<int64_t>& byteOffsets);

enum class RowTerminator : uint8_t {
    topLevel = 0,
    closingBrace = 1,
    right = 2,
    environmentCell = 3,
};

// Recursion guard independent of the caller's limits: every nesting level
// costs a few stack frames, so a formula of tens of thousands of "{" under a
// huge `maximumNestingDepth` would otherwise exhaust the thread's stack.
inline constexpr int64_t nestingDepthCeiling = 256;

class Parser {
public:
    Parser(std::string_view source, const MarkdownLimits& limits, RichContentWorkGuard work);

    // Parses the whole formula (after the entry's up-front checks).
    MathNode parseFormula();

    const std::optional<RichContentDiagnostic>& failure() const { return failure_; }
    int64_t nodeCount() const { return nodeCount_; }
    int64_t glyphCount() const { return glyphCount_; }
    bool shouldStop() const { return work_.shouldStop(); }

private:
    // Rows, atoms and scripts.
    MathNode parseRow(RowTerminator terminator, int64_t depth);
    MathNode parseAtom(int64_t depth);
    MathNode parseScripts(MathNode base, int64_t depth);
    bool rowEnds(RowTerminator terminator);

    // Control sequences.
    MathNode parseControlSequence(int64_t depth);
    std::optional<std::string_view> readLetters();
    bool controlWordIs(std::string_view word) const;
    void consumeControlWord();
    void skipWhitespace();
    MathNode bracedArgument(std::string_view command, int64_t depth);
    MathNode parseDelimited(int64_t position, int64_t depth);
    std::string scalableDelimiter(std::string_view command, int64_t failurePosition);

    // Environments.
    MathNode parseEnvironment(int64_t depth, int64_t position);
    std::optional<std::string_view> readEnvironmentName();
    bool expectEnd(std::string_view name);
    bool isRowSeparator() const;

    // Counting and failures.
    void account(int64_t glyphs, int64_t position);
    void record(const char* code, std::string message, int64_t position, std::optional<int64_t> observed = {},
                std::optional<int64_t> allowed = {});
    void recordAt(const char* code, std::string message, MarkdownSourceRange range,
                  std::optional<int64_t> observed = {}, std::optional<int64_t> allowed = {});
    MarkdownSourceRange range(int64_t position) const;
    bool atEnd() const { return index_ >= count_; }
    char32_t literalAt(int64_t position) const {
        return position < count_ ? characters_[static_cast<size_t>(position)].literal : 0;
    }
    std::string_view textOf(int64_t first, int64_t last) const;
    int64_t effectiveNestingLimit() const;

    std::string_view source_;
    std::vector<Character> characters_;
    std::vector<int64_t> byteOffsets_;
    int64_t count_ = 0;
    MarkdownLimits limits_;
    RichContentWorkGuard work_;
    int64_t index_ = 0;
    int64_t nodeCount_ = 0;
    int64_t glyphCount_ = 0;
    int64_t steps_ = 0;
    std::optional<RichContentDiagnostic> failure_;
};

inline constexpr const char* limitCode = "KX-LIM-014";
inline constexpr const char* syntaxCode = "KX-SYN-201";

// The grammar's lookup tables, built once on first use.
enum class ControlWordKind : uint8_t {
    symbol,
    largeOperator,
    functionName,
    accent,
    delimiter,
    style,
};

struct ControlWordEntry {
    ControlWordKind kind = ControlWordKind::symbol;
    std::string_view text;            // symbol, large operator, function name or delimiter text
    MathAccent accent = MathAccent::hat;
    MathStyle style = MathStyle::roman;
};

const ControlWordEntry* lookupControlWord(std::string_view name);
// The delimiter table alone (for scalable delimiters).
std::optional<std::string_view> lookupDelimiter(std::string_view name);

} // namespace velto::MathParser
