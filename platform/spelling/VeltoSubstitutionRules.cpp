/*
 * Finds the changes that typing calls for: curly quotes, em dashes, shortcuts to expand, and the
 * word just finished that may be corrected. The functions keep no state and don't alter the text;
 * they return ranges into it with their replacements. VeltoSpellChecker calls them from check()
 * and automaticCorrection. textReplacement and wordEndedByLastUnit both take the last unit of the
 * range as the typed character and go on only if endsTypedWord accepts it.
 */
#include "platform/spelling/VeltoSubstitutionRules.hpp"

#include <QChar>
#include <QString>

#include <algorithm>

#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto {

namespace {

// Whether a quote after this unit opens: after white space, an opening bracket or a dash.
bool opensAfter(char16_t previous) {
    return QChar(previous).isSpace() || previous == u'(' || previous == u'[' || previous == u'{' ||
           previous == u'<' || previous == u'\u2013' || previous == u'\u2014';
}

} // namespace

std::vector<VeltoTextCheckingResult> punctuationSubstitutions(std::u16string_view text, NSRange range, uint64_t types) {
    std::vector<VeltoTextCheckingResult> results;
    if (range.location < 0 || range.length < 0 || range.end() > static_cast<int64_t>(text.size())) return results;
    for (int64_t at = range.location; at < range.end(); ++at) {
        const char16_t c = text[at];
        if ((types & VeltoTextCheckingType::quote) && (c == u'\'' || c == u'"')) {
            // The start of the text, not of the range: the neighbours are read from the whole
            // text, so a range that begins in mid-sentence still sees the unit before it.
            const bool atStart = at == 0;
            const char16_t previous = atStart ? u' ' : text[at - 1];
            const bool next = at + 1 < static_cast<int64_t>(text.size()) && QChar(text[at + 1]).isLetterOrNumber();
            std::u16string replacement;
            // In "don't" within double quotes, the first mark opens at the start of the text, the
            // apostrophe between 'n' and 't' becomes U+2019, and the last mark, after a 't',
            // closes.
            if (c == u'\'' && !atStart && QChar(previous).isLetterOrNumber() && next) replacement = u"\u2019";
            else if (atStart || opensAfter(previous)) replacement = c == u'"' ? u"\u201c" : u"\u2018";
            else replacement = c == u'"' ? u"\u201d" : u"\u2019";
            results.push_back({VeltoTextCheckingType::quote, {at, 1}, {}, replacement});
        }
        // Exactly two hyphens, both in the range, with a unit after them: "a--b" gives a dash at
        // 1, "a---b" gives none, and "a--" waits for the next unit, which could be a third hyphen.
        if ((types & VeltoTextCheckingType::dash) && c == u'-' && at + 2 < static_cast<int64_t>(text.size()) &&
            text[at + 1] == u'-' && text[at + 2] != u'-' && (at == 0 || text[at - 1] != u'-') && at + 2 <= range.end()) {
            results.push_back({VeltoTextCheckingType::dash, {at, 2}, {}, std::u16string(u"\u2014")});
            ++at;
        }
    }
    return results;
}

bool endsTypedWord(char16_t typed) {
    const QChar c(typed);
    // Apostrophes are left out because the word may go on after them, as in "don't".
    return c.isSpace() || (c.isPunct() && typed != u'\'' && typed != u'\u2019');
}

std::optional<NSRange> wordEndedByLastUnit(std::u16string_view text, NSRange range) {
    // Longer words are never corrected, so a short look-behind will do.
    constexpr int64_t lookBehind = 48;
    // At least two units are needed: one of the word and the typed one.
    if (range.location < 0 || range.length < 2 || range.end() > static_cast<int64_t>(text.size())) return std::nullopt;
    const int64_t typed = range.end() - 1;
    if (!endsTypedWord(text[typed])) return std::nullopt;
    const int64_t from = std::max(range.location, typed - lookBehind);
    const auto words = spellingWords(text, {from, typed - from});
    // The last word must touch the typed unit. For "teh " the typed unit is 3 and the word {0, 3}
    // ends there; with two spaces it would not.
    if (words.empty() || words.back().end() != typed) return std::nullopt;
    // A word that begins where the look-behind or the range begins may be the tail of a longer
    // one. After 60 letters the window starts at 12, the unit at 11 is a letter, and nothing is
    // returned.
    if (words.back().location == from && from > 0 && QChar(text[from - 1]).isLetterOrNumber()) return std::nullopt;
    return words.back();
}

std::optional<VeltoTextCheckingResult> textReplacement(std::u16string_view text, NSRange range,
                                                       const VeltoTextReplacementTable& table) {
    if (range.location < 0 || range.length < 2 || range.end() > static_cast<int64_t>(text.size())) return std::nullopt;
    const int64_t typed = range.end() - 1;
    if (!endsTypedWord(text[typed])) return std::nullopt;
    const std::u16string_view before = text.substr(range.location, typed - range.location);
    const std::pair<std::u16string, std::u16string>* found = nullptr;
    for (const auto& entry : table) {
        const std::u16string& shortcut = entry.first;
        // The longest matching shortcut wins, and the earlier entry among equal ones.
        if (shortcut.empty() || !before.ends_with(shortcut) || (found && found->first.size() >= shortcut.size()))
            continue;
        const int64_t start = typed - static_cast<int64_t>(shortcut.size());
        // The shortcut must not start inside a word: in "on omw " the shortcut "omw" starts at 3
        // after a space and matches, while "w" would follow an 'm' and is passed over.
        if (start > 0 && QChar(text[start - 1]).isLetterOrNumber()) continue;
        found = &entry;
    }
    if (!found || found->first == found->second) return std::nullopt;
    const auto length = static_cast<int64_t>(found->first.size());
    return VeltoTextCheckingResult{VeltoTextCheckingType::replacement, {typed - length, length}, {}, found->second};
}

bool isOneEditApart(std::u16string_view from, std::u16string_view to) {
    // Compared as code points, so a character made of two UTF-16 units counts as one edit.
    const std::u32string a = QString::fromUtf16(from.data(), static_cast<qsizetype>(from.size())).toStdU32String();
    const std::u32string b = QString::fromUtf16(to.data(), static_cast<qsizetype>(to.size())).toStdU32String();
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < shorter && a[i] == b[i]) ++i;
    const std::u32string_view left(a);
    const std::u32string_view right(b);
    if (a.size() == b.size()) {
        if (i == a.size()) return false;
        // `i` is the first difference. One changed letter leaves equal rests; otherwise two
        // swapped neighbours are tried: "teh" and "the" differ at 1, 'e' and 'h' cross over, and
        // nothing is left after them.
        if (left.substr(i + 1) == right.substr(i + 1)) return true;
        return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && left.substr(i + 2) == right.substr(i + 2);
    }
    // One letter added: "helo" and "hello" part at 3, and "o" equals what follows the extra 'l'.
    // The next line is the reverse, one letter removed.
    if (a.size() + 1 == b.size()) return left.substr(i) == right.substr(i + 1);
    if (b.size() + 1 == a.size()) return left.substr(i + 1) == right.substr(i);
    return false;
}

} // namespace velto
