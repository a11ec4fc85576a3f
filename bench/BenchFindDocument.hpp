/*
 * Builds repeatable prose to search and picks search words by how often they occur in it. A writer
 * draws its vocabulary on construction, then appends random blocks until the text is long enough.
 * Vocabulary, block kinds, words and markup share one random generator, so adding or removing a
 * single draw changes everything after it. Word selection reads the same writer's vocabulary but
 * leaves the counting to its caller.
 */
#pragma once

// The made-up Markdown prose the find benchmarks search: a Zipf-like
// vocabulary of lower-case words in headings, lists, code, quotes and
// paragraphs, with a few accented words and inline markup.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/find/EditorSearchOptions.hpp"

namespace velto::bench {

// Repeatable within one build; the standard leaves the distributions' algorithms to the library,
// so another library may produce other text.
inline constexpr uint64_t findDocumentSeed = 20240611;

class FindDocumentWriter {
public:
    explicit FindDocumentWriter(uint64_t seed) : random_(seed) {
        // A Zipf-like vocabulary of made-up lower-case words.
        std::uniform_int_distribution<int> length(2, 11);
        std::uniform_int_distribution<int> letter(0, 25);
        for (int index = 0; index < 4000; ++index) {
            std::string word;
            const int letters = length(random_);
            for (int k = 0; k < letters; ++k) {
                word += static_cast<char>('a' + letter(random_));
            }
            vocabulary_.push_back(word);
            // Running sums of 1/rank: 1.0, 1.5, 1.83 and so on, so the first word is drawn twice
            // as often as the second.
            cumulative_.push_back((cumulative_.empty() ? 0.0 : cumulative_.back()) + 1.0 / (index + 1));
        }
    }

    const std::vector<std::string>& vocabulary() const { return vocabulary_; }

    // A second call carries on from the generator's current state and so gives different text.
    std::string write(std::size_t bytes) {
        std::string text;
        text.reserve(bytes + 4096);
        while (text.size() < bytes) {
            block(text);
        }
        // The last block usually overshoots; the cut makes the length exact, so the text can end
        // inside a sentence or code block.
        text.resize(bytes);
        return text;
    }

private:
    const std::string& word() {
        std::uniform_real_distribution<double> pick(0.0, cumulative_.back());
        const double value = pick(random_);
        // Finds the first sum not below the value: 1.2 lies above 1.0 and below 1.5, giving index
        // 1. The value never exceeds the last sum, so a word is always found.
        const auto found = std::lower_bound(cumulative_.begin(), cumulative_.end(), value);
        return vocabulary_[static_cast<std::size_t>(found - cumulative_.begin())];
    }

    bool chance(double probability) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability; }

    void sentence(std::string& text) {
        static const char* const accented[] = {"café", "naïve", "Zürich", "—", "“quoted”", "façade", "résumé"};
        const int words = std::uniform_int_distribution<int>(6, 18)(random_);
        for (int index = 0; index < words; ++index) {
            if (index > 0) {
                text += ' ';
            }
            // A copy, so capitalising it leaves the vocabulary in lower case.
            std::string piece = chance(0.01) ? accented[random_() % std::size(accented)] : word();
            // Pieces starting with a multi-byte character fail this test and stay as they are; the
            // subtraction holds for ASCII letters only.
            if (index == 0 && piece[0] >= 'a' && piece[0] <= 'z') {
                piece[0] = static_cast<char>(piece[0] - 32);
            }
            // Each chance is tried only after the one before fails, so links come to 0.96 × 0.03,
            // about 2.9% of words.
            if (chance(0.04)) {
                text += "**" + piece + "**";
            } else if (chance(0.03)) {
                text += "[" + piece + "](https://example.com/" + word() + ")";
            } else if (chance(0.02)) {
                text += "`" + piece + "()`";
            } else {
                text += piece;
            }
        }
        text += chance(0.1) ? "?" : ".";
    }

    void block(std::string& text) {
        const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        // Thresholds are cumulative: 8% headings, 17% lists, 7% code, 4% quotes and the remaining
        // 64% paragraphs.
        if (roll < 0.08) {
            text += std::string(1 + random_() % 3, '#') + " ";
            sentence(text);
            text += "\n\n";
        } else if (roll < 0.25) {
            const int items = 2 + static_cast<int>(random_() % 5);
            for (int index = 0; index < items; ++index) {
                text += chance(0.3) ? "- [ ] " : "- ";
                sentence(text);
                text += '\n';
            }
            text += '\n';
        } else if (roll < 0.32) {
            text += "```c\n";
            const int lines = 3 + static_cast<int>(random_() % 8);
            for (int index = 0; index < lines; ++index) {
                text += "    " + word() + "_" + word() + "(" + word() + ", " + std::to_string(random_() % 1000) +
                        ");\n";
            }
            text += "```\n\n";
        } else if (roll < 0.36) {
            text += "> ";
            sentence(text);
            text += "\n\n";
        } else {
            const int sentences = 2 + static_cast<int>(random_() % 6);
            for (int index = 0; index < sentences; ++index) {
                sentence(text);
                // A single newline keeps the paragraph going; the last sentence takes a space
                // without drawing a chance.
                text += index + 1 < sentences && chance(0.5) ? "\n" : " ";
            }
            text += "\n\n";
        }
    }

    std::mt19937_64 random_;
    std::vector<std::string> vocabulary_;
    // Parallel to the vocabulary and ascending, as the binary search needs.
    std::vector<double> cumulative_;
};

// One word per band of occurrence counts (100 to 400, 1,000 to 3,000, 5,000
// to 9,500), each found within its band with both of the find bar's option
// sets; `count` answers the occurrences of a word under a set of options.
template <typename Count>
std::vector<std::string> findBenchWords(const FindDocumentWriter& writer, Count&& count) {
    std::vector<std::string> words;
    const std::pair<int64_t, int64_t> bands[] = {{100, 400}, {1000, 3000}, {5000, 9500}};
    for (const auto& [low, high] : bands) {
        for (const std::string& word : writer.vocabulary()) {
            // Skipped before counting, which spares two counts per short word.
            if (word.size() < 5) continue;
            const int64_t folded = count(word, EditorSearchOptions{});
            const int64_t cased = count(word, EditorSearchOptions{EditorSearchOptions::caseSensitive});
            // Capitalised sentence openings can lift the folded count above the cased one: 405 and
            // 390 miss the first band, though 390 alone would fit.
            if (folded >= low && folded < high && cased >= low && cased < high) {
                words.push_back(word);
                break;
            }
        }
    }
    // A band without a match adds nothing, so the result may be shorter than the band list.
    return words;
}

} // namespace velto::bench
