#include "platform/spelling/VeltoSubstitutionRules.hpp"

#include <QChar>

namespace velto {

namespace {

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
            const bool atStart = at == 0;
            const char16_t previous = atStart ? u' ' : text[at - 1];
            const bool next = at + 1 < static_cast<int64_t>(text.size()) && QChar(text[at + 1]).isLetterOrNumber();
            std::u16string replacement;
            if (c == u'\'' && !atStart && QChar(previous).isLetterOrNumber() && next) replacement = u"\u2019";
            else if (atStart || opensAfter(previous)) replacement = c == u'"' ? u"\u201c" : u"\u2018";
            else replacement = c == u'"' ? u"\u201d" : u"\u2019";
            results.push_back({VeltoTextCheckingType::quote, {at, 1}, {}, replacement});
        }
        if ((types & VeltoTextCheckingType::dash) && c == u'-' && at + 2 < static_cast<int64_t>(text.size()) &&
            text[at + 1] == u'-' && text[at + 2] != u'-' && (at == 0 || text[at - 1] != u'-') && at + 2 <= range.end()) {
            results.push_back({VeltoTextCheckingType::dash, {at, 2}, {}, std::u16string(u"\u2014")});
            ++at;
        }
    }
    return results;
}

} // namespace velto
