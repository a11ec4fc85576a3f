#include "markdown/incremental/CheckpointStore.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>

#include "markdown/features/FrontMatterSyntax.hpp"
#include "markdown/features/ParagraphSyntax.hpp"
#include "markdown/incremental/ParagraphTextEdit.hpp"
#include "markdown/incremental/StructuralIndex.hpp"
#include "markdown/incremental/StructuralSeek.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/OffsetShift.hpp"

namespace velto {

namespace {

// What a parse reports for the state a checkpoint stored: an open paragraph
// marked resumable is reported with the ordinary word.
ParserState asParsed(ParserState state) {
    if (state.openLeaf && state.openLeaf->category == MarkdownKindCategory::paragraph &&
        ParagraphSyntax::isCheckpointLeafStateWord(state.openLeaf->stateWord)) {
        state.openLeaf->stateWord = ParagraphSyntax::leafStateWord;
    }
    return state;
}

uint64_t saturatingSum(uint64_t left, uint64_t right) {
    return left > std::numeric_limits<uint64_t>::max() - right ? std::numeric_limits<uint64_t>::max() : left + right;
}

} // namespace

CheckpointStore::CheckpointStore(MonotonicClock clock) : clock_(std::move(clock)) {}

double CheckpointStore::currentTime() const {
    const uint64_t nanoseconds = clock_();
    return static_cast<double>(nanoseconds / 1'000'000'000ull) +
           static_cast<double>(nanoseconds % 1'000'000'000ull) / 1e9;
}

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

void CheckpointStore::recordDependingOn(uint64_t offset, const ParserState& state, uint64_t generation,
                                        uint64_t textEnd) {
    const std::size_t before = valid_.size();
    record(offset, state, generation);
    if (valid_.size() > before) {
        valid_[lowerBound(offset)].dependsThrough = std::max(textEnd, offset + 1);
    }
}

void CheckpointStore::record(uint64_t offset, const ParserState& state, uint64_t generation) {
    if (state.openLeaf && state.openLeaf->category == MarkdownKindCategory::paragraph &&
        !ParagraphSyntax::isCheckpointLeafStateWord(state.openLeaf->stateWord)) {
        return; // a paragraph resumes only where it is marked resumable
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

ParseContext CheckpointStore::entry(uint64_t atOrBefore) const {
    const auto after = std::upper_bound(valid_.begin(), valid_.end(), atOrBefore,
                                        [](uint64_t value, const Checkpoint& checkpoint) {
                                            return value < checkpoint.offset;
                                        });
    if (after == valid_.begin()) {
        return ParseContext::documentStart();
    }
    return ParseContext{(after - 1)->offset, (after - 1)->state};
}

// Checkpoints up to the edit's start keep their states, which depend only on
// the bytes before them; the others move and become suspects.
//
// Groups: the checkpoints an edit moves out of the valid list were consistent
// with one text and start a group of their own. An edit also splits every
// group that has members on both sides of its start, so that no edit lies
// between two members of a group: when one member converges with the parse,
// the later ones are confirmed with it, and no others.
//
// A state inside a paragraph with markup goes with any edit of the
// paragraph's text up to where it depends (an opener or closer there may now
// run over its line start), unless the edit lies inside the paragraph and
// its text turns out harmless: then the state waits for `reconcile` to read
// that text, and one after the edit is shifted as the paragraph's text was.
void CheckpointStore::apply(const EditShift& shift) {
    partialSeek_.reset();
    reconcileCursor_.reset();
    forgetTextEdit();
    const uint64_t lower = shift.replacedRange.lowerBound;

    const auto touched = [&](const Checkpoint& checkpoint) {
        if (checkpoint.dependsThrough == 0 || lower >= checkpoint.dependsThrough) {
            return false;
        }
        const uint64_t back = checkpoint.state.openLeaf ? checkpoint.state.openLeaf->openingLineBack : 0;
        const uint64_t opening = back != 0 && back <= checkpoint.offset ? checkpoint.offset - back : 0;
        return shift.replacedRange.upperBound >= opening;
    };
    // Inside a marked paragraph whose text the edit changes from its opening line on.
    const auto insideEditedParagraph = [&](const Checkpoint& checkpoint) {
        const auto& leaf = checkpoint.state.openLeaf;
        return textCheckFor(checkpoint) != TextCheck::none && leaf->openingLineBack != 0 &&
               leaf->openingLineBack <= checkpoint.offset && checkpoint.offset - leaf->openingLineBack <= lower;
    };
    bool waits = false;
    const auto shiftDependency = [&](Checkpoint& checkpoint) {
        if (checkpoint.dependsThrough != 0) {
            checkpoint.dependsThrough =
                OffsetShift::shifted(checkpoint.dependsThrough, shift).value_or(checkpoint.offset + 1);
        }
    };
    // Moves a checkpoint after the edit's start; false when it goes.
    const auto moveAfter = [&](Checkpoint& checkpoint, TextCheck& check) {
        if (insideEditedParagraph(checkpoint)) {
            check = textCheckFor(checkpoint);
            shiftParagraphState(checkpoint, shift);
            waits = true;
        } else if (touched(checkpoint)) {
            noteDropped(checkpoint);
            return false;
        }
        const std::optional<uint64_t> moved = OffsetShift::shifted(checkpoint.offset, shift);
        if (!moved) {
            return false;
        }
        checkpoint.offset = *moved;
        checkpoint.generation = shift.generation;
        shiftDependency(checkpoint);
        return true;
    };

    // Valid checkpoints up to the edit's start stay, unless the edit touches their paragraph.
    std::erase_if(valid_, [&](Checkpoint& checkpoint) {
        if (checkpoint.offset > lower || !touched(checkpoint)) {
            return false;
        }
        if (insideEditedParagraph(checkpoint) && textCheckFor(checkpoint) == TextCheck::inlineStructure) {
            shiftDependency(checkpoint);
            awaitingText_.push_back(std::move(checkpoint));
            waits = true;
        } else {
            noteDropped(checkpoint);
        }
        return true;
    });

    // Existing suspects, in place: those after the edit move or drop.
    std::vector<uint64_t> groupsBefore; // groups with a member at or before the edit
    std::vector<std::pair<uint64_t, uint64_t>> renamed;
    std::size_t kept = 0;
    for (std::size_t index = 0; index < suspects_.size(); ++index) {
        SuspectTag tag = suspectTags_[index];
        if (suspects_[index].offset <= lower) {
            if (touched(suspects_[index])) {
                noteDropped(suspects_[index]);
                continue;
            }
            if (std::find(groupsBefore.begin(), groupsBefore.end(), tag.group) == groupsBefore.end()) {
                groupsBefore.push_back(tag.group);
            }
        } else {
            if (!moveAfter(suspects_[index], tag.check)) {
                continue;
            }
            if (std::find(groupsBefore.begin(), groupsBefore.end(), tag.group) != groupsBefore.end()) {
                auto name = std::find_if(renamed.begin(), renamed.end(),
                                         [&](const auto& pair) { return pair.first == tag.group; });
                if (name == renamed.end()) {
                    name = renamed.insert(renamed.end(), {tag.group, nextGroup_++});
                }
                tag.group = name->second;
            }
        }
        if (kept != index) {
            suspects_[kept] = std::move(suspects_[index]);
        }
        suspectTags_[kept] = tag;
        ++kept;
    }
    suspects_.resize(kept);
    suspectTags_.resize(kept);

    // Valid checkpoints after the edit's start join them as a group of their own.
    const std::size_t firstMoved = static_cast<std::size_t>(
        std::upper_bound(valid_.begin(), valid_.end(), lower,
                         [](uint64_t value, const Checkpoint& checkpoint) { return value < checkpoint.offset; }) -
        valid_.begin());
    if (firstMoved < valid_.size()) {
        const uint64_t group = nextGroup_++;
        suspects_.reserve(suspects_.size() + (valid_.size() - firstMoved));
        suspectTags_.reserve(suspects_.capacity());
        for (std::size_t index = firstMoved; index < valid_.size(); ++index) {
            Checkpoint& checkpoint = valid_[index];
            SuspectTag tag{group, TextCheck::none};
            if (!moveAfter(checkpoint, tag.check)) {
                continue;
            }
            suspects_.push_back(std::move(checkpoint));
            suspectTags_.push_back(tag);
        }
        valid_.erase(valid_.begin() + static_cast<std::ptrdiff_t>(firstMoved), valid_.end());
    }
    if (replant_) {
        const auto moved = [&](uint64_t offset, uint64_t inside) {
            return offset <= lower ? offset
                   : offset >= shift.replacedRange.upperBound ? offset + static_cast<uint64_t>(shift.delta)
                                                              : inside;
        };
        const uint64_t insertedEnd = lower + shift.replacedRange.count() + static_cast<uint64_t>(shift.delta);
        replant_ = ByteRange{moved(replant_->lowerBound, lower), moved(replant_->upperBound, insertedEnd)};
    }
    if (waits) {
        textEdit_ = TextEdit{ByteRange{lower, lower + shift.replacedRange.count() + static_cast<uint64_t>(shift.delta)},
                             shift.delta, !shift.replacedRange.isEmpty(), shift.removedOnlyLetters};
    }

    // Both runs are sorted; merge them (stably) when they interleave.
    if (kept > 0 && kept < suspects_.size() && suspects_[kept - 1].offset > suspects_[kept].offset) {
        std::vector<std::size_t> order(suspects_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::inplace_merge(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                           [&](std::size_t left, std::size_t right) {
                               return suspects_[left].offset < suspects_[right].offset;
                           });
        std::vector<Checkpoint> suspects;
        std::vector<SuspectTag> tags;
        suspects.reserve(order.size());
        tags.reserve(order.size());
        for (std::size_t index : order) {
            suspects.push_back(std::move(suspects_[index]));
            tags.push_back(suspectTags_[index]);
        }
        suspects_ = std::move(suspects);
        suspectTags_ = std::move(tags);
    }
#ifndef NDEBUG
    checkInvariants();
#endif
}

CheckpointStore::TextCheck CheckpointStore::textCheckFor(const Checkpoint& checkpoint) {
    const auto& leaf = checkpoint.state.openLeaf;
    if (!leaf || leaf->category != MarkdownKindCategory::paragraph) {
        return TextCheck::none;
    }
    if (leaf->stateWord == ParagraphSyntax::checkpointMarkupLeafStateWord) {
        return TextCheck::inlineStructure;
    }
    return leaf->stateWord == ParagraphSyntax::checkpointSafeLeafStateWord ? TextCheck::plainText : TextCheck::none;
}

// The paragraph's text before the checkpoint changed by `shift`: its byte
// counter moves by the change, and so does each distance back to a line
// start at or before the edit. Whether lines were joined or split is left to
// the state a parse finds there.
void CheckpointStore::shiftParagraphState(Checkpoint& checkpoint, const EditShift& shift) {
    auto& leaf = *checkpoint.state.openLeaf;
    const uint64_t lower = shift.replacedRange.lowerBound;
    const uint64_t upper = shift.replacedRange.upperBound;
    const uint64_t movedOffset = checkpoint.offset + static_cast<uint64_t>(shift.delta);
    const auto shiftBack = [&](uint64_t& back) {
        if (back == 0 || back > checkpoint.offset) {
            return;
        }
        const uint64_t target = checkpoint.offset - back;
        if (target <= lower) {
            back += static_cast<uint64_t>(shift.delta);
        } else if (target < upper) {
            back = movedOffset - lower;
        }
    };
    shiftBack(leaf.lastLineBack);
    shiftBack(leaf.openingLineBack);
    shiftBack(leaf.restartLineBack);
    leaf.consumedBytes += static_cast<uint64_t>(shift.delta);
}

// Whether `at` lies in the line that opened the paragraph `checkpoint` is
// inside (read up to `ParagraphTextEdit::maximumLineBytes`; a longer line
// is taken as not, which the parse confirming the state corrects by
// dropping it).
bool CheckpointStore::editsOpeningLine(const MarkdownSource& source, const Checkpoint& checkpoint, uint64_t at) {
    const uint64_t back = checkpoint.state.openLeaf->openingLineBack;
    const uint64_t opening = checkpoint.offset - back;
    if (at < opening || at - opening > ParagraphTextEdit::maximumLineBytes) {
        return false;
    }
    const std::vector<uint8_t> bytes = source.readBytes(ByteRange{opening, at});
    return bytes.size() == at - opening && std::none_of(bytes.begin(), bytes.end(), [](uint8_t byte) {
               return byte == '\n' || byte == '\r';
           });
}

void CheckpointStore::forgetTextEdit() {
    if (!textEdit_) {
        return;
    }
    textEdit_.reset();
    for (const Checkpoint& checkpoint : awaitingText_) {
        noteDropped(checkpoint);
    }
    awaitingText_.clear();
    std::size_t kept = 0;
    for (std::size_t index = 0; index < suspects_.size(); ++index) {
        if (suspectTags_[index].check != TextCheck::none) {
            noteDropped(suspects_[index]);
            continue;
        }
        if (kept != index) {
            suspects_[kept] = std::move(suspects_[index]);
            suspectTags_[kept] = suspectTags_[index];
        }
        ++kept;
    }
    suspects_.resize(kept);
    suspectTags_.resize(kept);
}

// Reads the last edit's text: the checkpoints waiting on it are kept (those
// before it valid again, those after it left to converge as suspects) when
// it is harmless to them, and dropped otherwise. Text the front matter may
// take in is never read as harmless.
void CheckpointStore::settleTextEdit(const MarkdownSource& source, const ContainerEngine& engine,
                                     uint64_t prefixBytes) {
    if (!textEdit_) {
        return;
    }
    const TextEdit edit = *textEdit_;
    const bool clear = edit.inserted.lowerBound >= prefixBytes;
    const bool structure = clear && (!edit.removes || edit.removedOnlyLetters) &&
                           ParagraphTextEdit::keepsInlineStructure(source, edit.inserted);
    const bool plain = clear && (structure || ParagraphTextEdit::keepsPlainText(source, engine.inlineEngine(), edit.inserted));
    if (structure) {
        for (Checkpoint& checkpoint : awaitingText_) {
            insertConfirmed(std::move(checkpoint));
        }
        awaitingText_.clear();
    }
    for (std::size_t index = 0; index < suspects_.size(); ++index) {
        TextCheck& check = suspectTags_[index].check;
        if ((check == TextCheck::inlineStructure && structure) || (check == TextCheck::plainText && plain)) {
            check = TextCheck::none;
            Checkpoint& suspect = suspects_[index];
            if (editsOpeningLine(source, suspect, edit.inserted.lowerBound)) {
                // The paragraph's byte counter leaves its opening line out.
                suspect.state.openLeaf->consumedBytes -= static_cast<uint64_t>(edit.delta);
            }
        }
    }
    forgetTextEdit(); // drops the suspects still waiting
}

void CheckpointStore::insertConfirmed(Checkpoint checkpoint) {
    if (count() >= maximumCheckpoints) {
        thin();
    }
    if (valid_.empty() || valid_.back().offset < checkpoint.offset) {
        valid_.push_back(std::move(checkpoint));
        return;
    }
    const std::size_t index = lowerBound(checkpoint.offset);
    if (index < valid_.size() && valid_[index].offset == checkpoint.offset) {
        return; // the checkpoint already there stays
    }
    valid_.insert(valid_.begin() + static_cast<std::ptrdiff_t>(index), std::move(checkpoint));
}

// A state confirmed below the prefix that front matter may decide holds
// only while that prefix is unchanged, as the engine records it.
namespace {
void dependOnPrefix(CheckpointStore::Checkpoint& checkpoint, uint64_t prefixBytes) {
    if (checkpoint.offset < prefixBytes) {
        checkpoint.dependsThrough = std::max(checkpoint.dependsThrough, prefixBytes);
    }
}
} // namespace

bool CheckpointStore::reconcile(const MarkdownSource& source, const ContainerEngine& engine, uint64_t budgetBytes) {
    if (suspects_.empty() && !textEdit_ && !replant_) {
        return true;
    }
    const uint64_t prefixBytes = FrontMatterSyntax::dependentPrefixBytes(source);
    settleTextEdit(source, engine, prefixBytes);
    if (suspects_.empty()) {
        replantDropped(source, engine);
        return true;
    }
    std::vector<Checkpoint> pending = std::move(suspects_);
    std::vector<SuspectTag> tags = std::move(suspectTags_);
    suspects_.clear();
    suspectTags_.clear();
    std::vector<bool> settled(pending.size(), false); // dropped or confirmed
    const uint64_t byteCount = source.byteCount();

    ParseContext cursor = entry(pending.front().offset);
    if (reconcileCursor_ && reconcileCursor_->entryOffset > cursor.entryOffset &&
        reconcileCursor_->entryOffset < pending.front().offset) {
        cursor = std::move(*reconcileCursor_); // where the last call's budget ran out
    }
    reconcileCursor_.reset();
    uint64_t scanned = 0;
    bool finished = true;
    std::size_t next = 0;
    while (true) {
        while (next < pending.size() && settled[next]) {
            ++next;
        }
        if (next == pending.size()) {
            break;
        }
        Checkpoint& suspect = pending[next];
        if (suspect.offset > byteCount || suspect.offset <= cursor.entryOffset) {
            settled[next] = true;
            continue;
        }
        if (scanned >= budgetBytes) {
            finished = false;
            break;
        }
        const uint64_t upper = std::min(saturatingSum(cursor.entryOffset, budgetBytes - scanned), suspect.offset);
        // States are all a suspect is compared by: a state-only scan reads them
        // several times faster than a parse.
        ParsedWindow window = engine.scanState(source, ByteRange{cursor.entryOffset, upper}, cursor, this);
        const uint64_t end = window.scannedRange.upperBound;
        if (end <= cursor.entryOffset) {
            break; // no progress: the remaining suspects are dropped
        }
        scanned += end - cursor.entryOffset;
        cursor = ParseContext{end, std::move(window.endingState)};
        if (end < suspect.offset) {
            continue;
        }
        if (end == suspect.offset && asParsed(suspect.state) == cursor.entryState) {
            // Converged: the suspect and its group's later members are valid again.
            const uint64_t group = tags[next].group;
            for (std::size_t index = next; index < pending.size(); ++index) {
                if (!settled[index] && tags[index].group == group) {
                    settled[index] = true;
                    if (pending[index].offset <= byteCount) {
                        dependOnPrefix(pending[index], prefixBytes);
                        insertConfirmed(std::move(pending[index]));
                    }
                }
            }
            // Go on from the latest valid checkpoint before the next suspect.
            while (next < pending.size() && settled[next]) {
                ++next;
            }
            if (next < pending.size()) {
                ParseContext resume = entry(pending[next].offset);
                if (resume.entryOffset > cursor.entryOffset) {
                    cursor = std::move(resume);
                }
            }
            continue;
        }
        noteDropped(suspect);
        settled[next] = true;
    }
    if (!finished) {
        reconcileCursor_ = cursor;
        for (std::size_t index = next; index < pending.size(); ++index) {
            if (!settled[index]) {
                suspects_.push_back(std::move(pending[index]));
                suspectTags_.push_back(tags[index]);
            }
        }
    }
    if (finished) {
        replantDropped(source, engine);
    }
#ifndef NDEBUG
    checkInvariants();
#endif
    return finished;
}

// A paragraph whose checkpoints an edit dropped: from its opening line to
// where it ended, so that a parse over it can plant them again.
void CheckpointStore::noteDropped(const Checkpoint& checkpoint) {
    const auto& leaf = checkpoint.state.openLeaf;
    if (!leaf || leaf->category != MarkdownKindCategory::paragraph || leaf->openingLineBack == 0 ||
        leaf->openingLineBack > checkpoint.offset) {
        return;
    }
    ByteRange paragraph{checkpoint.offset - leaf->openingLineBack,
                        std::max(checkpoint.dependsThrough, checkpoint.offset + 1)};
    if (replant_) {
        paragraph = ByteRange{std::min(paragraph.lowerBound, replant_->lowerBound),
                              std::max(paragraph.upperBound, replant_->upperBound)};
    }
    replant_ = paragraph;
}

// Checkpoints inside a paragraph are planted only by a parse that reads the
// paragraph to its end from a resumable state: reconciling, which starts
// where it may and stops at each suspect, does not. Once reconciled, the
// paragraphs that lost checkpoints are read so, once per edit that dropped them.
void CheckpointStore::replantDropped(const MarkdownSource& source, const ContainerEngine& engine) {
    if (!replant_) {
        return;
    }
    const ByteRange range = *replant_;
    replant_.reset();
    if (range.count() > replantLimitBytes || range.lowerBound >= source.byteCount()) {
        return;
    }
    const ParseContext start = entry(range.lowerBound);
    engine.parse(source, ByteRange{start.entryOffset, saturatingSum(range.upperBound, 1)}, start, this);
}

ParseContext CheckpointStore::entryForBoundedSeek(uint64_t atOrBefore, const MarkdownSource& source,
                                                  const ContainerEngine& engine, uint64_t sliceBytes,
                                                  StructuralIndex* structure, std::optional<double> deadline) {
    const uint64_t target = atOrBefore;
    reachedSeekTarget_ = true;
    if (sliceBytes == 0) {
        return entry(target);
    }
    const uint64_t indexScannedBefore = structure ? structure->scannedBytes() : 0;
    const ParseContext base = entry(target);
    ParseContext start = base;
    if (partialSeek_ && partialSeek_->entryOffset > base.entryOffset && partialSeek_->entryOffset <= target) {
        start = *partialSeek_;
    }
    if (structure) {
        std::optional<ParseContext> restart = StructuralSeek::restart(target, source, *structure, this, deadline);
        if (structure->lastScanTouchedBytes() && !structure->lastScanReachedTarget()) {
            reachedSeekTarget_ = false;
        }
        // Some offsets have no restart (a line just after a closed
        // construct): one a slice or a few earlier keeps the walk short
        // where the nearest checkpoint lies far before, as it does just
        // before an entry an earlier seek reached by a restart.
        for (uint64_t earlier = target, tries = 0; !restart && reachedSeekTarget_ && tries < restartRetries &&
                                                   earlier > saturatingSum(start.entryOffset, sliceBytes);
             ++tries) {
            earlier -= sliceBytes;
            restart = StructuralSeek::restart(earlier, source, *structure, this, std::nullopt);
        }
        ParseContext planted = entry(target);
        if (planted.entryOffset > start.entryOffset) {
            start = std::move(planted);
        }
        if (restart && restart->entryOffset > start.entryOffset) {
            start = std::move(*restart);
        }
    }
    const uint64_t walkStart = start.entryOffset;
    bool cutByDeadline = false;
    for (bool first = true; start.entryOffset < target; first = false) {
        if (!first && deadline && currentTime() >= *deadline) {
            reachedSeekTarget_ = false;
            partialSeek_ = start;
            cutByDeadline = true;
            break;
        }
        const uint64_t sliceEnd = saturatingSum(start.entryOffset, sliceBytes);
        if (sliceEnd >= target) {
            break; // the last stretch is left for the caller's window parse
        }
        ParsedWindow window = engine.scanState(source, ByteRange{start.entryOffset, sliceEnd}, start, this);
        const uint64_t end = window.scannedRange.upperBound;
        if (end <= start.entryOffset) {
            break;
        }
        ParseContext latest = entry(target);
        if (latest.entryOffset > start.entryOffset) {
            start = std::move(latest);
        } else {
            start = ParseContext{end, std::move(window.endingState)};
        }
    }
    if (!cutByDeadline && !deadline) {
        const uint64_t walked = start.entryOffset > walkStart ? start.entryOffset - walkStart : 0;
        const uint64_t indexed = structure ? structure->scannedBytes() - indexScannedBefore : 0;
        unboundedSeekBytes_ += walked + indexed;
    }
    if (reachedSeekTarget_) {
        partialSeek_.reset();
    }
    ParseContext result = entry(target);
    if (result.entryOffset >= start.entryOffset) {
        return result;
    }
    return start;
}

void CheckpointStore::checkInvariants() const {
    for (std::size_t index = 0; index < valid_.size(); ++index) {
        assert(valid_[index].offset != 0);
        assert(index == 0 || valid_[index - 1].offset < valid_[index].offset);
    }
    assert(suspects_.size() == suspectTags_.size());
    assert(textEdit_ || awaitingText_.empty());
    for (std::size_t index = 0; index < suspects_.size(); ++index) {
        assert(textEdit_ || suspectTags_[index].check == TextCheck::none);
    }
    for (std::size_t index = 1; index < suspects_.size(); ++index) {
        assert(suspects_[index - 1].offset <= suspects_[index].offset);
    }
}

} // namespace velto
