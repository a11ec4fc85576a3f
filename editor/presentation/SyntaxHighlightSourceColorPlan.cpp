/*
 * Flattens nested colour candidates of differing priority into ordered runs that do not overlap.
 * The constructor collects candidates from the parsed spans and the code colour table, sorts them
 * by start and feeds them to a sweep, which gives each stretch the role of its strongest open
 * candidate. Runs are stored only when the whole sweep succeeds, so an early end leaves a status,
 * and for a limit a notice, but no partial colouring. Range queries then search the finished runs.
 */
#include "editor/presentation/SyntaxHighlightSourceColorPlan.hpp"

#include <algorithm>

namespace velto {

namespace {

using Plan = SyntaxHighlightSourceColorPlan;
using Role = SyntaxHighlightSourceColorRole;

// Priorities form bands: markup tokens start above code tokens, and constructs start far below
// both. A construct at depth 3 with category value 5 gets 1000 + 300 + 5 = 1305. Depth decides
// between constructs as long as their category values differ by less than 100.
constexpr int64_t codeTokenPriority = 1000000;
constexpr int64_t markupTokenPriority = 2000001;
constexpr int64_t constructPriority = 1000;
constexpr int64_t depthPriority = 100;
constexpr std::size_t presizedEntries = 2048;
constexpr std::size_t presizedActive = 72;

// How a build ended early.
struct Ending {
    Plan::Status status;
    std::optional<VeltoLimitNotice> notice;
};

// The sweep over the covered range: active candidates in the order they were
// added, and the runs emitted so far.
class Sweep {
public:
    // Expects one order of calls: add for each candidate by ascending start, then finish, then
    // takeRuns, which moves the runs out and so serves once.
    Sweep(ByteRange covered, const SyntaxHighlightSourceColorLimits& limits) : covered_(covered), limits_(limits) {
        cursor_ = covered.lowerBound;
        active_.reserve(presizedActive);
        runs_.reserve(std::min<std::size_t>(presizedEntries, static_cast<std::size_t>(limits.maximumRuns)));
    }

    std::optional<Ending> add(const Plan::Candidate& event) {
        // Closes what ends at or before the new start, so the checks below see only candidates
        // that are still open.
        if (auto ending = advance(event.range.lowerBound)) return ending;
        for (const Plan::Candidate& open : active_) {
            // Candidates may nest but not cross. With 0 to 10 open, 5 to 10 is accepted, while 5
            // to 15 makes the plan invalid.
            if (event.range.lowerBound < open.range.upperBound && open.range.upperBound < event.range.upperBound) {
                return Ending{Plan::Status::invalid, std::nullopt};
            }
        }
        if (static_cast<int64_t>(active_.size()) >= limits_.maximumActiveCandidates) {
            return limited(static_cast<int64_t>(active_.size()) + 1, limits_.maximumActiveCandidates);
        }
        active_.push_back(event);
        return std::nullopt;
    }

    std::optional<Ending> finish() { return advance(covered_.upperBound); }

    std::vector<Plan::Run> takeRuns() { return std::move(runs_); }

    Ending limited(int64_t observed, int64_t allowed) const {
        return Ending{Plan::Status::limited,
                      VeltoLimitNotice{"KX-LIM-013",
                                       "Source remains readable without syntax colors after reaching a highlighting limit",
                                       covered_, observed, allowed}};
    }

private:
    // Moves the cursor to the position, stopping at each end on the way so that the open set is
    // constant within a stretch. With A over 0 to 10 and a stronger B over 3 to 6, adding B emits
    // 0 to 3 for A; finishing at 10 emits 3 to 6 for B and 6 to 10 for A.
    std::optional<Ending> advance(uint64_t position) {
        while (!active_.empty()) {
            uint64_t end = active_.front().range.upperBound;
            for (const Plan::Candidate& open : active_) end = std::min(end, open.range.upperBound);
            if (end > position) break;
            const ByteRange stretch{cursor_, std::min(std::max(end, cursor_), covered_.upperBound)};
            if (!stretch.isEmpty()) {
                if (auto ending = emit(stretch)) return ending;
                cursor_ = stretch.upperBound;
            }
            // Removes all candidates sharing this end at once; at least one goes each time, so the
            // loop terminates.
            std::erase_if(active_, [&](const Plan::Candidate& open) { return open.range.upperBound == end; });
        }
        const ByteRange rest{cursor_, std::min(std::max(position, cursor_), covered_.upperBound)};
        if (!rest.isEmpty()) {
            // With nothing open the cursor still advances, leaving a gap between runs for text
            // without a colour role.
            if (!active_.empty()) {
                if (auto ending = emit(rest)) return ending;
            }
            cursor_ = rest.upperBound;
        }
        return std::nullopt;
    }

