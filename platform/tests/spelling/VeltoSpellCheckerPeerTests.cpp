/*
 * Compares VeltoSpellChecker with the hunspell command-line program over a seeded list of words.
 * seededWords derives the list from the dictionary's stems, peerVerdicts runs it through hunspell
 * on a second thread while the test asks the checker, and both sides are reduced to Verdict values
 * compared by position. That pairing needs exactly one peer verdict for each word, so words the
 * checker would split are left out and the sizes are asserted first.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "platform/spelling/VeltoSpellChecker.hpp"
#include "platform/tests/ShellCommand.hpp"

namespace velto {
namespace {

constexpr const char* dictionaryFolder = "/usr/share/hunspell";
constexpr std::size_t peerWordCount = 5000;
// Both sides cut their lists to this length, so differences after the eighth guess go unseen.
constexpr std::size_t comparedGuesses = 8;

// What a checker says of one word: whether it is flagged and its first guesses.
struct Verdict {
    bool flagged = false;
    std::vector<std::string> guesses;
    // The order of the guesses counts: the same guesses ranked differently are unequal.
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& verdict) {
    out << (verdict.flagged ? "flagged" : "accepted");
    for (const auto& guess : verdict.guesses) out << " | " << guess;
    return out;
}

// Hunspell stops its slower guessing passes at a processor-time limit, which
// the sanitizers' slowdown reaches: there, guesses that begin the peer's
// list agree with it.
bool agreesAsFarAsTimeAllowed(const Verdict& ours, const Verdict& theirs) {
#if defined(__SANITIZE_ADDRESS__)
    // The size check keeps std::equal inside their list. Ours may be shorter, even empty: {the}
    // agrees with {the, tech}, but {tech} does not.
    return ours.flagged == theirs.flagged && ours.guesses.size() <= theirs.guesses.size() &&
           std::equal(ours.guesses.begin(), ours.guesses.end(), theirs.guesses.begin());
#else
    (void)ours;
    (void)theirs;
    return false;
#endif
}

// Dictionary stems that are one word of letters (and apostrophes) alone.
std::vector<std::string> dictionaryStems() {
    std::vector<std::string> stems;
    std::ifstream dictionary(std::string(dictionaryFolder) + "/en_US.dic");
    std::string line;
    std::getline(dictionary, line);  // the count
    while (std::getline(dictionary, line)) {
        // Cuts off the affix flags: "word/ABC" gives "word". Without a slash, find answers npos
        // and the whole line is kept.
        const std::string stem = line.substr(0, line.find('/'));
        // ASCII ranges make each character one byte, so misspelt can edit at a byte position
        // without breaking a character.
        const bool letters = !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
        });
        if (letters && stem.size() >= 2 && stem.front() != '\'' && stem.back() != '\'') stems.push_back(stem);
    }
    return stems;
}

// A seeded list of single words: dictionary words, misspellings one edit
// away from them, capitalised words and words with apostrophes.
std::vector<std::string> seededWords(std::size_t count) {
    const auto stems = dictionaryStems();
    // The fixed seed gives the same words for the same dictionary, so a failure can be repeated.
    uint64_t seed = 62;
    const auto next = [&](uint64_t bound) {
        // Unsigned overflow wraps modulo 2^64, which this generator relies on. The result comes
        // from the upper bits because the low bits of such a sequence repeat after short periods.
        // The bound must not be 0.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % bound;
    };
    const auto misspelt = [&](std::string word) {
        const std::size_t at = next(word.size());
        const char letter = static_cast<char>('a' + next(26));
        // Some edits change nothing: the drawn letter may equal the old one, a two-letter word is
        // not shortened, and the last letter has no neighbour to swap with. The result may
        // therefore still be a correct word.
        switch (next(4)) {
        case 0: word[at] = letter; break;
        case 1: if (word.size() > 2) word.erase(at, 1); break;
        case 2: word.insert(at, 1, letter); break;
        default: if (at + 1 < word.size()) std::swap(word[at], word[at + 1]); break;
        }
        return word;
    };
    const auto capitalised = [](std::string word) {
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        return word;
    };
    std::vector<std::string> words;
    while (words.size() < count) {
        const std::string stem = stems[next(stems.size())];
        std::string word;
        // Draws 0 to 5 fall to the default, so about six candidates in ten are plain stems.
        switch (next(10)) {
        case 6: word = misspelt(stem); break;
        case 7: word = capitalised(next(2) ? stem : misspelt(stem)); break;
        case 8: word = stem + "'s"; break;
        case 9: word = next(2) ? misspelt(stem) + "'s" : capitalised(stem) + "'s"; break;
        default: word = stem; break;
        }
        // Only what the checker reads as one word, so that splitting plays no part.
        const auto text = QString::fromStdString(word).toStdU16String();
        const auto found = spellingWords(text, {0, static_cast<int64_t>(text.size())});
        if (found.size() == 1 && found[0] == NSRange{0, static_cast<int64_t>(text.size())}) words.push_back(word);
    }
    return words;
}

// `hunspell -a` over the words, one "^"-prefixed line each (so that no word
// is read as a command): one verdict per word.
std::vector<Verdict> peerVerdicts(const std::vector<std::string>& words, const std::string& folder) {
    const std::string input = folder + "/words.txt";
    {
        // The inner scope closes the file, and so flushes it, before hunspell reads it.
        std::ofstream file(input);
        for (const auto& word : words) file << '^' << word << '\n';
    }
    const auto [output, status] = testing::runShellCommand("LC_ALL=C.UTF-8 hunspell -a -i UTF-8 -d " +
                                                           std::string(dictionaryFolder) + "/en_US < " +
                                                           testing::shellQuoted(input));
    std::vector<Verdict> verdicts;
    // An empty list stands for failure here; the caller's size assertion then reports it.
    if (status != 0) return verdicts;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);  // the banner
    Verdict current;
    while (std::getline(lines, line)) {
        // An empty line ends the answer to one input line, so this is where a verdict is complete,
        // including that of an accepted word, which left current untouched.
        if (line.empty()) {
            verdicts.push_back(std::move(current));
            current = {};
            continue;
        }
        // '#' marks a miss without guesses, '&' one with guesses after a colon, as in "& wrnog 1
        // 0: wrong". Other marks leave the word accepted.
        if (line[0] == '#') current.flagged = true;
        if (line[0] != '&') continue;
        current.flagged = true;
        std::string guesses = line.substr(line.find(": ") + 2);
        for (std::size_t start = 0; start < guesses.size() && current.guesses.size() < comparedGuesses;) {
            // For "the, tech" the ends are 3 and 9 and start goes 0, 5, 11. At the last guess find
            // answers npos, which min turns into the length, so start passes the end and the loop
            // stops.
            const std::size_t end = std::min(guesses.find(", ", start), guesses.size());
            current.guesses.push_back(guesses.substr(start, end - start));
            start = end + 2;
        }
    }
    return verdicts;
}

TEST(VeltoSpellCheckerPeerTest, FlagsAndGuessesAsHunspellsOwnProgramDoes) {
    if (testing::runShellCommand("command -v hunspell").second != 0) GTEST_SKIP() << "no hunspell program";
    const auto folder = std::filesystem::temp_directory_path() / ("velto-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto words = seededWords(peerWordCount);
    // The task uses words and folder by reference. peer is declared after them and its destructor
    // waits for the task, so an early return from an assertion below cannot leave it reading
    // destroyed variables.
    auto peer = std::async(std::launch::async, [&] { return peerVerdicts(words, folder.string()); });

    VeltoSpellChecker checker(dictionaryFolder, [](std::string_view name) {
        return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
    });
    ASSERT_TRUE(checker.hasDictionary());
    std::vector<Verdict> ours;
    for (const auto& word : words) {
        const auto text = QString::fromStdString(word).toStdU16String();
        const NSRange whole{0, static_cast<int64_t>(text.size())};
        Verdict verdict;
        verdict.flagged = !checker.check(text, whole, VeltoTextCheckingType::spelling, 1).empty();
        if (verdict.flagged) {
            verdict.guesses = checker.guesses(whole, text, 1);
            if (verdict.guesses.size() > comparedGuesses) verdict.guesses.resize(comparedGuesses);
        }
        ours.push_back(std::move(verdict));
    }
    // Waits for hunspell to finish, so the folder with its input is removed only afterwards.
    const auto theirs = peer.get();
    std::filesystem::remove_all(folder);
    ASSERT_EQ(theirs.size(), words.size()) << "hunspell -a answered otherwise than once a word";
    std::size_t flagged = 0;
    std::size_t differing = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        flagged += ours[index].flagged ? 1 : 0;
        if (ours[index] == theirs[index] || agreesAsFarAsTimeAllowed(ours[index], theirs[index])) continue;
        // Counting goes on past 20, but only the first 20 differences are printed.
        if (++differing <= 20)
            ADD_FAILURE() << words[index] << ": ours " << ours[index] << "; hunspell -a " << theirs[index];
    }
    EXPECT_EQ(differing, 0u);
    // Guards against a one-sided list, on which agreement would show little: of 5000 words, more
    // than 500 and fewer than 3750 must be flagged.
    EXPECT_GT(flagged, words.size() / 10) << "the list holds misspellings";
    EXPECT_LT(flagged, words.size() * 3 / 4) << "and words of the dictionary";
}

} // namespace
} // namespace velto
