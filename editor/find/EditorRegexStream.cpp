#include "editor/find/EditorRegexStream.hpp"

#include <algorithm>

#include "editor/find/EditorRegexCompiler.hpp"
#include "editor/find/EditorRegexParser.hpp"
#include "editor/find/EditorScalarProperties.hpp"
#include "editor/find/EditorTextFolding.hpp"

namespace velto {
namespace {

constexpr char32_t lineFeed = 0x0A;
constexpr char32_t carriageReturn = 0x0D;

bool isWord(std::optional<char32_t> scalar) {
    return scalar && EditorScalarProperties::isWordScalar(*scalar);
}

} // namespace

std::expected<EditorRegexStream, EditorRegexCompileFailure> EditorRegexStream::make(std::span<const uint8_t> pattern,
                                                                                    EditorSearchOptions options) {
    auto root = EditorRegexParser::parse(pattern, options);
    if (!root) {
        return std::unexpected(root.error());
    }
    auto program = EditorRegexCompiler::program(*root);
    if (!program) {
        return std::unexpected(program.error());
    }
    return EditorRegexStream(std::move(*program), options);
}

EditorRegexStream::EditorRegexStream(EditorRegexProgram program, EditorSearchOptions options)
    : program_(std::move(program)),
      caseSensitive_(options.contains(EditorSearchOptions::caseSensitive)),
      wholeWord_(options.contains(EditorSearchOptions::wholeWord)),
      diacriticSensitive_(options.contains(EditorSearchOptions::diacriticSensitive)) {
    const std::size_t count = program_.instructions.size();
    visited_.assign(count, 0);
    taken_.assign(count, 0);
    stack_.reserve(2 * count + 1);
    consumers_.reserve(count);
    pending_.reserve(count);
    newPending_.reserve(count);
}

EditorRegexToken EditorRegexStream::token(char32_t scalar, ByteRange range) const {
    EditorRegexToken result;
    fillToken(result, scalar, range);
    return result;
}

void EditorRegexStream::fillToken(EditorRegexToken& into, char32_t scalar, ByteRange range) const {
    into.scalar = scalar;
    into.range = range;
    into.folded.clear();
    EditorTextFolding::appendFolded(scalar, caseSensitive_, diacriticSensitive_, into.folded);
}

uint64_t EditorRegexStream::stepBoundPerToken() const {
    return 2 * std::max<uint64_t>(program_.instructions.size(), 1);
}

bool EditorRegexStream::assertionHolds(EditorRegexAssertion assertion, const EditorRegexToken* token,
                                       uint64_t offset) const {
    const std::optional<char32_t> current = token != nullptr ? std::optional<char32_t>(token->scalar) : std::nullopt;
    switch (assertion) {
    case EditorRegexAssertion::lineStart:
        return !previous_ || *previous_ == lineFeed ||
               (*previous_ == carriageReturn && (!current || *current != lineFeed));
    case EditorRegexAssertion::lineEnd:
        return !current || *current == carriageReturn ||
               (*current == lineFeed && (!previous_ || *previous_ != carriageReturn));
    case EditorRegexAssertion::documentStart:
        return offset == 0;
    case EditorRegexAssertion::documentEnd:
        return !current;
    case EditorRegexAssertion::wordBoundary:
        return isWord(previous_) != isWord(current);
    case EditorRegexAssertion::notWordBoundary:
        return isWord(previous_) == isWord(current);
    }
    return false;
}

bool EditorRegexStream::classTermMatches(const EditorRegexClassTerm& term, const EditorRegexToken& token) const {
    switch (term.kind) {
    case EditorRegexClassTerm::Kind::literal:
        return token.folded == term.bytes;
    case EditorRegexClassTerm::Kind::scalarRange: {
        char32_t value = token.scalar;
        if (!caseSensitive_ && value >= U'A' && value <= U'Z') {
            value += 32;
        }
        return value >= term.lower && value <= term.upper;
    }
    case EditorRegexClassTerm::Kind::digit:
        return EditorScalarProperties::isDigitScalar(token.scalar);
    case EditorRegexClassTerm::Kind::space:
        return EditorScalarProperties::isWhiteSpaceScalar(token.scalar);
    case EditorRegexClassTerm::Kind::word:
        return EditorScalarProperties::isWordScalar(token.scalar);
    }
    return false;
}

bool EditorRegexStream::atomMatches(const EditorRegexAtom& atom, const EditorRegexToken& token) const {
    switch (atom.kind) {
    case EditorRegexAtom::Kind::literal:
        return token.folded == atom.bytes;
    case EditorRegexAtom::Kind::digit:
        return EditorScalarProperties::isDigitScalar(token.scalar) != atom.negated;
    case EditorRegexAtom::Kind::space:
        return EditorScalarProperties::isWhiteSpaceScalar(token.scalar) != atom.negated;
    case EditorRegexAtom::Kind::word:
        return EditorScalarProperties::isWordScalar(token.scalar) != atom.negated;
    case EditorRegexAtom::Kind::characterClass: {
        const bool member = std::any_of(atom.terms.begin(), atom.terms.end(),
                                        [&](const EditorRegexClassTerm& term) { return classTermMatches(term, token); });
        return member != atom.negated;
    }
    case EditorRegexAtom::Kind::any:
        return token.scalar != lineFeed && token.scalar != carriageReturn;
    }
    return false;
}

void EditorRegexStream::markStepStart() {
    ++stamp_;
    if (stamp_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        std::fill(taken_.begin(), taken_.end(), 0);
        stamp_ = 1;
    }
}

void EditorRegexStream::expand(Thread thread, const EditorRegexToken* token, uint64_t offset) {
    const int count = static_cast<int>(program_.instructions.size());
    stack_.clear();
    stack_.push_back(thread);
    while (!stack_.empty()) {
        const Thread entry = stack_.back();
        stack_.pop_back();
        if (entry.pc < 0 || entry.pc >= count || visited_[static_cast<std::size_t>(entry.pc)] == stamp_) {
            continue;
        }
        visited_[static_cast<std::size_t>(entry.pc)] = stamp_;
        ++instructionSteps_;
        const EditorRegexInstruction& instruction = program_.instructions[static_cast<std::size_t>(entry.pc)];
        switch (instruction.kind) {
        case EditorRegexInstruction::Kind::consume:
        case EditorRegexInstruction::Kind::accept:
            consumers_.push_back(entry);
            break;
        case EditorRegexInstruction::Kind::assertion:
            if (assertionHolds(instruction.assertion, token, offset)) {
                stack_.push_back({instruction.next, entry.start, entry.startsAfterWord});
            }
            break;
        case EditorRegexInstruction::Kind::split:
            stack_.push_back({instruction.alternative, entry.start, entry.startsAfterWord});
            stack_.push_back({instruction.next, entry.start, entry.startsAfterWord});
            break;
        case EditorRegexInstruction::Kind::jump:
            stack_.push_back({instruction.next, entry.start, entry.startsAfterWord});
            break;
        }
    }
}

EditorRegexMatchEvent EditorRegexStream::report(ByteRange range, uint64_t resumeOffset, bool terminal) {
    pending_.clear();
    candidate_.reset();
    return EditorRegexMatchEvent{range, resumeOffset, terminal};
}

std::optional<EditorRegexMatchEvent> EditorRegexStream::feed(const EditorRegexToken* token, uint64_t offset) {
    markStepStart();
    consumers_.clear();
    for (const Thread& thread : pending_) {
        expand(thread, token, offset);
    }
    // While a candidate exists no later attempt may start: the leftmost match
    // wins. With whole words, an attempt after a word character could never
    // be accepted; seeding it would only let it shadow a viable attempt.
    const bool startsAfterWord = isWord(previous_);
    if (!candidate_ && !(wholeWord_ && startsAfterWord)) {
        expand({program_.start, offset, startsAfterWord}, token, offset);
    }

    const int count = static_cast<int>(program_.instructions.size());
    newPending_.clear();
    for (const Thread& consumer : consumers_) {
        ++instructionSteps_;
        const EditorRegexInstruction& instruction = program_.instructions[static_cast<std::size_t>(consumer.pc)];
        if (instruction.kind == EditorRegexInstruction::Kind::consume) {
            const int next = instruction.next;
            if (token != nullptr && next >= 0 && next < count && taken_[static_cast<std::size_t>(next)] != stamp_ &&
                atomMatches(instruction.atom, *token)) {
                taken_[static_cast<std::size_t>(next)] = stamp_;
                newPending_.push_back({next, consumer.start, consumer.startsAfterWord});
            }
            continue;
        }
        // accept
        if (wholeWord_ && (consumer.startsAfterWord || (token != nullptr && isWord(token->scalar)))) {
            continue;
        }
        const ByteRange range(consumer.start, offset);
        if (newPending_.empty()) {
            if (token == nullptr) {
                if (range.isEmpty()) {
                    terminalZeroMatch_ = true;
                    return report(range, offset, true);
                }
                return report(range, offset, false);
            }
            if (range.isEmpty()) {
                previous_ = token->scalar;
                return report(range, token->range.upperBound, false);
            }
            return report(range, offset, false);
        }
        Candidate candidate{range, previous_, std::nullopt, 0};
        if (range.isEmpty() && token != nullptr) {
            candidate.scalarAtStart = token->scalar;
            candidate.scalarAtStartEnd = token->range.upperBound;
        }
        candidate_ = candidate;
        break;
    }

    const auto reportCandidate = [&] {
        const Candidate found = *candidate_;
        if (found.range.isEmpty() && found.scalarAtStart) {
            previous_ = found.scalarAtStart;
            return report(found.range, found.scalarAtStartEnd, false);
        }
        previous_ = found.previousAtEnd;
        return report(found.range, found.range.upperBound, false);
    };
    if (token == nullptr) {
        pending_.clear();
        if (candidate_) {
            return reportCandidate();
        }
        return std::nullopt;
    }
    if (newPending_.empty() && candidate_) {
        return reportCandidate();
    }
    pending_.swap(newPending_);
    previous_ = token->scalar;
    return std::nullopt;
}

std::optional<EditorRegexMatchEvent> EditorRegexStream::finish(uint64_t end) {
    if (terminalZeroMatch_) {
        return std::nullopt;
    }
    return feed(nullptr, end);
}

} // namespace velto
