/*
 * Finds repeated words and mismatched "a" or "an" in English text. It splits the range into words,
 * walks over neighbouring pairs and reports at most one finding for each pair. Pairs separated by
 * anything but spaces or tabs are passed over, so punctuation or a line break ends a match.
 */
#include "platform/spelling/VeltoGrammarRules.hpp"

#include <QString>

#include <array>

#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto {

namespace {

// Words taking "an" though they begin with a consonant letter, and "a"
// though they begin with a vowel letter.
constexpr std::array<std::u16string_view, 8> anExceptions{u"x", u"x-ray", u"f", u"l", u"m", u"n", u"r", u"s"};
constexpr std::array<std::u16string_view, 8> aExceptions{u"one",     u"once",   u"oneself", u"euro",
                                                         u"european", u"eulogy", u"ewe",     u"eucalyptus"};

bool onlySpacesOrTabs(std::u16string_view gap) {
    if (gap.empty()) return false;
    for (const char16_t c : gap)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

template <std::size_t N>
bool listed(const std::array<std::u16string_view, N>& list, const QString& folded) {
    for (const auto entry : list)
        if (folded == QString::fromUtf16(entry.data(), static_cast<qsizetype>(entry.size()))) return true;
    return false;
}

VeltoTextCheckingResult finding(NSRange range, const char* description, std::string correction) {
    // The detail's range starts at 0, not at range.location, and spans the whole finding.
    return {VeltoTextCheckingType::grammar, range, {{{0, range.length}, std::string(description), {std::move(correction)}}},
            std::nullopt};
}

} // namespace

std::vector<VeltoTextCheckingResult> englishGrammarFindings(std::u16string_view text, NSRange range) {
    std::vector<VeltoTextCheckingResult> findings;
    const auto words = spellingWords(text, range);
    auto wordText = [&](NSRange word) {
        return QString::fromUtf16(text.data() + word.location, static_cast<qsizetype>(word.length));
    };
    // Written as i + 1 < size so that an empty word list does not wrap the unsigned count.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const NSRange first = words[i];
        const NSRange second = words[i + 1];
        if (!onlySpacesOrTabs(text.substr(first.end(), second.location - first.end()))) continue;
        const QString one = wordText(first);
        const QString two = wordText(second);
        // For "the the" at 4, the words are {4, 3} and {8, 3}, giving {4, 7}.
        const NSRange both{first.location, second.end() - first.location};
        // Case is ignored, so "The the" matches and the correction keeps the first spelling,
        // "The".
        if (one.toCaseFolded() == two.toCaseFolded()) {
            findings.push_back(finding(both, "Repeated word", one.toStdString()));
            continue;
        }
        const QString article = one.toCaseFolded();
        if ((article != u"a" && article != u"an") || isInCapitals(text.substr(second.location, second.length)))
            continue;
        const QString folded = two.toCaseFolded();
        const QChar initial = folded[0];
        // Words in u or h fall into neither group, since spelling does not settle their sound: "a
        // unit" but "an umbrella", "a house" but "an hour".
        const bool vowel = initial == u'a' || initial == u'e' || initial == u'i' || initial == u'o';
        const bool consonant = !vowel && initial != u'u' && initial != u'h' && initial.isLetter() && initial.unicode() < 0x80;
        const bool capital = one[0].isUpper();
        // "A apple" yields "An" over the article alone, while "a European" is listed and stays
        // unreported.
        if (article == u"a" && vowel && !listed(aExceptions, folded))
            findings.push_back(finding(first, "Use \u201can\u201d before a vowel sound",
                                       capital ? "An" : "an"));
        else if (article == u"an" && consonant && !listed(anExceptions, folded))
            findings.push_back(finding(first, "Use \u201ca\u201d before a consonant sound", capital ? "A" : "a"));
    }
    return findings;
}

} // namespace velto
