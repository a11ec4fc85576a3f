/*
 * Walks the text forward once and records coloured ranges for programming languages, with helpers
 * for recording, stopping and look-around. The table-driven lexer tries a comment first, then
 * picks a scanner from the current unit; scanners start at `index_`, record through `emit` and
 * leave `index_` after what they took. Some state links them: a declaring keyword fixes the kind
 * of the next identifier, and a declared function name makes the next parenthesis open a parameter
 * list. Overflow and cancellation only raise flags, which end the walk at the next `stopsAt`.
 */
#include "markdown/highlight/SyntaxLexer.hpp"

#include <algorithm>

#include "markdown/highlight/SyntaxCharacters.hpp"

namespace velto {

using namespace SyntaxCharacters;

namespace {

// Tokens reserved up front: at least this many, so ordinary blocks never
// regrow their list; a large text reserves one token per 4 units, so its list
// is allocated once instead of through a chain of doublings (each a fresh
// allocation to fault in and copy).
constexpr int64_t minimumTokenCapacity = 2048;
constexpr int64_t initialTokenCapacity(int64_t textLength) {
    return std::max(minimumTokenCapacity, textLength / 4);
}

} // namespace

SyntaxLexer::SyntaxLexer(std::u16string_view value, std::string_view language, const SyntaxHighlightLimits& limits,
                         const std::function<bool()>* isCancelled, const LanguageTables& table)
    : value_(value),
      size_(static_cast<int64_t>(value.size())),
      language_(language),
      limits_(limits),
      isCancelled_(isCancelled),
      table_(&table) {
    // A negative cap cast to `size_t` would ask for an enormous list, so it reserves nothing. A
    // 400000-unit text under a cap of 65536 reserves 65536, not 100000.
    if (limits.maximumTokens > 0) {
        tokens_.reserve(static_cast<std::size_t>(std::min(limits.maximumTokens, initialTokenCapacity(size_))));
    }
    // Puts the first unit of each comment marker into a 128-bit set held in two words, so
    // `scanComment` can refuse other units with one bit test. '/' is 47 and sets bit 47 of word 0;
    // '{' is 123 and sets bit 59 of word 1.
    auto noteCommentStart = [this](const std::u16string& marker) {
        if (marker.empty() || marker[0] >= 128) {
            hasNonAsciiCommentStart_ = true;
        } else {
            commentStarts_[marker[0] >> 6] |= uint64_t(1) << (marker[0] & 63);
        }
    };
    for (const std::u16string& prefix : table.lineComments) {
        noteCommentStart(prefix);
    }
    for (const auto& pair : table.blockComments) {
        noteCommentStart(pair.first);
    }
}

// Moves the list out, so call it once, after `run()`. With 25000 reserved, 12000 tokens are
// trimmed while 13000 keep their spare room.
std::vector<SyntaxHighlightToken> SyntaxLexer::takeTokens() {
    // Give back a reservation that a sparse text left mostly unused.
    if (tokens_.capacity() > minimumTokenCapacity && tokens_.size() < tokens_.capacity() / 2) {
        tokens_.shrink_to_fit();
    }
    return std::move(tokens_);
}

void SyntaxLexer::run() {
    if (language_ == "diff") {
        lexDiff();
    } else if (language_ == "html" || language_ == "xml") {
        lexMarkup();
    } else if (language_ == "css") {
        lexCSS();
    } else if (language_ == "json") {
        lexJSON();
    } else if (language_ == "yaml") {
        lexYAML();
    } else if (language_ == "markdown") {
        lexMarkdown();
    } else {
        lexCode();
    }
}

// --- Recording and stopping ---

void SyntaxLexer::emit(int64_t location, int64_t length, Kind kind) {
    if (overflowed_) {
        return;
    }
    // Drops empty ranges too, so scanners may pass a zero-length segment without testing for it.
    if (location < 0 || length < 1 || location > size_ - length) {
        return;
    }
    // Joins touching ranges of one kind: (0, 3) then (3, 2) become one token of length 5. This
    // precedes the cap test because a merge adds no token and must still work when the list is
    // full.
    if (!tokens_.empty()) {
        SyntaxHighlightToken& last = tokens_.back();
        if (last.kind == kind && last.range.end() == static_cast<uint64_t>(location)) {
            last.range.length += static_cast<uint64_t>(length);
            return;
        }
    }
    if (static_cast<int64_t>(tokens_.size()) >= limits_.maximumTokens) {
        overflowed_ = true;
        return;
    }
    tokens_.push_back({Utf16Range{static_cast<uint64_t>(location), static_cast<uint64_t>(length)}, kind});
}

void SyntaxLexer::askCancellation() {
    // An empty function would throw if called. The flag is only raised here, so a later `false`
    // cannot undo a cancellation.
    if (isCancelled_ != nullptr && *isCancelled_ && (*isCancelled_)()) {
        cancelled_ = true;
    }
}

// --- Text access ---

bool SyntaxLexer::startsWith(int64_t position, std::u16string_view prefix) const {
    if (position < 0 || position > size_ || size_ - position < static_cast<int64_t>(prefix.size())) {
        return false;
    }
    return value_.compare(static_cast<std::size_t>(position), prefix.size(), prefix) == 0;
}

int64_t SyntaxLexer::find(char16_t unit, int64_t from, int64_t limit) const {
    const char16_t* data = value_.data();
    for (int64_t p = from; p < limit; ++p) {
        if (data[p] == unit) {
            return p;
        }
    }
    return limit;
}

int64_t SyntaxLexer::find(std::u16string_view needle, int64_t from) const {
    if (from > size_) {
        return -1;
    }
    std::size_t found = value_.find(needle, static_cast<std::size_t>(from));
    return found == std::u16string_view::npos ? -1 : static_cast<int64_t>(found);
}

int64_t SyntaxLexer::skipIdentifierUnits(int64_t from) const {
    int64_t p = from;
    while (p < size_ && isIdentifierUnit(value_[static_cast<std::size_t>(p)])) {
        ++p;
    }
    return p;
}

// --- Shared scanners ---

void SyntaxLexer::scanString(Kind kind, bool stopsAtNewline) {
    // The opening quote is read from the text, and the same unit must close the string. The run is
    // split at escapes: the five units `"a\n"` give string (0, 2), escape (2, 2) and string (4,
    // 1), emitted in ascending order.
    const char16_t quote = at(index_);
    const bool shell = table_->isShell;
    int64_t segmentStart = index_;
    int64_t p = index_ + 1;
    while (p < size_) {
        if (stopsAt(p)) {
            index_ = p;
            return;
        }
        char16_t unit = at(p);
        // Variables are picked out only between double quotes and only when the caller asks for
        // plain strings. Moving `segmentStart` past the variable starts a new string segment
        // there.
        if (unit == u'$' && shell && quote == u'"' && kind == Kind::string) {
            if (auto end = shellVariableEnd(p)) {
                emit(segmentStart, p - segmentStart, kind);
                emit(p, *end - p, Kind::variable);
                p = segmentStart = *end;
                continue;
            }
        }
        // In a single-quoted shell string a backslash is ordinary text. One that is the last unit
        // of the text is no escape either, as nothing follows it.
        if (unit == u'\\' && p + 1 < size_ && !(shell && quote == u'\'')) {
            int64_t length = 2;
            char16_t escaped = at(p + 1);
            if (escaped == u'x' || escaped == u'u') {
                if (at(p + 2) == u'{') {
                    int64_t close = find(u'}', p + 3, size_);
                    length = (close < size_ ? close + 1 : size_) - p;
                } else {
                    int64_t digits = 0;
                    while (digits < 8 && isHexDigit(at(p + 2 + digits))) {
                        ++digits;
                    }
                    length = 2 + digits;
                }
            }
            emit(segmentStart, p - segmentStart, kind);
            emit(p, length, Kind::escape);
            p = segmentStart = p + length;
            continue;
        }
        if (unit == quote) {
            ++p;
            break;
        }
        if (unit == u'\n' && stopsAtNewline) {
            break;
        }
        ++p;
    }
    emit(segmentStart, p - segmentStart, kind);
    index_ = p;
}

void SyntaxLexer::scanNumber(int64_t start) {
    // The token begins at `start` while reading begins at `index_`, so a caller can include units
    // it has already passed.
    int64_t p = index_;
    if (at(p) == u'0') {
        char16_t radix = at(p + 1);
        if (radix == u'b' || radix == u'B' || radix == u'o' || radix == u'O' || radix == u'x' || radix == u'X') {
            p += 2;
            while (isHexDigit(at(p)) || at(p) == u'_') {
                ++p;
            }
            emit(start, p - start, Kind::number);
            index_ = p;
            return;
        }
    }
    for (;;) {
        char16_t unit = at(p);
        if (isDigit(unit) || unit == u'_') {
            ++p;
        } else if (unit == u'.') {
            // A dot belongs to the number only before a digit, so `1..5` yields `1` and leaves the
            // dots to be scanned next.
            if (!isDigit(at(p + 1))) {
                break;
            }
            ++p;
        } else if (unit == u'e' || unit == u'E') {
            // Both `1e5` and `1e+5` advance by two units and go on with any further digits. In
            // `2em` the `e` ends the loop, and the suffix step below then takes `em` into the same
            // token.
            if (isDigit(at(p + 1))) {
                p += 2;
            } else if ((at(p + 1) == u'+' || at(p + 1) == u'-') && isDigit(at(p + 2))) {
                p += 2;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    p = skipIdentifierUnits(p);
    emit(start, p - start, Kind::number);
    index_ = p;
}

std::optional<int64_t> SyntaxLexer::shellVariableEnd(int64_t position) const {
    char16_t next = at(position + 1);
    if (position + 1 >= size_) {
        return std::nullopt;
    }
    // An unclosed `${` runs to the text end. A `$` followed by none of the units accepted here
    // gives none, and the caller treats it as an ordinary unit.
    if (next == u'{') {
        int64_t close = find(u'}', position + 2, size_);
        return close < size_ ? close + 1 : size_;
    }
    if (isIdentifierUnit(next) || next == u'#' || next == u'*' || next == u'?' || next == u'@') {
        return skipIdentifierUnits(position + 2);
    }
    return std::nullopt;
}

char16_t SyntaxLexer::nextSignificantCharacter(int64_t position) const {
    int64_t p = position;
    while (p < size_ && isBlank(at(p))) {
        ++p;
    }
    return at(p);
}

bool SyntaxLexer::isKeyPosition(int64_t position) const {
    // Blanks aside, the word must start the text or a line, or follow an opening bracket or a
    // comma. This keeps `b` in `a ? b : c` from passing as a key, since it follows a '?'.
    int64_t p = position - 1;
    while (p >= 0 && isBlank(at(p))) {
        --p;
    }
    if (p < 0) {
        return true;
    }
    char16_t unit = at(p);
    return unit == u'\n' || unit == u'(' || unit == u',' || unit == u'[' || unit == u'{';
}

int64_t SyntaxLexer::quotedEnd(int64_t position, int64_t limit) const {
    const char16_t quote = at(position);
    int64_t p = position + 1;
    while (p < limit) {
        char16_t unit = at(p);
        // Skips the escaped unit as well, so an escaped quote does not close the run. The step may
        // pass `limit`; the final return still gives `limit`.
        if (unit == u'\\') {
            p += 2;
            continue;
        }
        if (unit == quote) {
            return p + 1;
        }
        ++p;
    }
    return limit;
}

bool SyntaxLexer::isConstantName(std::u16string_view word) {
    if (word.size() < 2) {
        return false;
    }
    bool hasUppercase = false;
    for (char16_t unit : word) {
        if (isLowercase(unit)) {
            return false;
        }
        hasUppercase = hasUppercase || isUppercase(unit);
    }
    return hasUppercase;
}

std::optional<int64_t> SyntaxLexer::characterReferenceEnd(int64_t position) const {
    // '&', an optional '#', at most 11 units from the '&' to the last name
    // unit, then ';': 13 units at most.
    constexpr int64_t maximumReach = 11;
    int64_t p = position + 1;
    if (at(p) == u'#') {
        ++p;
    }
    while (p - position <= maximumReach && isIdentifierUnit(at(p))) {
        ++p;
    }
    // For `&amp;` at position 0 the scan stops at 4 and the result is 5. `&;` fails the distance
    // test because it has no name.
    if (at(p) == u';' && p - position >= 2) {
        return p + 1;
    }
    return std::nullopt;
}

// --- Table-driven code lexer ---

void SyntaxLexer::lexCode() {
    const LanguageTables& table = *table_;
    while (index_ < size_) {
        if (stopsAt(index_)) {
            return;
        }
        const char16_t c = at(index_);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            ++index_;
            continue;
        }
        if (scanComment()) {
            continue;
        }
        switch (c) {
        case u'"':
            scanQuoted();
            break;
        case u'\'':
            // Tells `'a` from `'a'`: a name without a closing quote is recorded as a type,
            // anything else goes to the string scan.
            if (table.hasLifetimes && isIdentifierStart(at(index_ + 1))) {
                int64_t end = skipIdentifierUnits(index_ + 2);
                if (at(end) != u'\'') {
                    emit(index_, end - index_, Kind::type);
                    index_ = end;
                    break;
                }
            }
            scanQuoted();
            break;
        case u'`':
            if (table.hasBacktickStrings) {
                scanQuoted();
            } else {
                scanOperatorOrBracket();
            }
            break;
        case u'#':
            if (table.hasHashDirectives) {
                scanHash();
            } else {
                scanOperatorOrBracket();
            }
            break;
        case u'$':
            if (table.isShell) {
                if (auto end = shellVariableEnd(index_)) {
                    emit(index_, *end - index_, Kind::variable);
                    index_ = *end;
                    break;
                }
            }
            scanOperatorOrBracket();
            break;
        case u'-':
            // A dash starts an option only at the beginning of a word: `-l` in `ls -l` matches,
            // the dash in `a-b` does not.
            if (table.isShell && (index_ == 0 || isBlank(at(index_ - 1)) || at(index_ - 1) == u'\n')) {
                int64_t p = index_ + 1;
                if (at(p) == u'-') {
                    ++p;
                }
                if (isIdentifierStart(at(p))) {
                    while (isIdentifierUnit(at(p)) || at(p) == u'-') {
                        ++p;
                    }
                    emit(index_, p - index_, Kind::parameter);
                    index_ = p;
                    break;
                }
            }
            scanOperatorOrBracket();
            break;
        case u'@':
            if (at(index_ + 1) == u'"') {
                emit(index_, 1, Kind::preprocessor);
                ++index_;
            } else if (isIdentifierStart(at(index_ + 1))) {
                int64_t end = skipIdentifierUnits(index_ + 1);
                // The slice includes the '@', so the keyword table must list such a word with its
                // '@' to match.
                Kind kind = table.keywords.contains(slice(index_, end)) ? Kind::keyword : Kind::preprocessor;
                emit(index_, end - index_, kind);
                index_ = end;
            } else {
                scanOperatorOrBracket();
            }
            break;
        case u'.':
            if (isDigit(at(index_ + 1)) && (index_ == 0 || !isIdentifierUnit(at(index_ - 1)))) {
                scanNumber(index_);
            } else {
                scanOperatorOrBracket();
            }
            break;
        default:
            if (isDigit(c)) {
                scanNumber(index_);
            } else if (isIdentifierStart(c)) {
                scanIdentifier();
            } else {
                scanOperatorOrBracket();
            }
            break;
        }
    }
}

bool SyntaxLexer::scanComment() {
    const char16_t c = at(index_);
    // A set bit only means that a marker may start here; the loops below compare it in full.
    if (c < 128 ? ((commentStarts_[c >> 6] >> (c & 63)) & 1) == 0 : !hasNonAsciiCommentStart_) {
        return false;
    }
    // Line markers go before block markers, each in table order. Where one marker begins another,
    // the earlier entry decides.
    for (const std::u16string& prefix : table_->lineComments) {
        if (prefix[0] == c && startsWith(index_, prefix)) {
            int64_t end = lineEnd(index_);
            emit(index_, end - index_, Kind::comment);
            index_ = end;
            return true;
        }
    }
    for (const auto& [opener, closer] : table_->blockComments) {
        if (opener[0] == c && startsWith(index_, opener)) {
            int64_t close = find(closer, index_ + static_cast<int64_t>(opener.size()));
            int64_t end = close < 0 ? size_ : close + static_cast<int64_t>(closer.size());
            emit(index_, end - index_, Kind::comment);
            index_ = end;
            return true;
        }
    }
    return false;
}

void SyntaxLexer::scanQuoted() {
    // Must precede the plain scan, which would take the first two quotes as an empty string. The
    // same three units close it, escapes are not considered, and the whole run is recorded as a
    // comment.
    if (table_->hasTripleQuotes && (startsWith(index_, u"\"\"\"") || startsWith(index_, u"'''"))) {
        int64_t close = find(slice(index_, index_ + 3), index_ + 3);
        int64_t end = close < 0 ? size_ : close + 3;
        emit(index_, end - index_, Kind::comment);
        index_ = end;
        return;
    }
    scanString(Kind::string, false);
}

void SyntaxLexer::scanHash() {
    if (language_ == "rust" && (at(index_ + 1) == u'[' || (at(index_ + 1) == u'!' && at(index_ + 2) == u'['))) {
        int64_t depth = 0;
        int64_t p = index_;
        while (p < size_) {
            char16_t unit = at(p);
            if (unit == u'[') {
                ++depth;
            } else if (unit == u']') {
                --depth;
                if (depth == 0) {
                    ++p;
                    break;
                }
            } else if (unit == u'\n' && depth == 0) {
                break;
            }
            ++p;
        }
        emit(index_, p - index_, Kind::preprocessor);
        index_ = p;
        return;
    }
    int64_t end = skipIdentifierUnits(index_ + 1);
    emit(index_, end - index_, Kind::preprocessor);
    std::u16string_view directive = slice(index_, end);
    index_ = end;
    if (directive == u"#include" || directive == u"#import") {
        int64_t p = end;
        while (isBlank(at(p))) {
            ++p;
        }
        // Records `<stdio.h>` as one string; left alone, its units would be scanned one after
        // another as code. The position test skips a line already searched in vain.
        if (at(p) == u'<' && p >= noAngleCloseBefore_) {
            const int64_t end = lineEnd(p);
            const int64_t close = find(u'>', p + 1, end);
            if (close < end) {
                emit(p, close + 1 - p, Kind::string);
                index_ = close + 1;
            } else {
                noAngleCloseBefore_ = end;
            }
        }
    }
}

void SyntaxLexer::scanOperatorOrBracket() {
    const char16_t c = at(index_);
    if (isOperatorUnit(c)) {
        int64_t end = index_ + 1;
        while (isOperatorUnit(at(end))) {
            ++end;
        }
        emit(index_, end - index_, Kind::operatorSymbol);
        index_ = end;
        return;
    }
    switch (c) {
    case u'(':
        ++parenDepth_;
        // Binds the parameter list to the first parenthesis after the function's name. In `func
        // add(a, g(b))` the list has depth 1, so `a` can be a parameter while `b`, at depth 2,
        // cannot.
        if (awaitingParameterList_) {
            parameterDepth_ = parenDepth_;
            awaitingParameterList_ = false;
        }
        break;
    case u')':
        // Compared before the depth is lowered, since the list closes at the depth at which it
        // opened.
        if (parameterDepth_ == parenDepth_) {
            parameterDepth_.reset();
        }
        parenDepth_ = std::max<int64_t>(parenDepth_ - 1, 0);
        break;
    case u';':
    case u'{':
        // No parameter list came before the statement's end or the body; without this reset a
        // later call's parenthesis would be taken for one.
        awaitingParameterList_ = false;
        break;
    default:
        break;
    }
    ++index_;
}

void SyntaxLexer::scanIdentifier() {
    const LanguageTables& table = *table_;
    const int64_t start = index_;
    const int64_t end = skipIdentifierUnits(start);
    const std::u16string_view word = slice(start, end);
    index_ = end;

    auto record = [&](Kind kind) { emit(start, end - start, kind); };

    // The identifier after a declaring keyword takes the declared kind before any table is
    // consulted.
    if (pendingDeclaration_) {
        Kind kind = *pendingDeclaration_;
        pendingDeclaration_.reset();
        if (kind == Kind::function) {
            awaitingParameterList_ = true;
        }
        record(kind);
        return;
    }
    // A word listed both here and in `keywords` becomes a constant and declares nothing.
    if (table.constants.contains(word)) {
        record(Kind::constant);
        return;
    }
    if (table.keywords.contains(word)) {
        // These sets count only for words that are also in `keywords`. A word in several of them
        // declares a type first, then a function, then a variable.
        if (table.typeDeclarations.contains(word)) {
            pendingDeclaration_ = Kind::type;
        } else if (table.functionDeclarations.contains(word)) {
            pendingDeclaration_ = Kind::function;
        } else if (table.variableDeclarations.contains(word)) {
            pendingDeclaration_ = Kind::variable;
        }
        record(Kind::keyword);
        return;
    }
    // Member access: `->`, `::` or a '.' that is not a decimal point.
    int64_t before = start - 1;
    while (before >= 0 && isBlank(at(before))) {
        --before;
    }
    if (before >= 0) {
        char16_t unit = at(before);
        bool isMember = (unit == u'>' && at(before - 1) == u'-' && before >= 1) ||
                        (unit == u':' && at(before - 1) == u':' && before >= 1) ||
                        (unit == u'.' && (before == 0 || !isDigit(at(before - 1))));
        if (isMember) {
            // `list.count` gives a property, `list.count(` a function.
            record(nextSignificantCharacter(end) == u'(' ? Kind::function : Kind::property);
            return;
        }
    }
    if (table.types.contains(word)) {
        record(Kind::type);
        return;
    }
    const char16_t next = nextSignificantCharacter(end);
    // `MAX_SIZE` alone is a constant, `MAX_SIZE(` a function. A single capital such as `T` is too
    // short for this test and becomes a type below.
    if (isConstantName(word)) {
        record(next == u'(' ? Kind::function : Kind::constant);
        return;
    }
    // Precedes the call test, so `Point(` is recorded as a type.
    if (isUppercase(word[0])) {
        record(Kind::type);
        return;
    }
    if (next == u'(') {
        record(Kind::function);
        return;
    }
    // Reached only without a following '(': a builtin being called was already recorded as a
    // function.
    if (table.builtins.contains(word)) {
        record(Kind::builtin);
        return;
    }
    // The depth must match exactly, which leaves out words inside nested parentheses.
    if (parameterDepth_ && *parameterDepth_ == parenDepth_) {
        record(Kind::parameter);
        return;
    }
    // `name: 1` at the start of a line gives a key. A word that fails this last test gets no
    // token.
    if (next == u':' && isKeyPosition(start)) {
        record(Kind::key);
    }
}

} // namespace velto
