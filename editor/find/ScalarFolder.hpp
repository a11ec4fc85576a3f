#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "editor/find/EditorSearchOptions.hpp"
#include "editor/find/StreamingUTF8Decoder.hpp"

namespace velto {

// Folds single scalars for a literal search and remembers the results of
// non-ASCII scalars. Folding follows EditorTextFolding, the rule shared with
// patterns and documents.
class ScalarFolder {
public:
    // Raw values of the folding options.
    static constexpr uint32_t caseInsensitiveOption = 1;
    static constexpr uint32_t diacriticInsensitiveOption = 128;
    // The memo stops growing at this many entries.
    static constexpr std::size_t maximumMemoEntries = 4096;

    explicit ScalarFolder(uint32_t foldingOptions = 0) : foldingOptions_(foldingOptions) {}
    // Case-insensitive unless `caseSensitive`, diacritic-insensitive unless `diacriticSensitive`.
    static ScalarFolder forOptions(EditorSearchOptions options);

    uint32_t foldingOptions() const { return foldingOptions_; }
    bool isCaseInsensitive() const { return (foldingOptions_ & caseInsensitiveOption) != 0; }
    bool isDiacriticInsensitive() const { return (foldingOptions_ & diacriticInsensitiveOption) != 0; }
    std::size_t memoCount() const { return memo_.size(); }

    // The folded UTF-8 of one scalar, possibly empty. The bytes stay valid
    // until the next call of `fold` or the folder's destruction.
    std::span<const uint8_t> fold(char32_t scalar);

    // Feeds every byte of `bytes` (offsets from 0) through `decoder` and
    // appends the folded bytes of every scalar it yields to `into`. Does not
    // flush: an incomplete sequence at the end adds nothing.
    void fold(std::span<const uint8_t> bytes, StreamingUTF8Decoder& decoder, std::vector<uint8_t>& into);

private:
    uint32_t foldingOptions_ = 0;
    // Scalar -> folded UTF-8 (node-based: the vectors never move).
    std::unordered_map<char32_t, std::vector<uint8_t>> memo_;
    std::vector<uint8_t> scratch_;
};

} // namespace velto
