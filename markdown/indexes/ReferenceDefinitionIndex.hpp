#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "markdown/base/ByteRange.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

class ReferenceDefinitionScanner;

// The link reference definitions found so far in a document, with the
// discovery frontier: how far the document has been scanned and the parser
// state there. `ReferenceDefinitionScanner::discover` moves the frontier
// forward; edits shift the stored ranges and pull the frontier back.
//
// Invariants: every stored definition is keyed by its own normalized label;
// at most `maximumDefinitions` are stored.
class ReferenceDefinitionIndex final : public RangeKeyedCache {
public:
    static constexpr int64_t maximumDefinitions = 16384;

    struct Definition {
        std::string label;              // normalized
        ByteRange blockRange;           // the definition's block span
        ByteRange destination;          // without angle brackets; may be empty
        std::optional<ByteRange> title; // delimiters included

        friend bool operator==(const Definition&, const Definition&) = default;
    };
    // No definition known; `settled` only when none can exist in the document.
    struct Unknown {
        bool settled = false;

        friend constexpr bool operator==(Unknown, Unknown) = default;
    };
    // Resolved (a Definition) or unknown.
    using Answer = std::variant<Definition, Unknown>;

    ReferenceDefinitionIndex() = default;

    uint64_t frontier() const { return frontier_; }
    // None after an edit pulled the frontier back.
    const std::optional<ParserState>& frontierState() const { return frontierState_; }
    bool reachedEnd() const { return reachedEnd_; }
    bool atCapacity() const { return atCapacity_; }
    int64_t count() const { return static_cast<int64_t>(definitions_.size()); }

    // `label` is normalized (LinkSyntax::normalizedLabel).
    Answer lookup(const std::string& label) const;

    // Shifts the stored ranges, drops the definitions the edit touched and
    // pulls the frontier back to the edit.
    void apply(const EditShift& shift) override;

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    friend class ReferenceDefinitionScanner;

    // The first definition of a label in document order wins.
    void record(Definition definition);
    // Drops the definitions whose block starts inside `range`.
    void dropDefinitions(ByteRange range);

    uint64_t frontier_ = 0;
    std::optional<ParserState> frontierState_ = ParserState::documentStart();
    bool reachedEnd_ = false;
    bool atCapacity_ = false;
    std::unordered_map<std::string, Definition> definitions_;
};

} // namespace velto
