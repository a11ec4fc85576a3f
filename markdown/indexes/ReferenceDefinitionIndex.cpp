/*
 * Stores definitions by label and keeps them usable across edits. Discovery fills the map through
 * `record`, and `lookup` answers from it. An edit moves what it left intact, erases what it
 * touched and pulls the frontier back far enough for the next discovery to find the erased
 * definitions again.
 */
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"

#include <algorithm>
#include <cassert>

#include "markdown/storage/OffsetShift.hpp"

namespace velto {

ReferenceDefinitionIndex::Answer ReferenceDefinitionIndex::lookup(const std::string& label) const {
    if (const auto found = definitions_.find(label); found != definitions_.end()) {
        return found->second;
    }
    // A miss is final only when the whole document was scanned and no definition was turned away
    // for lack of room, since that one might carry this label.
    return Unknown{reachedEnd_ && !atCapacity_};
}

void ReferenceDefinitionIndex::record(Definition definition) {
    if (const auto found = definitions_.find(definition.label); found != definitions_.end()) {
        // Positions are compared because discovery may rescan an earlier stretch while later
        // definitions are still stored. This replacement needs no room, so it works at capacity
        // too.
        if (definition.blockRange.lowerBound < found->second.blockRange.lowerBound) {
            found->second = std::move(definition);
        }
        return;
    }
    if (count() >= maximumDefinitions) {
        atCapacity_ = true;
        return;
    }
    // Copied out first, since the definition holding the label is moved in the same call.
    std::string label = definition.label;
    definitions_.emplace(std::move(label), std::move(definition));
}

void ReferenceDefinitionIndex::dropDefinitions(ByteRange range) {
    std::erase_if(definitions_, [range](const auto& entry) { return range.contains(entry.second.blockRange.lowerBound); });
}

void ReferenceDefinitionIndex::apply(const EditShift& shift) {
    const uint64_t editStart = shift.replacedRange.lowerBound;
    // Where discovery must resume so that it meets again every definition the
    // edit may have changed: those it touched, and those ending right at it
    // (an edit there can extend their last line or add a title below them).
    uint64_t resume = frontier_ > editStart ? editStart : frontier_;
    for (auto entry = definitions_.begin(); entry != definitions_.end();) {
        Definition& definition = entry->second;
        const uint64_t blockStart = definition.blockRange.lowerBound;
        const auto block = OffsetShift::shifted(definition.blockRange, shift);
        const auto destination = OffsetShift::shifted(definition.destination, shift);
        std::optional<ByteRange> title;
        if (definition.title) {
            title = OffsetShift::shifted(*definition.title, shift);
        }
        if (!block || !destination || (definition.title && !title)) {
            // `resume` never lies past the edit's start, so it needs no shifting itself. With the
            // frontier at 900 and an edit at 400, a touched definition starting at 380 lowers it
            // from 400 to 380.
            resume = std::min(resume, blockStart);
            entry = definitions_.erase(entry);
            continue;
        }
        if (definition.blockRange.upperBound == editStart) {
            resume = std::min(resume, blockStart);
        }
        definition.blockRange = *block;
        definition.destination = *destination;
        definition.title = title;
        ++entry;
    }
    // Erasing may have made room again.
    atCapacity_ = count() >= maximumDefinitions;
    if (resume < frontier_) {
        frontier_ = resume;
        // The saved state belongs to the old frontier and would misparse from any other offset.
        frontierState_.reset();
    }
    reachedEnd_ = false;
#ifndef NDEBUG
    checkInvariants();
#endif
}

void ReferenceDefinitionIndex::checkInvariants() const {
    for (const auto& [label, definition] : definitions_) {
        assert(label == definition.label);
        (void)label;
        (void)definition;
    }
    assert(count() <= maximumDefinitions);
}

} // namespace velto
