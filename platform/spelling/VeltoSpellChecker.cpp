/*
 * Finds misspellings, one-edit corrections, typed shortcuts and punctuation changes in UTF-16
 * text, and keeps ignored and learned words. check() collects punctuation and typed-word results,
 * then cuts the range into words with spellingWords, turns them into UTF-8 with hunspellWord and
 * asks Hunspell through isCorrect. requestChecking runs the same check on the serial queue, so it
 * can overlap with direct calls from other threads. Hence hunspellLock_ guards the dictionary
 * object and stateLock_ the tags, ignored words and learned words; the two are not held together.
 * The constructor loads the dictionary before the learned words, because these are added to it.
 */
#include "platform/spelling/VeltoSpellChecker.hpp"

#include <QString>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>
#include <iconv.h>

#include <cstdlib>
#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

#include "platform/dispatch/SerialQueue.hpp"
#include "platform/files/Folders.hpp"
#include "platform/files/PrivateFiles.hpp"
#include "platform/plist/PropertyListCoding.hpp"
#include "platform/spelling/VeltoGrammarRules.hpp"

namespace velto {

namespace {

constexpr const char* learnedWordsName = "learned-words.txt";
constexpr std::size_t learnedWordsCap = 1 << 20;
constexpr std::size_t textReplacementsCap = 1 << 20;
// Both limits are inclusive and count letters as code points, not UTF-16 units, so "teh" with 3
// letters can be corrected and a 2-letter word is left as typed.
constexpr int minimumCorrectedLetters = 3;
constexpr int maximumCorrectedLetters = 24;

QString qtext(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Converts the whole text or gives none: an unknown encoding name, or a character that iconv
// reports as an error, yields nullopt and not a partial word.
std::optional<std::string> convert(const std::string& text, const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string input = text;
    // The room is fixed up front, since iconv is called just once: 4 bytes for each input byte and
    // 16 spare, so a 5-byte word gets 36.
    std::string output(text.size() * 4 + 16, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    const size_t status = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (status == static_cast<size_t>(-1)) return std::nullopt;
    // iconv has lowered outLeft by the bytes it wrote, so this cuts the buffer down to the
    // converted text.
    output.resize(output.size() - outLeft);
    return output;
}

bool isUTF8(const std::string& encoding) { return encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8"; }

} // namespace

namespace {

// Appends the word segments of text[from, to) that hold a letter and no
// digit, found by Qt's Unicode word boundaries, as ranges offset by `base`.
void appendBoundaryWords(std::u16string_view text, std::size_t from, std::size_t to, int64_t base,
                         std::vector<NSRange>& words) {
    // Qt sees only the stretch, so its boundaries count from 0; `from` and `base` are added back
    // when a range is stored.
    const QString string = qtext(text.substr(from, to - from));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
    qsizetype start = 0;
    // The segments between boundaries include spaces and punctuation, and these drop out below
    // because they hold no letter. toNextBoundary gives -1 after the end of the string.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        bool letter = false;
        bool digit = false;
        for (qsizetype i = start; i < end; ++i) {
            char32_t scalar = string[i].unicode();
            // A letter outside the 16-bit range takes two units, and neither half is a letter by
            // itself, so the pair is joined before it is classified.
            if (string[i].isHighSurrogate() && i + 1 < end && string[i + 1].isLowSurrogate()) {
                scalar = QChar::surrogateToUcs4(string[i], string[i + 1]);
                ++i;
            }
            digit = digit || QChar::isDigit(scalar);
            letter = letter || QChar::isLetter(scalar);
        }
        if (letter && !digit) words.push_back({base + static_cast<int64_t>(from) + start, end - start});
        start = end;
    }
}

constexpr bool isASCIISpace(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == u'\f';
}

// What an ASCII unit is to a word.
constexpr uint8_t letterUnit = 1;
constexpr uint8_t digitUnit = 2;
constexpr uint8_t connectorUnit = 4;

// Built at compile time, one class for each ASCII unit; units left at 0 separate words. The table
// has 128 entries and is indexed without a check, so callers must pass pure ASCII stretches.
constexpr std::array<uint8_t, 128> asciiWordClasses = [] {
    std::array<uint8_t, 128> classes{};
    for (char c = 'a'; c <= 'z'; ++c) classes[static_cast<uint8_t>(c)] = letterUnit;
    for (char c = 'A'; c <= 'Z'; ++c) classes[static_cast<uint8_t>(c)] = letterUnit;
    for (char c = '0'; c <= '9'; ++c) classes[static_cast<uint8_t>(c)] = digitUnit;
    classes['_'] = connectorUnit;
    return classes;
}();

// The same for ASCII text, by the word-boundary rules as Qt applies them to
// it: letters, digits and '_' hold together; a letter, '\'' and a letter hold
// together, and so do a digit, ',', ';', '.' or '\'' and a digit; every
// other unit stands alone.
void appendASCIIWords(std::u16string_view text, std::size_t from, std::size_t to, int64_t base,
                      std::vector<NSRange>& words) {
    const auto classOf = [&](std::size_t at) { return asciiWordClasses[text[at]]; };
    // Whether the unit at `mid` joins the units on both sides. The caller makes sure that both
    // neighbours exist. "don't" is joined at the apostrophe and "3.14" at the dot, while "a.b" is
    // split.
    const auto bridges = [&](std::size_t mid) {
        const uint8_t before = classOf(mid - 1);
        const uint8_t after = classOf(mid + 1);
        const char16_t unit = text[mid];
        if (before == letterUnit && after == letterUnit) return unit == u'\'';
        if (before == digitUnit && after == digitUnit)
            return unit == u',' || unit == u';' || unit == u'.' || unit == u'\'';
        return false;
    };
    std::size_t at = from;
    while (at < to) {
        if (classOf(at) == 0) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        // Collects the classes met over the whole word, bridged parts included. A single digit
        // anywhere then rules the word out: "abc123" is dropped, and "a_b" is kept because it has
        // a letter and no digit.
        uint8_t held = 0;
        for (;;) {
            for (uint8_t unit = 0; at < to && (unit = classOf(at)) != 0; ++at) held |= unit;
            // For "don't" the run stops at index 3, the apostrophe bridges 'n' and 't', and the
            // run goes on to 5, giving one word of length 5. The test for a further unit keeps a
            // closing apostrophe out, so "dogs'" ends after the 's'.
            if (at + 1 < to && bridges(at)) {
                ++at;
                continue;
            }
            break;
        }
        if ((held & letterUnit) && !(held & digitUnit))
            words.push_back({base + static_cast<int64_t>(start), static_cast<int64_t>(at - start)});
    }
}

// Scripts whose words Qt finds over the whole run of the script (Thai, Lao,
// Tibetan, Myanmar, Khmer, Tai Tham and their neighbours), so that a cut
// between two stretches can move a boundary.
constexpr bool isRunSegmentedScript(char16_t unit) {
    return (unit >= 0x0E00 && unit <= 0x109F) || (unit >= 0x1780 && unit <= 0x1AAF) ||
           (unit >= 0xA9E0 && unit <= 0xAADF);
}

} // namespace

// ASCII stretches take the fast path; the rest goes to Qt. Between white
// space and a following ASCII unit that is not white space there is always
// a word boundary, so the text is cut there.
std::vector<NSRange> spellingWords(std::u16string_view text, NSRange range) {
    std::vector<NSRange> words;
    // A range that is empty, negative or reaches past the text gives no words, which makes the
    // casts and the substr below valid.
    if (range.location < 0 || range.length <= 0 || range.end() > static_cast<int64_t>(text.size())) return words;
    const std::u16string_view view =
        text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
    // Whether the text may be cut just before `at`. It reads the unit before, so `at` must be at
    // least 1 and less than the size.
    const auto isCut = [&](std::size_t at) {
        const char16_t before = view[at - 1];
        return (before == u' ' || before == u'\t' || before == u'\n') && view[at] < 0x80 && !isASCIISpace(view[at]);
    };
    // The first cut after `after`, or the end of the view when there is none.
    const auto nextCut = [&](std::size_t after) {
        std::size_t at = after + 1;
        while (at < view.size() && !isCut(at)) ++at;
        return at;
    };
    std::size_t at = 0;
    while (at < view.size()) {
        std::size_t other = at;
        while (other < view.size() && view[other] < 0x80) ++other;
        // No unit outside ASCII is left, so the remainder needs no Qt call. Plain English text
        // takes this branch on the first pass.
        if (other == view.size()) {
            appendASCIIWords(view, at, other, range.location, words);
            break;
        }
        // Tested on the first pass only: `at` grows with each pass, and the scan from the first
        // non-ASCII unit already covers the remaining text. One unit of such a script sends the
        // entire view to Qt in one piece.
        if (at == 0 &&
            std::any_of(view.begin() + static_cast<std::ptrdiff_t>(other), view.end(), isRunSegmentedScript)) {
            appendBoundaryWords(view, 0, view.size(), range.location, words);
            break;
        }
        // Steps back from the non-ASCII unit to the start of the stretch it belongs to. In "the
        // naïve cat sat" the ï is at 6 and the cut at 4, so "the " goes the ASCII way. With no cut
        // in between it stops at `at`, itself the start of the view or an earlier cut, and the
        // ASCII call gets an empty stretch.
        std::size_t cut = other;
        while (cut > at && !isCut(cut)) --cut;
        appendASCIIWords(view, at, cut, range.location, words);
        // Up to a cut after which the next non-ASCII unit lies beyond another cut.
        std::size_t end = nextCut(other);
        // Joins stretches that have no ASCII stretch between them, so Qt gets one string and not
        // several. In "é a é" the first end is 2, but the é at 4 has no cut between it and 2, so
        // the end moves to 5. In "the naïve cat sat" no non-ASCII unit follows the cut at 10, so
        // Qt gets just "naïve ".
        for (;;) {
            std::size_t next = end;
            while (next < view.size() && view[next] < 0x80) ++next;
            if (next == view.size()) break;
            std::size_t last = next;
            while (last > end && !isCut(last)) --last;
            if (last > end) break;
            end = nextCut(next);
        }
        appendBoundaryWords(view, cut, end, range.location, words);
        // `end` lies beyond the non-ASCII unit just handled, so each pass moves forward and the
        // loop ends.
        at = end;
    }
    return words;
}

bool isInCapitals(std::u16string_view word) {
    const QString text = qtext(word);
    // The comparison with the lower-case form rules out text without case, such as "42", which
    // equals its own upper-case form. "NATO" passes and "NATOs" does not.
    return text.size() > 1 && text == text.toUpper() && text != text.toLower();
}

std::optional<std::string> VeltoSpellChecker::dictionaryPath(const std::string& folder, const Environment& environment) {
    auto installed = [&](const std::string& name) -> std::optional<std::string> {
        const std::string base = folder + "/" + name;
        // The error_code overload turns a missing or unreadable path into false instead of an
        // exception. Both files are required, because Hunspell is opened with the pair.
        std::error_code error;
        if (std::filesystem::is_regular_file(base + ".aff", error) && std::filesystem::is_regular_file(base + ".dic", error))
            return base;
        return std::nullopt;
    };
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C
        // leads to en_US below even when LANG names another language.
        if (auto value = environment(name); value && !value->empty()) {
            locale = *value;
            break;
        }
    }
    if (locale) {
        // Drops the encoding and the modifier: "ca_ES@valencia" becomes "ca_ES", and if that is
        // not installed, "ca" is tried.
        std::string name = locale->substr(0, locale->find_first_of(".@"));
        if (!name.empty() && name != "C" && name != "POSIX") {
            if (auto found = installed(name)) return found;
            const std::string language = name.substr(0, name.find('_'));
            if (language != name)
                if (auto found = installed(language)) return found;
        }
    }
    return installed("en_US");
}

VeltoTextReplacementTable VeltoSpellChecker::readTextReplacements(const std::string& path) {
    VeltoTextReplacementTable table;
    const auto bytes = PrivateFiles::readPrivate(path, textReplacementsCap);
    if (!bytes) return table;
    const auto list = PropertyListCoding::read(*bytes, textReplacementsCap);
    if (!list || !list->asDictionary()) return table;
    for (const auto& entry : *list->asDictionary()) {
        const std::string* phrase = entry.value.text();
        // Entries with an empty shortcut or a value that is not text are skipped one by one, so
        // they don't cost the user the other entries.
        if (entry.key.empty() || phrase == nullptr) continue;
        // Stored as UTF-16 so that textReplacement can compare shortcuts with the text unit by
        // unit.
        table.emplace_back(QString::fromStdString(entry.key).toStdU16String(),
                           QString::fromStdString(*phrase).toStdU16String());
    }
    return table;
}

VeltoSpellChecker::VeltoSpellChecker(std::string dictionaryFolder, Environment environment,
                                     std::string learnedWordsFolder, const std::string& textReplacementsPath)
    : learnedWordsFolder_(std::move(learnedWordsFolder)) {
    if (!textReplacementsPath.empty()) textReplacements_ = readTextReplacements(textReplacementsPath);
    // This must come before the learned words are read: learnWordInMemory needs both the
    // dictionary object and its encoding to add a word.
    if (auto path = dictionaryPath(dictionaryFolder, environment)) {
        hunspell_ = std::make_unique<Hunspell>((*path + ".aff").c_str(), (*path + ".dic").c_str());
        encoding_ = hunspell_->get_dict_encoding();
        dictionaryIsUTF8_ = isUTF8(encoding_);
        // The last part of the path, "en_US" for "/usr/share/hunspell/en_US"; check() tests its
        // first letters before it looks for grammar findings.
        language_ = std::filesystem::path(*path).filename().string();
    }
    if (!learnedWordsFolder_.empty()) {
        if (auto bytes = PrivateFiles::readPrivate(learnedWordsFolder_ + "/" + learnedWordsName, learnedWordsCap)) {
            std::string line;
            // One word per line. Empty lines are skipped, and a last line without a newline is
            // picked up after the loop.
            for (const uint8_t byte : *bytes) {
                if (byte != '\n') {
                    line.push_back(static_cast<char>(byte));
                    continue;
                }
                if (!line.empty()) learnWordInMemory(line);
                line.clear();
            }
            if (!line.empty()) learnWordInMemory(line);
        }
    }
    queue_ = std::make_unique<SerialQueue>("com.tessarwick.velto.spelling");
}

// Queued requests hold a plain `this`, so the queue goes before the dictionary, the locks and the
// lists they use. The destructor is defined here because the header only forward-declares Hunspell
// and SerialQueue, and unique_ptr needs the full types to delete them.
VeltoSpellChecker::~VeltoSpellChecker() { queue_.reset(); }

const std::shared_ptr<VeltoSpellChecker>& VeltoSpellChecker::shared() {
    // A function-local static is built once, even when several threads arrive together. The first
    // caller pays for loading the dictionary and the user's files.
    static const auto checker = std::make_shared<VeltoSpellChecker>(
        "/usr/share/hunspell",
        [](std::string_view name) -> std::optional<std::string> {
            // getenv needs a null-terminated name, which a string_view does not promise, hence the
            // temporary string.
            if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
            return std::nullopt;
        },
        Folders::data() ? *Folders::data() + "/Velto/Spelling" : std::string(),
        Folders::config() ? *Folders::config() + "/Velto/TextReplacements.plist" : std::string());
    return checker;
}

int64_t VeltoSpellChecker::uniqueSpellDocumentTag() {
    std::lock_guard lock(stateLock_);
    // Raised before it is returned, so the first tag is 1.
    return ++nextTag_;
}

std::optional<std::string> VeltoSpellChecker::toDictionary(const std::string& utf8) const {
    if (dictionaryIsUTF8_) return utf8;
    return convert(utf8, encoding_.c_str(), "UTF-8");
}

std::string VeltoSpellChecker::fromDictionary(const std::string& encoded) const {
    if (dictionaryIsUTF8_) return encoded;
    // A suggestion that can't be converted becomes an empty string, which suggestions() leaves
    // out.
    return convert(encoded, "UTF-8", encoding_.c_str()).value_or(std::string());
}

// Answers true when it can't tell, without a dictionary or for a word the dictionary's encoding
// can't hold, so that such words are not marked as misspelled.
bool VeltoSpellChecker::isCorrect(const std::string& word) {
    if (!hunspell_) return true;
    if (dictionaryIsUTF8_) {
        std::lock_guard lock(hunspellLock_);
        return hunspell_->spell(word);
    }
    const auto encoded = toDictionary(word);
    if (!encoded) return true;
    // Taken after the conversion, so that other threads wait for the Hunspell call alone.
    std::lock_guard lock(hunspellLock_);
    return hunspell_->spell(*encoded);
}

std::vector<std::string> VeltoSpellChecker::suggestions(const std::string& word) {
    std::vector<std::string> result;
    if (!hunspell_) return result;
    const auto encoded = toDictionary(word);
    if (!encoded) return result;
    std::vector<std::string> found;
    {
        std::lock_guard lock(hunspellLock_);
        // Results are copied out under the lock and converted after it is released, in Hunspell's
        // order; automaticCorrection relies on the first being the preferred one.
        found = hunspell_->suggest(*encoded);
    }
    for (const auto& suggestion : found)
        if (auto text = fromDictionary(suggestion); !text.empty()) result.push_back(std::move(text));
    return result;
}

bool VeltoSpellChecker::isIgnored(const std::string& word, int64_t tag) {
    std::lock_guard lock(stateLock_);
    const auto found = ignored_.find(tag);
    return found != ignored_.end() && found->second.contains(word);
}

namespace {

// The word as Hunspell is asked it: UTF-8, with U+2019 read as an apostrophe
// (a lone surrogate as U+FFFD), into a buffer used again word after word.
void hunspellWord(std::u16string_view text, NSRange range, std::string& into) {
    const std::u16string_view word = text.substr(range.location, range.length);
    std::size_t ascii = 0;
    // Sized for the case that the word is all ASCII, filled by index, then cut back to the ASCII
    // prefix. The rest is appended: "don’t" keeps "don" and gains "'t".
    into.resize(word.size());
    for (; ascii < word.size() && word[ascii] < 0x80; ++ascii) into[ascii] = static_cast<char>(word[ascii]);
    into.resize(ascii);
    for (std::size_t at = ascii; at < word.size(); ++at) {
        char32_t scalar = word[at];
        if (scalar == 0x2019) scalar = '\'';
        if (QChar::isHighSurrogate(scalar) && at + 1 < word.size() && QChar::isLowSurrogate(word[at + 1]))
            scalar = QChar::surrogateToUcs4(static_cast<char16_t>(scalar), word[++at]);
        else if (QChar::isSurrogate(scalar))
            scalar = 0xFFFD;
        if (scalar < 0x80) {
            into.push_back(static_cast<char>(scalar));
        } else if (scalar < 0x800) {
            // Two bytes: ï (U+00EF) gives 0xC3 from its upper bits and 0xAF from its lower six.
            into.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
            into.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else if (scalar < 0x10000) {
            into.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
            into.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            into.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else {
            into.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
            into.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
            into.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            into.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        }
    }
}

std::string hunspellWord(std::u16string_view text, NSRange range) {
    std::string word;
    hunspellWord(text, range, word);
    return word;
}

} // namespace

std::vector<VeltoTextCheckingResult> VeltoSpellChecker::check(std::u16string_view text, NSRange range, uint64_t types,
                                                              int64_t tag) {
    std::vector<VeltoTextCheckingResult> results;
    // The mask keeps just the two punctuation bits. These results need no dictionary, and neither
    // do text replacements.
    if (const uint64_t punctuation = types & (VeltoTextCheckingType::quote | VeltoTextCheckingType::dash))
        results = punctuationSubstitutions(text, range, punctuation);
    std::optional<VeltoTextCheckingResult> typedWord;
    if (types & VeltoTextCheckingType::replacement) typedWord = textReplacement(text, range, textReplacements_);
    // At most one result changes the typed word: a shortcut from the user's table wins over a
    // guessed correction.
    if (!typedWord && (types & VeltoTextCheckingType::correction)) typedWord = automaticCorrection(text, range, tag);
    if (typedWord) {
        // In text order, so that a substitution of the typed character itself comes last.
        results.push_back(std::move(*typedWord));
        // For "teh" followed by a typed quote mark, the quote was found first, at 3, and the
        // correction at 0 was appended; sorting puts the correction in front. Spelling and grammar
        // results come later and are not part of this order.
        std::stable_sort(results.begin(), results.end(),
                         [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    }
    if (!hunspell_) return results;
    if (types & VeltoTextCheckingType::spelling) {
        // Copied once, so the loop below doesn't take stateLock_ for each word; a word ignored
        // during the check counts from the next one.
        std::set<std::string> ignored;
        {
            std::lock_guard lock(stateLock_);
            if (const auto found = ignored_.find(tag); found != ignored_.end()) ignored = found->second;
        }
        std::string utf8;
        for (const NSRange word : spellingWords(text, range)) {
            hunspellWord(text, word, utf8);
            // The ignore list is asked first, which saves the Hunspell call for those words.
            if (ignored.contains(utf8) || isCorrect(utf8)) continue;
            results.push_back({VeltoTextCheckingType::spelling, word, {}, std::nullopt});
        }
    }
    if ((types & VeltoTextCheckingType::grammar) && language_.starts_with("en")) {
        auto grammar = englishGrammarFindings(text, range);
        results.insert(results.end(), grammar.begin(), grammar.end());
    }
    return results;
}

std::optional<VeltoTextCheckingResult> VeltoSpellChecker::automaticCorrection(std::u16string_view text, NSRange range,
                                                                             int64_t tag) {
    if (!hunspell_) return std::nullopt;
    // Only the word that the last unit of the range has just ended is considered, so text further
    // back is not rewritten.
    const auto word = wordEndedByLastUnit(text, range);
    if (!word) return std::nullopt;
    const QString written = qtext(text.substr(word->location, word->length));
    int letters = 0;
    for (const char32_t scalar : written.toStdU32String()) letters += QChar::isLetter(scalar) ? 1 : 0;
    // Short words, very long ones and words in capitals such as "NATO" are left as written, since
    // a guess there is likely to be wrong.
    if (letters < minimumCorrectedLetters || letters > maximumCorrectedLetters || isInCapitals(text.substr(word->location, word->length)))
        return std::nullopt;
    const std::string asked = hunspellWord(text, *word);
    if (isIgnored(asked, tag) || isCorrect(asked)) return std::nullopt;
    const auto suggested = suggestions(asked);
    if (suggested.empty()) return std::nullopt;
    QString correction = QString::fromStdString(suggested.front());
    // Carries the capital of the written word over: "Teh" with the suggestion "the" gives "The". A
    // first unit that is half of a surrogate pair can't be changed alone and is left.
    if (written[0].isUpper() && !correction.isEmpty() && !correction[0].isSurrogate())
        correction[0] = correction[0].toUpper();
    const std::u16string replacement = correction.toStdU16String();
    // Compared with the form given to Hunspell, so a typographic apostrophe doesn't count as an
    // edit. Equal strings fail too, so a correction does change the word. "alot" to "a lot" passes
    // as one inserted space.
    if (!isOneEditApart(QString::fromStdString(asked).toStdU16String(), replacement)) return std::nullopt;
    return VeltoTextCheckingResult{VeltoTextCheckingType::correction, *word, {}, replacement};
}

void VeltoSpellChecker::requestChecking(std::u16string text, NSRange range, uint64_t types, int64_t tag,
                                        Completion completion) {
    // The text is moved into the task, because check() takes only a view and the caller's string
    // may be gone by then. The completion runs inside the task, so a slow one holds up the
    // requests behind it.
    queue_->async([this, text = std::move(text), range, types, tag, completion = std::move(completion)] {
        completion(check(text, range, types, tag));
    });
}

std::vector<std::string> VeltoSpellChecker::guesses(NSRange wordRange, std::u16string_view text, int64_t) {
    // Checked here because hunspellWord takes the range as it is.
    if (wordRange.location < 0 || wordRange.length <= 0 || wordRange.end() > static_cast<int64_t>(text.size()))
        return {};
    return suggestions(hunspellWord(text, wordRange));
}

void VeltoSpellChecker::ignoreWord(const std::string& word, int64_t tag) {
    std::lock_guard lock(stateLock_);
    // The first ignored word of a tag creates its set. It lives in memory until closeSpellDocument
    // erases it.
    ignored_[tag].insert(word);
}

void VeltoSpellChecker::learnWordInMemory(const std::string& word) {
    {
        std::lock_guard lock(stateLock_);
        // A word already known returns here, so Hunspell is given it once.
        if (std::find(learned_.begin(), learned_.end(), word) != learned_.end()) return;
        learned_.push_back(word);
    }
    // The word is in learned_ by now, so learnWord still saves it when there is no dictionary or
    // its encoding can't hold the word.
    if (!hunspell_) return;
    const auto encoded = toDictionary(word);
    if (!encoded) return;
    std::lock_guard lock(hunspellLock_);
    hunspell_->add(*encoded);
}

void VeltoSpellChecker::learnWord(const std::string& word) {
    // The file has one word per line, so a word with a newline would come back as two.
    if (word.empty() || word.find('\n') != std::string::npos) return;
    learnWordInMemory(word);
    if (learnedWordsFolder_.empty()) return;
    std::string lines;
    {
        std::lock_guard lock(stateLock_);
        // The file is rewritten in full from the list. The lines are gathered under the lock and
        // written after it is released, so checks don't wait for the disk.
        for (const auto& learned : learned_) lines += learned + "\n";
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    (void)PrivateFiles::writeAtomically(learnedWordsFolder_, learnedWordsName, bytes, ".learned-words.");
}

void VeltoSpellChecker::closeSpellDocument(int64_t tag) {
    std::lock_guard lock(stateLock_);
    ignored_.erase(tag);
}

} // namespace velto
