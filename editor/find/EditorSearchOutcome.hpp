#pragma once

#include <cstdint>
#include <utility>

#include "editor/find/EditorSearchProgress.hpp"
#include "editor/find/EditorSearchResult.hpp"

namespace velto {

// How a search ended: a published result, or a cancellation carrying the
// number of cancellation checkpoints passed.
class EditorSearchOutcome {
public:
    enum class Kind : uint8_t { published = 0, cancelled = 1 };

    static EditorSearchOutcome published(EditorSearchResult result) {
        EditorSearchOutcome outcome;
        outcome.kind_ = Kind::published;
        outcome.result_ = std::move(result);
        return outcome;
    }
    static EditorSearchOutcome cancelled(int64_t checkpoints) {
        EditorSearchOutcome outcome;
        outcome.kind_ = Kind::cancelled;
        outcome.checkpoints_ = checkpoints;
        return outcome;
    }

    Kind kind() const { return kind_; }
    bool isPublished() const { return kind_ == Kind::published; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }
    // The published result; empty for a cancellation.
    const EditorSearchResult& result() const { return result_; }
    // The checkpoints of a cancellation; 0 for a published result.
    int64_t checkpoints() const { return checkpoints_; }

    friend bool operator==(const EditorSearchOutcome& left, const EditorSearchOutcome& right) {
        if (left.kind_ != right.kind_) {
            return false;
        }
        return left.kind_ == Kind::published ? left.result_ == right.result_
                                              : left.checkpoints_ == right.checkpoints_;
    }

private:
    EditorSearchOutcome() = default;

    Kind kind_ = Kind::published;
    EditorSearchResult result_;
    int64_t checkpoints_ = 0;
};

// The answer of one slice: progress (call again) or the completed outcome.
class EditorSearchAdvanceOutcome {
public:
    enum class Kind : uint8_t { progress = 0, completed = 1 };

    static EditorSearchAdvanceOutcome progress(EditorSearchProgress progress) {
        return EditorSearchAdvanceOutcome(Kind::progress, progress, EditorSearchOutcome::cancelled(0));
    }
    static EditorSearchAdvanceOutcome completed(EditorSearchOutcome outcome) {
        return EditorSearchAdvanceOutcome(Kind::completed, {}, std::move(outcome));
    }

    Kind kind() const { return kind_; }
    bool isCompleted() const { return kind_ == Kind::completed; }
    // The progress of a running search; zero for a completed one.
    const EditorSearchProgress& progressValue() const { return progress_; }
    // The outcome of a completed search; meaningless while in progress.
    const EditorSearchOutcome& outcome() const { return outcome_; }

    friend bool operator==(const EditorSearchAdvanceOutcome& left, const EditorSearchAdvanceOutcome& right) {
        if (left.kind_ != right.kind_) {
            return false;
        }
        return left.kind_ == Kind::progress ? left.progress_ == right.progress_ : left.outcome_ == right.outcome_;
    }

private:
    EditorSearchAdvanceOutcome(Kind kind, EditorSearchProgress progress, EditorSearchOutcome outcome)
        : kind_(kind), progress_(progress), outcome_(std::move(outcome)) {}

    Kind kind_;
    EditorSearchProgress progress_;
    EditorSearchOutcome outcome_;
};

} // namespace velto