    // Needs at least one open candidate. The strict comparison keeps the earliest added one when
    // priorities are equal.
    std::optional<Ending> emit(ByteRange stretch) {
        const Plan::Candidate* strongest = &active_.front();
        for (const Plan::Candidate& open : active_) {
            if (open.priority > strongest->priority) strongest = &open;
        }
        // Touching stretches of the same role merge into one run. This comes before the limit
        // check, so extending a run is still possible when the maximum number is reached.
        if (!runs_.empty() && runs_.back().range.upperBound == stretch.lowerBound && runs_.back().role == strongest->role) {
            runs_.back().range.upperBound = stretch.upperBound;
            return std::nullopt;
        }
        if (static_cast<int64_t>(runs_.size()) >= limits_.maximumRuns) {
            return limited(static_cast<int64_t>(runs_.size()) + 1, limits_.maximumRuns);
        }
        runs_.push_back({stretch, strongest->role});
        return std::nullopt;
    }

    ByteRange covered_;
    SyntaxHighlightSourceColorLimits limits_;
    uint64_t cursor_ = 0;
    std::vector<Plan::Candidate> active_;
    std::vector<Plan::Run> runs_;
};

} // namespace

SyntaxHighlightSourceColorPlan::SyntaxHighlightSourceColorPlan(const ParsedWindow& parsed, ByteRange covered,
                                                               const SyntaxHighlightColorTable& codeColors,
                                                               const SyntaxHighlightSourceColorLimits& limits,
                                                               std::optional<uint64_t> expectedGeneration,
                                                               const std::function<bool()>& isCancelled) {
    auto cancelled = [&] { return isCancelled && isCancelled(); };
    generation_ = parsed.generation;
    const uint64_t lower = std::max(covered.lowerBound, parsed.scannedRange.lowerBound);
    // Keeps the range from inverting when the two do not meet: covered 0 to 5 with scanned 10 to
    // 20 gives the empty range 10 to 10.
    const uint64_t upper = std::max(lower, std::min(covered.upperBound, parsed.scannedRange.upperBound));
    coveredRange_ = {lower, upper};
    const ByteRange scope = coveredRange_;

    auto end = [&](Ending ending) {
        status_ = ending.status;
        runs_.clear();
        if (ending.notice) limitNotices_ = {*ending.notice};
    };
    // Tested before cancellation, so an outdated parse is reported as stale even if the build was
    // also cancelled.
    if (expectedGeneration && *expectedGeneration != parsed.generation) {
        end({Status::stale, std::nullopt});
        return;
    }
    if (cancelled()) {
        end({Status::cancelled, std::nullopt});
        return;
    }
    if (scope.isEmpty()) return;
    // One limited code block limits the whole plan, even if it lies outside the scope, and the
    // table's notices are passed on unchanged.
    if (!codeColors.limitNotices().empty()) {
        status_ = Status::limited;
        limitNotices_ = codeColors.limitNotices();
        return;
    }

    Sweep sweep(scope, limits);
    const std::vector<SyntaxHighlightColorTable::Token> codeTokens = codeColors.tokens(scope);
    std::vector<Candidate> candidates;
    candidates.reserve(std::min<std::size_t>(presizedEntries, static_cast<std::size_t>(limits.maximumCandidates)));
    for (std::size_t index = 0; index < parsed.spans.size(); ++index) {
        // Polls on the first span and then once per stride: at 0, 256 and 512 for a stride of 256.
        // The limits constructor raises a stride below 1 to 1, which keeps the modulo defined.
        if (index % static_cast<std::size_t>(limits.cancellationStride) == 0 && cancelled()) {
            {
        end({Status::cancelled, std::nullopt});
        return;
    }
        }
        const SyntaxSpan& span = parsed.spans[index];
        std::optional<Role> role;
        int64_t priority = 0;
        if (span.role) {
            role = Role::forToken(*span.role);
            priority = markupTokenPriority + (rawValue(*span.role) - 1);
        } else {
            role = Role::forConstruct(span.kind);
            priority = constructPriority + depthPriority * span.depth + rawValue(span.kind.category());
        }
        // Spans without a colour role, or wholly outside the scope, are skipped before the count
        // and do not use up the candidate limit.
        if (!role) continue;
        const ByteRange range = span.range.clamped(scope);
        if (range.isEmpty()) continue;
        if (static_cast<int64_t>(candidates.size()) >= limits.maximumCandidates) {
            {
        end(sweep.limited(static_cast<int64_t>(candidates.size()) + 1, limits.maximumCandidates));
        return;
    }
        }
        candidates.push_back({range, *role, priority});
    }
    // Code tokens share the candidate limit with the spans, so the sum is checked before the two
    // lists are joined.
    const auto total = static_cast<int64_t>(candidates.size() + codeTokens.size());
    if (total > limits.maximumCandidates) {
        end(sweep.limited(total, limits.maximumCandidates));
        return;
    }
    if (cancelled()) {
        end({Status::cancelled, std::nullopt});
        return;
    }

    std::vector<Candidate> events = std::move(candidates);
    for (const auto& token : codeTokens) events.push_back({token.range, Role::lexical(token.kind), codeTokenPriority});
    auto isCode = [](const Candidate& event) { return event.role.kind() == Role::Case::lexical; };
    std::stable_sort(events.begin(), events.end(), [&](const Candidate& left, const Candidate& right) {
        if (left.range.lowerBound != right.range.lowerBound) return left.range.lowerBound < right.range.lowerBound;
        // At equal starts the longer candidate goes first, as the sweep needs the outer one open
        // before the inner. Adding 0 to 5 before 0 to 10 would look like a crossing and end the
        // plan as invalid.
        if (left.range.count() != right.range.count()) return left.range.count() > right.range.count();
        if (isCode(left) != isCode(right)) {
            const Candidate& span = isCode(left) ? right : left;
            const bool spanFirst = span.priority < codeTokenPriority;
            return isCode(left) ? !spanFirst : spanFirst;
        }
        return false;
    });

    for (std::size_t step = 0; step < events.size(); ++step) {
        if (step % static_cast<std::size_t>(limits.cancellationStride) == 0 && cancelled()) {
            {
        end({Status::cancelled, std::nullopt});
        return;
    }
        }
        if (auto ending = sweep.add(events[step])) {
        end(*ending);
        return;
    }
    }
    // Closes the candidates still open after the last start; without this their remaining
    // stretches would have no runs.
    if (auto ending = sweep.finish()) {
        end(*ending);
        return;
    }
    if (cancelled()) {
        end({Status::cancelled, std::nullopt});
        return;
    }
    runs_ = sweep.takeRuns();
    status_ = Status::complete;
}

std::span<const SyntaxHighlightSourceColorPlan::Run> SyntaxHighlightSourceColorPlan::runs(ByteRange overlapping) const {
    auto first = std::partition_point(runs_.begin(), runs_.end(),
                                      [&](const Run& run) { return run.range.upperBound <= overlapping.lowerBound; });
    auto last = first;
    while (last != runs_.end() && last->range.lowerBound < overlapping.upperBound) ++last;
    // A view into the stored runs, valid only while the plan keeps them. Runs at the edges are
    // returned whole, not clipped to the requested range.
    return {first, last};
}

} // namespace velto
