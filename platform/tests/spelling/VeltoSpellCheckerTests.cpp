/*
 * Tests dictionary choice, word splitting, spelling, grammar, typographic substitution, text
 * replacement and correction, largely as tables of text and expected results. The environment
 * reaches a checker as a lookup function, so a test picks the locale instead of the machine. A
 * check takes a text, a range, a mask of types and a document tag; the masks used are 2 for
 * spelling, 4 for grammar, 64 for quotes, 128 for dashes, 256 for replacement and 512 for
 * correction. Ranges count UTF-16 units. Tests that judge real words need the en_US dictionary
 * installed.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include <QString>
#include <QList>
#include <QTextBoundaryFinder>

#include "platform/plist/PropertyListCoding.hpp"
#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto {
namespace {

const std::string debianDictionaries = "/usr/share/hunspell";

// The map is moved into the returned function, which therefore owns its values and can outlive the
// caller's. An unset variable gives nullopt, which differs from one set to an empty string.
VeltoSpellChecker::Environment environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto found = values.find(std::string(name)); found != values.end()) return found->second;
        return std::nullopt;
    };
}

std::shared_ptr<VeltoSpellChecker> englishChecker() {
    return std::make_shared<VeltoSpellChecker>(debianDictionaries, environmentOf({{"LANG", "en_US.UTF-8"}}));
}

// Answers the flagged words in place of their ranges, so that expectations read as text. The range
// starts at 0 and covers the whole text, and mask 2 asks for spelling alone.
std::vector<std::u16string> flagged(VeltoSpellChecker& checker, const std::u16string& text, int64_t tag) {
    std::vector<std::u16string> words;
    for (const auto& result : checker.check(text, {0, static_cast<int64_t>(text.size())}, 2, tag))
        words.push_back(text.substr(result.range.location, result.range.length));
    return words;
}

TEST(VeltoSpellCheckerTest, DictionaryFollowsTheLocaleThenItsLanguageThenEnglish) {
    const auto folder = std::filesystem::temp_directory_path() / ("velto-dictionaries-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Only de and en_US have both files. A bare newline is content enough, since the cases judge
    // which path is chosen and not what the dictionary holds.
    for (const char* name : {"de.aff", "de.dic", "en_US.aff", "en_US.dic", "fr_FR.aff"})
        std::ofstream(folder / name) << "\n";
    struct Case {
        std::map<std::string, std::string> environment;
        std::optional<std::string> expected;
    };
    // Expected path for de_DE.UTF-8: the encoding is dropped, de_DE is not in the folder, so the
    // language de is tried and found. LC_ALL goes before LANG, which is why de_AT beats fr_FR, and
    // a modifier such as @euro is dropped too. When neither locale nor language has a complete
    // dictionary, en_US is the answer.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LC_ALL", "de_AT"}, {"LANG", "fr_FR.UTF-8"}}, "de"},
        {{{"LC_MESSAGES", "de_CH.UTF-8@euro"}}, "de"},
        {{{"LANG", "fr_FR.UTF-8"}}, "en_US"},  // no .dic for fr_FR
        {{{"LANG", "C.UTF-8"}}, "en_US"},
        {{}, "en_US"},
    };
    for (const auto& c : cases) {
        const auto path = VeltoSpellChecker::dictionaryPath(folder.string(), environmentOf(c.environment));
        ASSERT_TRUE(path);
        // The path carries no extension, as it stands for the .aff and .dic pair together.
        EXPECT_EQ(std::filesystem::path(*path).filename().string(), *c.expected);
    }
    // The English fallback must exist as well: a folder without it gives no path at all.
    EXPECT_FALSE(VeltoSpellChecker::dictionaryPath((folder / "none").string(), environmentOf({})));
    std::filesystem::remove_all(folder);
}

TEST(VeltoSpellCheckerTest, WithoutADictionaryNothingIsFlaggedOrGuessed) {
    VeltoSpellChecker checker("/nonexistent", environmentOf({}));
    EXPECT_FALSE(checker.hasDictionary());
    EXPECT_TRUE(flagged(checker, u"Thsi is wrnog", 1).empty());
    EXPECT_TRUE(checker.guesses({0, 4}, u"Thsi", 1).empty());
}

// Qt's Unicode word segments of text[range] that hold a letter and no digit.
std::vector<NSRange> boundaryFinderWords(const std::u16string& text, NSRange range) {
    std::vector<NSRange> words;
    const QString string = QString::fromStdU16String(text.substr(range.location, range.length));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
    qsizetype start = 0;
    // Each segment runs from the previous boundary to this one, so spaces and punctuation form
    // segments too; the letter test below drops them. The finder answers -1 after the last
    // boundary.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString segment = string.mid(start, end - start);
        bool letter = false;
        bool digit = false;
        // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is classified whole and not
        // as two halves.
        for (const char32_t scalar : segment.toUcs4()) {
            letter = letter || QChar::isLetter(scalar);
            digit = digit || QChar::isDigit(scalar);
        }
        if (letter && !digit) words.push_back({range.location + start, end - start});
        start = end;
    }
    return words;
}

TEST(VeltoSpellCheckerTest, WordsAreTheBoundaryFindersSegmentsWithALetterAndNoDigit) {
    const std::vector<std::u16string> cases{
        u"don't e.g. U.S.A. a:b 3.14 1,000 1;2 x2 3rd snake_case _a a__b a''b 'quoted' \"double\"",
        u"caf\u00e9 na\u00efve O\u2019Brien e\u0301t\u00e9 a\u00adb x\u200dy \U0001F600 \U0001F44D\U0001F3FD ok",
        u"\u05e2\u05d1\u05e8\u05d9\u05ea \"a\" \u30ab\u30bf\u30ab\u30ca \u65e5\u672c\u8a9e \u0e01\u0e47 writers\t'x..",
        u"line\r\nnext\vform\ffeed -- \u2014 www.example.com mail@example.com (paren) [bracket]",
    };
    // Mixes letters and digits with the marks whose effect on a word depends on their neighbours,
    // such as the full stop, apostrophe and underscore, and with a combining accent (U+0301), a
    // soft hyphen (U+00AD) and a zero-width joiner (U+200D).
    static constexpr char16_t alphabet[] =
        u"abZY0912_:.',;\" -\t\n\r!?()/@#\u00e9\u2019\u0301\u05d0\u30a2\u00ad\u200d\u0e01\u4e2d";
    // The standard fixes the sequence mt19937 gives for a seed, so each run tests the same texts.
    std::mt19937 random(62);
    std::vector<std::u16string> texts = cases;
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        // Two rounds in three are held to ASCII.
        const bool ascii = round % 3 != 0;
        for (std::size_t length = 1 + random() % 40; text.size() < length;) {
            // std::size counts the terminating null, which the - 1 leaves out. In an ASCII round
            // other units are dropped and the loop draws again until the length is reached.
            const char16_t unit = alphabet[random() % (std::size(alphabet) - 1)];
            if (!ascii || unit < 0x80) text.push_back(unit);
        }
        // The emoji takes two UTF-16 units, which the alphabet of single units cannot supply.
        if (round % 7 == 0) text += u"\U0001F600";
        texts.push_back(std::move(text));
    }
    for (const auto& text : texts) {
        const auto size = static_cast<int64_t>(text.size());
        // The whole text, all but its first unit, and its second half: for 5 units {0, 5}, {1, 4}
        // and {2, 3}. The later two show that what precedes the range has no influence on the
        // words found in it.
        for (const NSRange range : {NSRange{0, size}, NSRange{1, size - 1}, NSRange{size / 2, size - size / 2}}) {
            // A text of one unit makes the second range {1, 0}, which has nothing to compare.
            if (range.length <= 0) continue;
            EXPECT_EQ(spellingWords(text, range), boundaryFinderWords(text, range))
                << QString::fromStdU16String(text).toStdString() << " from " << range.location;
        }
    }
}

TEST(VeltoSpellCheckerTest, FlagsMisspelledWordsOnlyAndSkipsDigitsAndApostrophes) {
    const auto checker = englishChecker();
    ASSERT_TRUE(checker->hasDictionary());
    EXPECT_EQ(flagged(*checker, u"Thsi is a wrnog sentence.", 1), (std::vector<std::u16string>{u"Thsi", u"wrnog"}));
    EXPECT_TRUE(flagged(*checker, u"It\u2019s 42 and abc123 don't count.", 1).empty());
    EXPECT_EQ(flagged(*checker, u"hello zzyzxq \U0001F600 world", 1), (std::vector<std::u16string>{u"zzyzxq"}));
    const auto guesses = checker->guesses({0, 5}, u"wrnog", 1);
    ASSERT_FALSE(guesses.empty());
    // Only the presence of "wrong" is required; its rank among the guesses is left open.
    EXPECT_NE(std::find(guesses.begin(), guesses.end(), "wrong"), guesses.end());
}

TEST(VeltoSpellCheckerTest, IgnoredWordsStayWithinTheirTagUntilClosed) {
    const auto checker = englishChecker();
    const int64_t first = checker->uniqueSpellDocumentTag();
    const int64_t second = checker->uniqueSpellDocumentTag();
    EXPECT_NE(first, second);
    checker->ignoreWord("wrnog", first);
    EXPECT_TRUE(flagged(*checker, u"wrnog", first).empty());
    // Ignoring belongs to one tag, so the other document still flags the word. Closing the first
    // document forgets its ignored words, and the check after it flags the word again under the
    // old tag.
    EXPECT_EQ(flagged(*checker, u"wrnog", second).size(), 1u);
    checker->closeSpellDocument(first);
    EXPECT_EQ(flagged(*checker, u"wrnog", first).size(), 1u);
}

TEST(VeltoSpellCheckerTest, RequestsCompleteOnTheCheckersQueue) {
    const auto checker = englishChecker();
    std::mutex lock;
    std::condition_variable done;
    std::optional<std::vector<VeltoTextCheckingResult>> answer;
    const auto caller = std::this_thread::get_id();
    std::thread::id completedOn;
    checker->requestChecking(u"one wrnog two", {0, 13}, 2, 1, [&](std::vector<VeltoTextCheckingResult> results) {
        // Both results are written under the lock that the test holds while it reads them.
        std::lock_guard guard(lock);
        completedOn = std::this_thread::get_id();
        answer = std::move(results);
        done.notify_all();
    });
    std::unique_lock guard(lock);
    // wait_for gives up the lock while it sleeps, so the callback can take it. The predicate also
    // covers a callback that ran before the wait began, whose notification would otherwise be
    // missed.
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(60), [&] { return answer.has_value(); }));
    ASSERT_EQ(answer->size(), 1u);
    // "one " takes units 0 to 3, so "wrnog" is {4, 5}.
    EXPECT_EQ((*answer)[0].range, (NSRange{4, 5}));
    // Completion comes on a thread other than the caller's, so a callback must guard whatever it
    // shares with the caller.
    EXPECT_TRUE(completedOn != caller);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(VeltoSpellCheckerTest, GrammarRulesFlagRepeatsAndArticlesOnly) {
    const auto checker = std::make_shared<VeltoSpellChecker>(
        "/usr/share/hunspell", [](std::string_view name) {
            return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
        });
    struct Case {
        std::u16string text;
        std::optional<std::string> description;
        std::optional<std::string> correction;
    };
    // Repeats are matched without regard to case, across a space or tab but not a line break, and
    // the correction keeps the first spelling: "Go\tgo" gives "Go". Articles go by sound, so "an
    // hour", "a euro" and "a unicorn" pass. Words in capitals pass too: "an FBI" and "a ETA" are
    // both left alone. A corrected article keeps its capital, as in "A apple" to "An".
    const Case cases[] = {
        {u"This is is fine.", "Repeated word", "is"},
        {u"The the end.", "Repeated word", "The"},
        {u"Go\tgo now.", "Repeated word", "Go"},
        {u"It ends here\nhere it starts.", std::nullopt, std::nullopt},
        {u"A apple a day.", "Use \u201can\u201d before a vowel sound", "An"},
        {u"Take a orange.", "Use \u201can\u201d before a vowel sound", "an"},
        {u"Eat an pear.", "Use \u201ca\u201d before a consonant sound", "a"},
        {u"An Banana.", "Use \u201ca\u201d before a consonant sound", "A"},
        {u"Take an hour.", std::nullopt, std::nullopt},
        {u"It is a one-off and a euro.", std::nullopt, std::nullopt},
        {u"An x-ray and an FBI agent.", std::nullopt, std::nullopt},
        {u"A USB key and a ETA.", std::nullopt, std::nullopt},
        {u"Take a unicorn.", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto results = checker->check(c.text, {0, static_cast<int64_t>(c.text.size())}, 4, 1);
        // A case without a description expects no result at all.
        if (!c.description) {
            EXPECT_TRUE(results.empty()) << QString::fromStdU16String(c.text).toStdString();
            continue;
        }
        ASSERT_EQ(results.size(), 1u) << QString::fromStdU16String(c.text).toStdString();
        ASSERT_EQ(results[0].grammarDetails.size(), 1u);
        const auto& detail = results[0].grammarDetails[0];
        // The detail's range is relative to the result's own range, not to the text: it starts at
        // 0 and here spans the whole result.
        EXPECT_EQ(detail.range, (NSRange{0, results[0].range.length}));
        EXPECT_EQ(detail.description, c.description);
        // Each case with a description also has a correction, so the dereference holds a value; a
        // new case must keep to that.
        EXPECT_EQ(detail.corrections, std::vector<std::string>{*c.correction});
    }
    // Only with an English dictionary, and only when grammar is asked for.
    EXPECT_TRUE(checker->check(u"is is", {0, 5}, 2, 1).empty());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(VeltoSpellCheckerTest, LearnedWordsSurviveANewChecker) {
    const auto folder = std::filesystem::temp_directory_path() / ("velto-learned-" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process number could already hold the word and
    // fail the first assertion.
    std::filesystem::remove_all(folder);
    auto english = [](std::string_view name) {
        return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
    };
    {
        // The scope destroys this checker before the next is built, so the second can know the
        // word only from what was kept in the folder.
        VeltoSpellChecker checker("/usr/share/hunspell", english, folder.string());
        ASSERT_FALSE(checker.isCorrect("Veltoish"));
        checker.learnWord("Veltoish");
        EXPECT_TRUE(checker.isCorrect("Veltoish"));
    }
    VeltoSpellChecker again("/usr/share/hunspell", english, folder.string());
    EXPECT_TRUE(again.isCorrect("Veltoish"));
    EXPECT_TRUE(again.check(u"Veltoish", {0, 8}, 2, 1).empty());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST(VeltoSpellCheckerTest, QuotesAndDashesBecomeTypographicForTheTypesAsked) {
    // There is no dictionary here, which shows that quotes and dashes do not depend on one.
    VeltoSpellChecker checker("/nonexistent", [](std::string_view) { return std::nullopt; });
    struct Case {
        std::u16string text;
        uint64_t types;
        std::vector<std::pair<NSRange, std::u16string>> expected;
    };
    // A quote opens at the start of the text or after a space, an opening bracket or a dash, and
    // closes elsewhere, so the apostrophe of "don't" becomes U+2019. Two hyphens between words
    // become one dash, while three, or two at the end of the text, stay. In "wait--now" the
    // hyphens are units 4 and 5, hence {4, 2}. Only the types in the mask act: "don't--x" with 128
    // changes the dash alone.
    const Case cases[] = {
        {u"\"Hi\"", 64, {{{0, 1}, u"\u201c"}, {{3, 1}, u"\u201d"}}},
        {u"say 'yes'", 64, {{{4, 1}, u"\u2018"}, {{8, 1}, u"\u2019"}}},
        {u"don't", 64, {{{3, 1}, u"\u2019"}}},
        {u"(\"a\")", 64, {{{1, 1}, u"\u201c"}, {{3, 1}, u"\u201d"}}},
        {u"\u2014\"x", 64, {{{1, 1}, u"\u201c"}}},
        {u"wait--now", 128, {{{4, 2}, u"\u2014"}}},
        {u"wait---now", 128, {}},
        {u"wait--", 128, {}},
        {u"don't--x", 128, {{{5, 2}, u"\u2014"}}},
        {u"don't--x", 2, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<NSRange, std::u16string>> found;
        // A result without a replacement is recorded as an empty string, which matches none of the
        // expected values and so fails the comparison.
        for (const auto& result : checker.check(c.text, {0, static_cast<int64_t>(c.text.size())}, c.types, 1))
            found.emplace_back(result.range, result.replacement.value_or(u""));
        EXPECT_EQ(found, c.expected) << QString::fromStdU16String(c.text).toStdString();
    }
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// A checker with Debian's English dictionary and a text replacement file of
// `entries`, kept in a private folder for the test's lifetime.
struct ReplacingChecker {
    explicit ReplacingChecker(const PropertyList& entries) {
        // The name varies only with the process number, so within one process just one of these
        // objects may live at a time: a second would delete the first one's folder.
        folder = std::filesystem::temp_directory_path() / ("velto-replacements-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto bytes = PropertyListCoding::write(entries, PropertyListCoding::Format::xml);
        // The stream is a temporary, destroyed at the end of this statement, so the file is closed
        // and complete before the checker is constructed.
        std::ofstream(folder / "TextReplacements.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        checker = std::make_unique<VeltoSpellChecker>(
            debianDictionaries, environmentOf({{"LANG", "en_US.UTF-8"}}), std::string(),
            (folder / "TextReplacements.plist").string());
    }
    ~ReplacingChecker() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::unique_ptr<VeltoSpellChecker> checker;
};

// Covers a plain word, a shortcut with punctuation, a single letter and a value that is not a
// string, so three of the four entries should be read.
PropertyList replacementEntries() {
    PropertyList entries = PropertyList::dictionary();
    entries.set("omw", "on my way");
    entries.set("(c)", "\u00a9");
    entries.set("o", "oh");
    entries.set("n", 3);  // not a phrase: left out
    return entries;
}

TEST(VeltoSpellCheckerTest, TypedWordsAreReplacedOrCorrectedWhenTheTypedCharacterEndsThem) {
    ReplacingChecker replacing(replacementEntries());
    VeltoSpellChecker& checker = *replacing.checker;
    ASSERT_TRUE(checker.hasDictionary());
    EXPECT_EQ(checker.textReplacements().size(), 3u);
    constexpr uint64_t replacement = 256;
    constexpr uint64_t correction = 512;
    struct Case {
        std::u16string beforeCaret;
        uint64_t types;
        std::vector<std::pair<NSRange, std::u16string>> expected;
    };
    const Case cases[] = {
        {u"I am omw ", replacement, {{{5, 3}, u"on my way"}}},
        {u"omw.", replacement, {{{0, 3}, u"on my way"}}},
        {u"(c) ", replacement, {{{0, 3}, u"\u00a9"}}},
        {u"Say o ", replacement, {{{4, 1}, u"oh"}}},
        {u"xomw ", replacement, {}},           // inside a longer word
        {u"omw", replacement, {}},             // not ended yet
        {u"omw ", correction, {{{0, 3}, u"mow"}}},
        {u"omw ", correction | replacement, {{{0, 3}, u"on my way"}}},  // the user's entry wins
        {u"omw\"", replacement | 64, {{{0, 3}, u"on my way"}, {{3, 1}, u"\u201d"}}},
        {u"I saw teh ", correction, {{{6, 3}, u"the"}}},
        {u"teh.", correction, {{{0, 3}, u"the"}}},
        {u"the wrold,", correction, {{{4, 5}, u"world"}}},
        {u"Becuase ", correction, {{{0, 7}, u"Because"}}},
        {u"It\u2019s teh\n", correction, {{{5, 3}, u"the"}}},
        {u"teh", correction, {}},              // not ended yet
        {u"teh'", correction, {}},             // an apostrophe goes on with the word
        {u"TEH ", correction, {}},             // capitals
        {u"xq ", correction, {}},              // under three letters
        {u"teh2 ", correction, {}},            // a digit
        {u"amercia ", correction, {}},         // first guess two edits away
        {u"the ", correction, {}},             // a word of the dictionary
        {u"teh ", replacement | 64 | 128, {}}, // correction not asked
    };
    for (const auto& c : cases) {
        std::vector<std::pair<NSRange, std::u16string>> found;
        for (const auto& result : checker.check(c.beforeCaret, {0, static_cast<int64_t>(c.beforeCaret.size())}, c.types, 1))
            found.emplace_back(result.range, result.replacement.value_or(u""));
        EXPECT_EQ(found, c.expected) << QString::fromStdU16String(c.beforeCaret).toStdString();
    }
    // Only the range is read: a word reaching back past it is not taken.
    const std::u16string text = u"xxteh ";
    // The range holds exactly "teh ", which would be corrected on its own; the x before it shows
    // that the word began earlier, so nothing is offered.
    EXPECT_TRUE(checker.check(text, {2, 4}, correction, 1).empty());
    // An ignored word is not corrected in its document.
    checker.ignoreWord("teh", 7);
    EXPECT_TRUE(checker.check(u"teh ", {0, 4}, correction, 7).empty());
    // Under another tag the same text is still corrected, so ignoring a word affects one document
    // here as it does for spelling.
    EXPECT_EQ(checker.check(u"teh ", {0, 4}, correction, 8).size(), 1u);
}

TEST(VeltoSpellCheckerTest, TextReplacementsComeOnlyFromAReadableDictionaryFile) {
    // A missing file gives an empty table, not an error.
    EXPECT_TRUE(VeltoSpellChecker::readTextReplacements("/nonexistent/TextReplacements.plist").empty());
    // This file is a valid property list, but its top level is an array, so it holds no shortcut
    // and phrase pairs.
    ReplacingChecker notADictionary(PropertyList(PropertyList::Array{PropertyList("omw")}));
    EXPECT_TRUE(notADictionary.checker->textReplacements().empty());
    VeltoSpellChecker none(debianDictionaries, environmentOf({{"LANG", "en_US.UTF-8"}}));
    EXPECT_TRUE(none.textReplacements().empty()) << "no built-in entries";
    EXPECT_TRUE(none.check(u"omw ", {0, 4}, 256, 1).empty());
}

TEST(VeltoSpellCheckerTest, OneEditIsAnInsertionDeletionSubstitutionOrTransposition) {
    struct Case {
        std::u16string from;
        std::u16string to;
        bool expected;
    };
    // Equal strings, empty ones included, are zero edits apart and so answer false. Characters are
    // counted, not UTF-16 units: dropping the emoji removes two units but is one edit. A
    // transposition swaps direct neighbours only, so "abc" to "cab", which moves a letter by two
    // places, is too far.
    const Case cases[] = {
        {u"helo", u"hello", true},   {u"hello", u"helo", true},   {u"cat", u"cut", true},
        {u"teh", u"the", true},      {u"ab", u"ba", true},        {u"caf\u00e9", u"cafe", true},
        {u"a\U0001F600", u"a", true}, {u"cat", u"cat", false},    {u"cat", u"dog", false},
        {u"abc", u"cab", false},     {u"amercia", u"amerce", false}, {u"", u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOneEditApart(c.from, c.to), c.expected)
            << QString::fromStdU16String(c.from).toStdString() << " → " << QString::fromStdU16String(c.to).toStdString();
}

} // namespace
} // namespace velto
