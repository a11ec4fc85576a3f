#include "markdown/incremental/CheckpointStore.hpp"

#include <algorithm>
#include <cassert>

#include "markdown/features/ParagraphSyntax.hpp"

namespace velto {

std::size_t CheckpointStore::lowerBound(uint64_t offset) const {
    return static_cast<std::size_t>(
        std::lower_bound(valid_.begin(), valid_.end(), offset,
                         [](const Checkpoint& checkpoint, uint64_t value) { return checkpoint.offset < value; }) -
        valid_.begin());
}

bool CheckpointStore::wantsRecord(uint64_t offset) const {
    if (offset == 0) {
        return false;
    }
    const std::size_t index = lowerBound(offset);
    if (index > 0 && valid_[index - 1].offset + spacingBytes_ > offset) {
        return false;
    }
    if (index == valid_.size()) {
        return true;
    }
    return valid_[index].offset >= offset + spacingBytes_;
}

void CheckpointStore::record(uint64_t offset, const ParserState& state, uint64_t generation) {
    if (state.openLeaf && state.openLeaf->category == MarkdownKindCategory::paragraph &&
        state.openLeaf->stateWord != ParagraphSyntax::checkpointSafeLeafStateWord) {
        return; // a paragraph resumes only from lines marked safe
    }
    if (!wantsRecord(offset)) {
        return;
    }
    if (count() >= maximumCheckpoints) {
        thin();
        if (!wantsRecord(offset)) {
            return;
        }
    }
    valid_.insert(valid_.begin() + static_cast<std::ptrdiff_t>(lowerBound(offset)),
                  Checkpoint{offset, state, generation});
#ifndef NDEBUG
    checkInvariants();
#endif
}

// Keeps every other entry (and the last), doubling the spacing.
void CheckpointStore::thin() {
    if (valid_.size() < 3) {
        return;
    }
    const std::size_t last = valid_.size() - 1;
    std::size_t kept = 0;
    for (std::size_t index = 0; index < valid_.size(); ++index) {
        if (index % 2 == 0 || index == last) {
            if (kept != index) {
                valid_[kept] = std::move(valid_[index]);
            }
            ++kept;
        }
    }
    valid_.resize(kept);
    if ((spacingBytes_ >> 63) == 0) {
        spacingBytes_ *= 2;
    }
    ++thinnings_;
}

void CheckpointStore::checkInvariants() const {
    for (std::size_t index = 0; index < valid_.size(); ++index) {
        assert(valid_[index].offset != 0);
        assert(index == 0 || valid_[index - 1].offset < valid_[index].offset);
    }
}

} // namespace velto
