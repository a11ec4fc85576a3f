#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spelling/NSRange.hpp"
#include "platform/spelling/VeltoSubstitutionRules.hpp"
#include "platform/spelling/VeltoTextCheckingResult.hpp"

class Hunspell;

namespace velto {

class SerialQueue;

// The spell checker: Hunspell for spelling, over UTF-16 text. Requests run
// one after another on a serial queue of their own; the synchronous calls run
// on the caller's thread. One lock is held around each Hunspell call, so a
// caller waits at most for one word of a background request.
class VeltoSpellChecker {
public:
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;
    using Completion = std::function<void(std::vector<VeltoTextCheckingResult>)>;

    // Loads the dictionary of the locale found in `environment` from
    // `dictionaryFolder`; without one, spelling finds nothing. Learned words
    // are kept in `learnedWordsFolder` + "/learned-words.txt" (none: not kept).
    // Text replacements are read from the property list at
    // `textReplacementsPath` (none: no replacements).
    VeltoSpellChecker(std::string dictionaryFolder, Environment environment, std::string learnedWordsFolder = {},
                      const std::string& textReplacementsPath = {});
    virtual ~VeltoSpellChecker();
    VeltoSpellChecker(const VeltoSpellChecker&) = delete;
    VeltoSpellChecker& operator=(const VeltoSpellChecker&) = delete;

    // The process's checker over /usr/share/hunspell and the real environment,
    // with the user's learned words and text replacements.
    static const std::shared_ptr<VeltoSpellChecker>& shared();

    // The dictionary (folder + "/" + name, without ".aff" or ".dic") for the
    // locale: LC_ALL, else LC_MESSAGES, else LANG ("de_DE.UTF-8" gives de_DE,
    // then de), else en_US; none when none of them is installed.
    static std::optional<std::string> dictionaryPath(const std::string& folder, const Environment& environment);
    // The shortcut → phrase entries of a property-list dictionary file of at
    // most 1 MiB; none when it is absent or unreadable.
    static VeltoTextReplacementTable readTextReplacements(const std::string& path);

    bool hasDictionary() const { return hunspell_ != nullptr; }
    // The dictionary's name, e.g. "en_US"; empty without one.
    const std::string& language() const { return language_; }
    const VeltoTextReplacementTable& textReplacements() const { return textReplacements_; }

    virtual int64_t uniqueSpellDocumentTag();
    // Checks `range` of `text` for `types` on the checker's queue and calls
    // `completion` there.
    virtual void requestChecking(std::u16string text, NSRange range, uint64_t types, int64_t tag,
                                 Completion completion);
    // The same, synchronously. Text replacement and correction read the last
    // unit of `range` as the character just typed.
    virtual std::vector<VeltoTextCheckingResult> check(std::u16string_view text, NSRange range, uint64_t types,
                                                       int64_t tag);
    virtual std::vector<std::string> guesses(NSRange wordRange, std::u16string_view text, int64_t tag);
    virtual void ignoreWord(const std::string& word, int64_t tag);
    virtual void learnWord(const std::string& word);
    virtual void closeSpellDocument(int64_t tag);

    // Whether Hunspell accepts the UTF-8 word (no ignore list).
    bool isCorrect(const std::string& word);
    // Hunspell's suggestions for the UTF-8 word.
    std::vector<std::string> suggestions(const std::string& word);

private:
    std::optional<std::string> toDictionary(const std::string& utf8) const;
    std::string fromDictionary(const std::string& encoded) const;
    bool isIgnored(const std::string& word, int64_t tag);
    std::optional<VeltoTextCheckingResult> automaticCorrection(std::u16string_view text, NSRange range, int64_t tag);
    void learnWordInMemory(const std::string& word);

    std::string learnedWordsFolder_;
    std::vector<std::string> learned_;
    VeltoTextReplacementTable textReplacements_;
    std::string language_;
    std::string encoding_;
    bool dictionaryIsUTF8_ = true;
    std::unique_ptr<Hunspell> hunspell_;
    std::mutex hunspellLock_;
    std::mutex stateLock_;
    std::map<int64_t, std::set<std::string>> ignored_;
    int64_t nextTag_ = 0;
    std::unique_ptr<SerialQueue> queue_;
};

// Word ranges of UTF-16 text: Unicode word segments holding a letter and no
// digit.
std::vector<NSRange> spellingWords(std::u16string_view text, NSRange range);

// Whether a word of more than one unit is written in capitals (an acronym).
bool isInCapitals(std::u16string_view word);

} // namespace velto
