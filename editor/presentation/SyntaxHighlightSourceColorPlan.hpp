#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "editor/presentation/SyntaxHighlightColorTable.hpp"
#include "editor/presentation/SyntaxHighlightSourceColorLimits.hpp"
#include "editor/presentation/SyntaxHighlightSourceColorRole.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/ParsedWindow.hpp"
#include "markdown/syntax/VeltoLimitNotice.hpp"

namespace velto {

// The colours of raw Markdown in source-code mode: every span proposes a role
// with a priority (markup tokens over code tokens over constructs, deeper
// constructs over shallower ones) and a sweep over the covered range keeps,
// for each stretch, the strongest proposal. Bounded by limits, cancellable,
// and refused for a parse of another generation.
//
// Invariant: runs are sorted, never empty and do not overlap; a plan that is
// not complete has none.
class SyntaxHighlightSourceColorPlan {
public:
    struct Run {
        ByteRange range;
        SyntaxHighlightSourceColorRole role = SyntaxHighlightSourceColorRole::Case::marker;

        friend bool operator==(const Run&, const Run&) = default;
    };

    enum class Status : uint8_t { complete, cancelled, stale, limited, invalid };

    // One span's proposal.
    struct Candidate {
        ByteRange range;
        SyntaxHighlightSourceColorRole role = SyntaxHighlightSourceColorRole::Case::marker;
        int64_t priority = 0;
    };

    SyntaxHighlightSourceColorPlan() = default;
    SyntaxHighlightSourceColorPlan(const ParsedWindow& parsed, ByteRange covered,
                                   const SyntaxHighlightColorTable& codeColors,
                                   const SyntaxHighlightSourceColorLimits& limits,
                                   std::optional<uint64_t> expectedGeneration,
                                   const std::function<bool()>& isCancelled);

    // The runs overlapping `range`, unclipped.
    std::span<const Run> runs(ByteRange overlapping) const;

    bool isEmpty() const { return runs_.empty(); }
    uint64_t generation() const { return generation_; }
    ByteRange coveredRange() const { return coveredRange_; }
    const std::vector<Run>& runs() const { return runs_; }
    Status status() const { return status_; }
    const std::vector<VeltoLimitNotice>& limitNotices() const { return limitNotices_; }

private:
    uint64_t generation_ = 0;
    ByteRange coveredRange_;
    std::vector<Run> runs_;
    Status status_ = Status::complete;
    std::vector<VeltoLimitNotice> limitNotices_;
};

} // namespace velto
