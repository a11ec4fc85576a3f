// The lexers of formats: diff, markup (HTML and XML), CSS, JSON, YAML and
// Markdown. They use the shared recording, stop rule and scanners of
// SyntaxLexer.cpp and read no language tables.

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "markdown/highlight/SyntaxCharacters.hpp"
#include "markdown/highlight/SyntaxLexer.hpp"
#include "markdown/highlight/WordSet.hpp"

namespace velto {

using namespace SyntaxCharacters;

namespace {

// The C locale for reading YAML numbers, whatever the process locale is.
locale_t cNumericLocale() {
    // Created on first use and kept for the life of the process. `newlocale` may fail and yield
    // null, which isYAMLNumber answers with false.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

const WordSet& yamlScalarWords() {
    // Lookup is by exact spelling, so each accepted mix of cases has its own entry.
    static const WordSet words{"true", "false", "null", "yes", "no", "on",  "off",  "~",
                               "True", "False", "Null", "TRUE", "FALSE", "NULL", "Yes", "No"};
    return words;
}

} // namespace

// --- Diff ---

void SyntaxLexer::lexDiff() {
    // Each pass handles one line and emits at most one token for it. The scan runs on its own
    // offset; `index_` moves only once the text's end is reached.
    int64_t lineStart = 0;
    for (;;) {
        if (stopsAt(lineStart)) {
            return;
        }
        const int64_t end = lineEnd(lineStart);
        std::optional<Kind> kind;
        // The three-unit prefixes must be tested before the single signs. Otherwise `+++ b/x`
        // would be taken for an added line and `--- a/x` for a deleted one.
        if (startsWith(lineStart, u"+++") || startsWith(lineStart, u"---")) {
            kind = Kind::metadata;
        } else if (at(lineStart) == u'+' && lineStart < end) {
            kind = Kind::addition;
        } else if (at(lineStart) == u'-' && lineStart < end) {
            kind = Kind::deletion;
        } else if (startsWith(lineStart, u"@@")) {
            kind = Kind::hunk;
        } else if (startsWith(lineStart, u"diff ") || startsWith(lineStart, u"index ")) {
            kind = Kind::metadata;
        }
        // Context lines match no prefix, keep an empty kind and get no token.
        if (kind) {
            emit(lineStart, end - lineStart, *kind);
        }
        // The last line may lack a line feed, so the end is tested after the line has been
        // handled, not before.
        if (end >= size_) {
            index_ = size_;
            return;
        }
        lineStart = end + 1;
    }
}

// --- Markup ---

void SyntaxLexer::lexMarkup() {
    // Text between tags gets no token. Every branch moves `index_` forward, either past the
    // construct it emitted or by one unit, which is what ends the loop.
    while (index_ < size_) {
        if (stopsAt(index_)) {
            return;
        }
        const char16_t c = at(index_);
        if (c == u'&') {
            if (auto end = characterReferenceEnd(index_)) {
                emit(index_, *end - index_, Kind::escape);
                index_ = *end;
            } else {
                // An ampersand that starts no complete reference is plain text; only that one unit
                // is passed, so what follows is still examined.
                ++index_;
            }
            continue;
        }
        if (c == u'<') {
            const char16_t next = at(index_ + 1);
            // Comments come before the general `<!` case, which ends at the first `>` and would
            // cut `<!-- a>b -->` after the `a>`. The search starts after the four units of the
            // opener, so its own dashes can't serve as the closer. An unclosed comment runs to the
            // end of the text.
            if (startsWith(index_ + 1, u"!--")) {
                int64_t close = find(u"-->", index_ + 4);
                int64_t end = close < 0 ? size_ : close + 3;
                emit(index_, end - index_, Kind::comment);
                index_ = end;
                continue;
            }
            if (next == u'!' || next == u'?') {
                // This form of `find` reports a miss by returning its limit, while the string form
                // above returns a negative value; the two results need different tests.
                int64_t close = find(u'>', index_ + 2, size_);
                int64_t end = close < size_ ? close + 1 : size_;
                emit(index_, end - index_, Kind::preprocessor);
                index_ = end;
                continue;
            }
            // A `<` with no name after it, as in `a < b`, is ordinary text and falls through to
            // the single step below.
            if (isIdentifierStart(next) || (next == u'/' && isIdentifierStart(at(index_ + 2)))) {
                // The result can be ignored: when stopped, scanTag leaves `index_` at the place it
                // stopped, and the loop asks stopsAt again from there.
                scanTag();
                continue;
            }
        }
        ++index_;
    }
}

// Expects `index_` at a `<` that a name or `/` and a name follow. It walks with a local offset and
// writes `index_` back on each exit and around scanString. False means the scan was stopped; a tag
// that the text's end cuts off still returns true.
bool SyntaxLexer::scanTag() {
    int64_t p = index_;
    emit(p, 1, Kind::punctuation);
    ++p;
    if (at(p) == u'/') {
        emit(p, 1, Kind::punctuation);
        ++p;
    }
    int64_t nameEnd = p;
    while (isMarkupNameUnit(at(nameEnd))) {
        ++nameEnd;
    }
    emit(p, nameEnd - p, Kind::tag);
    p = nameEnd;
    // Tells an unquoted value from an attribute name. In `<a href=x id>`, `href` is an attribute,
    // the `=` sets the flag, `x` becomes a string and clears it, and `id` is an attribute again.
    // Blanks leave the flag alone, so `href = x` reads the same way.
    bool afterEquals = false;
    while (p < size_) {
        if (stopsAt(p)) {
            index_ = p;
            return false;
        }
        const char16_t unit = at(p);
        if (unit == u'"' || unit == u'\'') {
            // scanString works on `index_`, so the local offset is handed over and taken back.
            // Quotes are tested before `>`, which keeps the one in `title="a>b"` from closing the
            // tag.
            index_ = p;
            scanString(Kind::string, false);
            p = index_;
            afterEquals = false;
        } else if (unit == u'=') {
            emit(p, 1, Kind::operatorSymbol);
            afterEquals = true;
            ++p;
        } else if (unit == u'>') {
            emit(p, 1, Kind::punctuation);
            index_ = p + 1;
            // Only a slash directly before `>` belongs to the tag's end, and both units form one
            // token.
            return true;
        } else if (unit == u'/' && at(p + 1) == u'>') {
            emit(p, 2, Kind::punctuation);
            index_ = p + 2;
            return true;
        } else if (isMarkupNameUnit(unit)) {
            int64_t end = p + 1;
            while (isMarkupNameUnit(at(end))) {
                ++end;
            }
            emit(p, end - p, afterEquals ? Kind::string : Kind::attribute);
            afterEquals = false;
            p = end;
        } else {
            ++p;
        }
    }
    index_ = p;
    return true;
}

// --- CSS ---

void SyntaxLexer::lexCSS() {
    // These two flags decide what a word or `#` means: outside a block it is part of a selector,
    // inside one it is a property name until a colon sets `inValue`, and part of the value
    // afterwards.
    bool inBlock = false;
    bool inValue = false;
    // CSS names contain hyphens, so `font-size` has to come out as one word. With nothing to take,
    // the result equals `from`.
    auto wordEnd = [this](int64_t from) {
        int64_t p = from;
        while (isIdentifierUnit(at(p)) || at(p) == u'-') {
            ++p;
        }
        return p;
    };
    // Puts a number and its unit into one token. For `1.5em` the digits and the dot take three
    // units and the identifier scan the other two; `50%` ends through the separate percent test.
    // The start may also be a dot, as in `.5`.
    auto scanCSSNumber = [this](int64_t start) {
        int64_t p = start;
        while (isDigit(at(p)) || at(p) == u'.') {
            ++p;
        }
        p = skipIdentifierUnits(p);
        if (at(p) == u'%') {
            ++p;
        }
        emit(start, p - start, Kind::number);
        index_ = p;
    };
    while (index_ < size_) {
        if (stopsAt(index_)) {
            return;
        }
        if (startsWith(index_, u"/*")) {
            int64_t close = find(u"*/", index_ + 2);
            int64_t end = close < 0 ? size_ : close + 2;
            emit(index_, end - index_, Kind::comment);
            index_ = end;
            continue;
        }
        const char16_t c = at(index_);
        switch (c) {
        case u'!':
        case u'@': {
            // With no identifier after it, the sign still forms a token of one unit, so the scan
            // moves on.
            int64_t end = skipIdentifierUnits(index_ + 1);
            emit(index_, end - index_, Kind::keyword);
            index_ = end;
            break;
        }
        case u'"':
        case u'\'':
            scanString(Kind::string, false);
            break;
        case u'#': {
            int64_t end = wordEnd(index_ + 1);
            // The same spelling is a colour such as `#fff` inside a block and an id selector
            // outside one.
            emit(index_, end - index_, inBlock ? Kind::number : Kind::type);
            index_ = end;
            break;
        }
        case u',':
        case u';':
            inValue = false;
            ++index_;
            break;
        case u'.':
            // Outside a block a dot before a name starts a class selector. The digit test comes
            // second and holds in both places, so `.5` is a number wherever it stands.
            if (isIdentifierStart(at(index_ + 1)) && !inBlock) {
                int64_t end = wordEnd(index_ + 1);
                emit(index_, end - index_, Kind::type);
                index_ = end;
            } else if (isDigit(at(index_ + 1))) {
                scanCSSNumber(index_);
            } else {
                ++index_;
            }
            break;
        case u':':
            if (!inBlock) {
                int64_t end = index_;
                // Takes the whole run of colons, so that `::before` is one token of eight units,
                // just as `:hover` is one of six.
                while (at(end) == u':') {
                    ++end;
                }
                end = wordEnd(end);
                emit(index_, end - index_, Kind::property);
                index_ = end;
            } else {
                emit(index_, 1, Kind::operatorSymbol);
                inValue = true;
                ++index_;
            }
            break;
        case u'{':
            inBlock = true;
            inValue = false;
            ++index_;
            break;
        case u'}':
            inBlock = false;
            inValue = false;
            ++index_;
            break;
        default:
            if (isDigit(c)) {
                scanCSSNumber(index_);
            } else if (isIdentifierStart(c) || (c == u'-' && isIdentifierStart(at(index_ + 1)))) {
                int64_t end = wordEnd(index_);
                Kind kind = Kind::constant;
                // The order of these tests matters: a parenthesis after the word makes it a
                // function wherever it stands. In `a { color: rgb(0) }`, `a` is a tag, `color` an
                // attribute and `rgb` a function; in `a { color: red }`, `red` stays a constant.
                if (nextSignificantCharacter(end) == u'(') {
                    kind = Kind::function;
                } else if (!inBlock) {
                    kind = Kind::tag;
                } else if (!inValue) {
                    kind = Kind::attribute;
                }
                emit(index_, end - index_, kind);
                index_ = end;
            } else {
                ++index_;
            }
            break;
        }
    }
}

// --- JSON ---

void SyntaxLexer::lexJSON() {
    // Tokens are classed without checking the grammar. Brackets, braces and blanks get no token,
    // and malformed text is lexed as far as its units allow.
    while (index_ < size_) {
        if (stopsAt(index_)) {
            return;
        }
        const char16_t c = at(index_);
        if (c == u':' || c == u',') {
            emit(index_, 1, Kind::operatorSymbol);
            ++index_;
        } else if (c == u'"') {
            // Keys and string values look alike, so the text after the closing quote decides
            // before anything is emitted. In `{"a": "b"}` a colon follows `"a"`, making it a key,
            // and a brace follows `"b"`, making it a string.
            bool isKey = nextSignificantCharacter(quotedEnd(index_)) == u':';
            scanString(isKey ? Kind::key : Kind::string, false);
        } else if (isDigit(c)) {
            scanNumber(index_);
        } else if (c == u'-' && isDigit(at(index_ + 1))) {
            // Scanning starts at the digit, while the start handed over is the minus sign before
            // it, so `-12` becomes one token of three units.
            ++index_;
            scanNumber(index_ - 1);
        } else if (isIdentifierStart(c)) {
            // Any bare word counts as a constant, not just `true`, `false` and `null`.
            int64_t end = skipIdentifierUnits(index_);
            emit(index_, end - index_, Kind::constant);
            index_ = end;
        } else {
            ++index_;
        }
    }
}

// --- YAML ---

bool SyntaxLexer::isYAMLNumber(std::u16string_view word) {
    // A word is a number when `strtod_l` consumes all of it. `12` and `0x1F` pass; `1.2.3` fails
    // because reading stops after `1.2`. The value is ignored, so `1e999` passes although it
    // overflows. The fixed locale keeps the dot as decimal point under any process locale.
    locale_t locale = cNumericLocale();
    if (word.empty() || locale == static_cast<locale_t>(nullptr)) {
        return false;
    }
    // A member buffer keeps its capacity from word to word, and `strtod_l` needs the
    // NUL-terminated bytes that a view can't give.
    numberScratch_.clear();
    for (char16_t unit : word) {
        // strtod_l reads only ASCII; a NUL would end the text early.
        if (unit == 0 || unit >= 128) {
            return false;
        }
        numberScratch_.push_back(static_cast<char>(unit));
    }
    char* end = nullptr;
    (void)strtod_l(numberScratch_.c_str(), &end, locale);
    return end == numberScratch_.c_str() + numberScratch_.size();
}

void SyntaxLexer::lexYAML() {
    // Each line is taken apart from left to right: indentation, document marker, list dashes, key,
    // then the start of its value. `index_` is used only to run scanString and is set to the
    // text's end when all lines are done.
    int64_t lineStart = 0;
    while (lineStart < size_) {
        if (stopsAt(lineStart)) {
            return;
        }
        const int64_t end = lineEnd(lineStart);
        int64_t p = lineStart;
        while (p < end && isBlank(at(p))) {
            ++p;
        }
        // A value scan may run past the line (an escape of the line feed);
        // the next line then starts after the line where it stopped.
        int64_t resume = end;
        if (p < end) {
            if (end - p >= 3 && (startsWith(p, u"---") || startsWith(p, u"..."))) {
                emit(p, 3, Kind::metadata);
                p += 3;
            }
            // One line may open several nested lists, so `- - 5` gives two dashes and a number. A
            // dash must be followed by a blank or the line's end, which leaves the one in `-5` to
            // the number test below.
            while (at(p) == u'-' && p < end && (p + 1 == end || isBlank(at(p + 1)))) {
                emit(p, 1, Kind::operatorSymbol);
                ++p;
                while (p < end && isBlank(at(p))) {
                    ++p;
                }
            }
            bool isComment = false;
            if (p < end) {
                const char16_t first = at(p);
                if (first == u'#') {
                    emit(p, end - p, Kind::comment);
                    isComment = true;
                } else {
                    // The line's end stands for "no key found" and fails the test after the
                    // search.
                    int64_t keyEnd = end;
                    if (first == u'"' || first == u'\'') {
                        keyEnd = quotedEnd(p, end);
                    } else {
                        for (int64_t k = p; k < end; ++k) {
                            char16_t unit = at(k);
                            if (unit == u':' && (k + 1 == end || isBlank(at(k + 1)))) {
                                keyEnd = k;
                                break;
                            }
                            // A `#` after a blank starts a comment, so the search stops there, and
                            // `x # a: b` yields no key because the unit at `keyEnd` is not a
                            // colon.
                            if (unit == u'#' && isBlank(at(k - 1)) && k > lineStart) {
                                keyEnd = k;
                                break;
                            }
                        }
                    }
                    // Also settles the quoted case, where `keyEnd` is the end of the quoted text:
                    // only a colon right there makes it a key.
                    if (keyEnd < end && keyEnd > p && at(keyEnd) == u':') {
                        emit(p, keyEnd - p, Kind::key);
                        emit(keyEnd, 1, Kind::operatorSymbol);
                        p = keyEnd + 1;
                        while (p < end && isBlank(at(p))) {
                            ++p;
                        }
                    }
                }
            }
            if (!isComment && p < end) {
                const char16_t v = at(p);
                if (v == u'"' || v == u'\'') {
                    index_ = p;
                    scanString(Kind::string, true);
                    // A string that was cut short ends the whole scan here, without moving
                    // `index_` to the end of the text.
                    if (cancelled_ || overflowed_) {
                        return;
                    }
                    if (index_ > end) {
                        resume = lineEnd(index_);
                    }
                } else if (v == u'#') {
                    emit(p, end - p, Kind::comment);
                } else if (v == u'&' || v == u'*') {
                    // An anchor or alias such as `&base` or `*base` is the sign with the
                    // identifier units after it.
                    int64_t q = p + 1;
                    while (q < end && isIdentifierUnit(at(q))) {
                        ++q;
                    }
                    emit(p, q - p, Kind::preprocessor);
                } else if (v == u'>' || v == u'|') {
                    emit(p, 1, Kind::operatorSymbol);
                } else {
                    int64_t q = p;
                    // Only the word up to the first blank is classed, so in `12 # dozen` the `12`
                    // is still recognised as a number.
                    while (q < end && !isBlank(at(q))) {
                        ++q;
                    }
                    std::u16string_view word = slice(p, q);
                    if (word.empty()) {
                        // A blank right after "---" or "...": no plain word.
                    } else if (yamlScalarWords().contains(word)) {
                        emit(p, q - p, Kind::constant);
                    } else if ((isDigit(word[0]) || (word[0] == u'-' && word.size() > 1)) && isYAMLNumber(word)) {
                        emit(p, q - p, Kind::number);
                    }
                }
            }
        }
        if (resume >= size_) {
            break;
        }
        lineStart = resume + 1;
    }
    index_ = size_;
}

// --- Markdown ---

void SyntaxLexer::lexMarkdown() {
    // Carried from line to line: while it is set, lines other than fences get no tokens.
    bool inFence = false;
    int64_t lineStart = 0;
    while (lineStart < size_) {
        if (stopsAt(lineStart)) {
            return;
        }
        int64_t end = lineEnd(lineStart);
        int64_t p = lineStart;
        while (p < end && isBlank(at(p))) {
            ++p;
        }
        const int64_t q = p;
        if (end - q >= 3 && (startsWith(q, u"```") || startsWith(q, u"~~~"))) {
            int64_t run = q;
            // Fences may be longer than three units, and the whole run forms one token. What
            // follows an opening run, such as a language name, is emitted as a type; after a
            // closing run it isn't.
            while (run < end && at(run) == at(q)) {
                ++run;
            }
            emit(q, run - q, Kind::comment);
            if (!inFence && run < end) {
                emit(run, end - run, Kind::type);
            }
            inFence = !inFence;
        } else if (!inFence) {
            bool isHeading = false;
            if (at(q) == u'#' && q < end) {
                int64_t run = q;
                while (run < end && at(run) == u'#') {
                    ++run;
                }
                // The run of `#` needs a blank after it. `## Title` gives a keyword of two units
                // and a type for the rest of the line, while `#tag` goes on to the inline scan.
                if (run < end && isBlank(at(run))) {
                    emit(q, run - q, Kind::keyword);
                    emit(run, end - run, Kind::type);
                    isHeading = true;
                }
            }
            if (!isHeading) {
                if (at(p) == u'>' && p < end) {
                    emit(p, 1, Kind::keyword);
                    ++p;
                    while (p < end && isBlank(at(p))) {
                        ++p;
                    }
                }
                const char16_t marker = at(p);
                // The blank after the marker separates a list item from emphasis: `* a` is an
                // item, `*a*` is left to the inline scan. Since a quote sign was passed above, `>
                // - a` is recognised too.
                if ((marker == u'*' || marker == u'+' || marker == u'-') && p + 1 < end && isBlank(at(p + 1))) {
                    emit(p, 1, Kind::keyword);
                    ++p;
                } else if (isDigit(marker) && p < end) {
                    int64_t digits = p;
                    while (digits < end && isDigit(at(digits))) {
                        ++digits;
                    }
                    // For `12. x` the digits end at the dot and the token covers three units,
                    // `12.`; in `12.5` no blank follows the dot, so nothing is emitted here.
                    if (at(digits) == u'.' && digits + 1 < end && isBlank(at(digits + 1))) {
                        emit(p, digits + 1 - p, Kind::keyword);
                        p = digits + 1;
                    }
                }
                // Inline content; a comment may carry the line's end further.
                while (p < end) {
                    // Asked within the line as well, since a single line can be very long.
                    if (stopsAt(p)) {
                        return;
                    }
                    const char16_t c = at(p);
                    if (c == u'`') {
                        int64_t open = p;
                        while (open < end && at(open) == u'`') {
                            ++open;
                        }
                        const int64_t width = open - p;
                        int64_t close = -1;
                        // A code span closes at a run of exactly as many backticks as opened it.
                        // In ``` ``a`b`` ``` the width is 2, the single backtick is skipped as a
                        // run of 1, and the final pair sets `close` just past itself. Without a
                        // match the rest of the line becomes the span.
                        for (int64_t s = open; s < end;) {
                            if (at(s) != u'`') {
                                ++s;
                                continue;
                            }
                            int64_t runEnd = s;
                            while (runEnd < end && at(runEnd) == u'`') {
                                ++runEnd;
                            }
                            if (runEnd - s == width) {
                                close = runEnd;
                                break;
                            }
                            s = runEnd;
                        }
                        int64_t spanEnd = close < 0 ? end : close;
                        emit(p, spanEnd - p, Kind::string);
                        p = spanEnd;
                    } else if (c == u'[' || (c == u'!' && at(p + 1) == u'[' && p + 1 < end)) {
                        const int64_t bracket = c == u'[' ? p : p + 1;
                        // Remembers that no `]` lies between a start and this line's end. In a
                        // line of many `[` the first miss answers for those after it; without
                        // this, each would search the rest of the line again and the cost would
                        // grow with the square of its length.
                        const bool knownOpen = end == noBracketCloseEnd_ && bracket + 1 >= noBracketCloseFrom_;
                        const int64_t closeBracket = knownOpen ? end : find(u']', bracket + 1, end);
                        if (closeBracket >= end) {
                            noBracketCloseFrom_ = bracket + 1;
                            noBracketCloseEnd_ = end;
                            ++p;
                            continue;
                        }
                        // Covers `[` or `![`, so the token has one or two units.
                        emit(p, bracket + 1 - p, Kind::punctuation);
                        emit(bracket + 1, closeBracket - bracket - 1, Kind::property);
                        emit(closeBracket, 1, Kind::punctuation);
                        p = closeBracket + 1;
                        // The parenthesis must follow at once. `[a](b)` gives the label as a
                        // property and the target as a string; `[a]` alone is left as a bracketed
                        // label. A target with no `)` takes the rest of the line.
                        if (p < end && at(p) == u'(') {
                            emit(p, 1, Kind::punctuation);
                            const int64_t closeParen = find(u')', p + 1, end);
                            if (closeParen < end) {
                                emit(p + 1, closeParen - p - 1, Kind::string);
                                emit(closeParen, 1, Kind::punctuation);
                                p = closeParen + 1;
                            } else {
                                emit(p + 1, end - p - 1, Kind::string);
                                p = end;
                            }
                        }
                    } else if (c == u'*' || c == u'_' || c == u'~') {
                        // A run such as `**` is one token. Openers and closers are not paired, so
                        // the text between them gets no kind of its own.
                        int64_t run = p;
                        while (run < end && at(run) == c) {
                            ++run;
                        }
                        emit(p, run - p, Kind::operatorSymbol);
                        p = run;
                    } else if (c == u'&') {
                        // A reference that would end beyond this line is not taken.
                        if (auto referenceEnd = characterReferenceEnd(p); referenceEnd && *referenceEnd <= end) {
                            emit(p, *referenceEnd - p, Kind::escape);
                            p = *referenceEnd;
                        } else {
                            ++p;
                        }
                    } else if (c == u'<' && startsWith(p + 1, u"!--")) {
                        // Unlike the other inline searches, this one looks through the whole text,
                        // so `p` may land on a later line. Moving `end` along keeps the inner loop
                        // going there and makes the outer loop resume after that line.
                        int64_t close = find(u"-->", p + 4);
                        int64_t commentEnd = close < 0 ? size_ : close + 3;
                        emit(p, commentEnd - p, Kind::comment);
                        p = commentEnd;
                        // Lines inside the comment are not lexed again; the
                        // rest of its last line is inline content.
                        if (p > end) {
                            end = lineEnd(p);
                        }
                    } else {
                        ++p;
                    }
                }
            }
        }
        if (end >= size_) {
            break;
        }
        lineStart = end + 1;
    }
    index_ = size_;
}

} // namespace velto
