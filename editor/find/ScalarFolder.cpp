/*
 * Turns search options into folding bits and scalars into folded bytes. ASCII is computed on the
 * spot, while other scalars are looked up in the memo before EditorTextFolding is asked. The
 * stream overload decodes bytes and passes each scalar through the single-scalar one.
 */
#include "editor/find/ScalarFolder.hpp"

#include "editor/find/EditorTextFolding.hpp"

namespace velto {

ScalarFolder ScalarFolder::forOptions(EditorSearchOptions options) {
    uint32_t folding = 0;
    // The options name sensitivity and the bits insensitivity, so the tests are inverted: with
    // neither option present the result is 1 | 128 = 129.
    if (!options.contains(EditorSearchOptions::caseSensitive)) {
        folding |= caseInsensitiveOption;
    }
    if (!options.contains(EditorSearchOptions::diacriticSensitive)) {
        folding |= diacriticInsensitiveOption;
    }
    return ScalarFolder(folding);
}

std::span<const uint8_t> ScalarFolder::fold(char32_t scalar) {
    scratch_.clear();
    if (scalar < 0x80) {
        const bool lowers = isCaseInsensitive() && scalar >= U'A' && scalar <= U'Z';
        scratch_.push_back(static_cast<uint8_t>(lowers ? scalar + 32 : scalar));
        return scratch_;
    }
    if (auto found = memo_.find(scalar); found != memo_.end()) {
        return found->second;
    }
    EditorTextFolding::appendFolded(scalar, !isCaseInsensitive(), !isDiacriticInsensitive(), scratch_);
    // Once the memo is full, results live only in `scratch_`, which the next call clears, so
    // callers must copy the bytes first, as the stream overload does.
    if (memo_.size() < maximumMemoEntries) {
        return memo_.emplace(scalar, scratch_).first->second;
    }
    return scratch_;
}

void ScalarFolder::fold(std::span<const uint8_t> bytes, StreamingUTF8Decoder& decoder, std::vector<uint8_t>& into) {
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        for (const StreamingUTF8Decoder::Triple& triple : decoder.feed(bytes[index], index)) {
            const std::span<const uint8_t> folded = fold(triple.scalar);
            into.insert(into.end(), folded.begin(), folded.end());
        }
    }
}

} // namespace velto
