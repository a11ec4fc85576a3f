/*
 * Walks the delimiter runs of a block from left to right, letting each run first close earlier
 * openers and then, with what is left of it, wait as an opener itself. Waiting openers sit on
 * stacks by class, and `filled_` tells which stacks are in use. `nextLive_` lets a later call jump
 * over runs that earlier calls finished. It carries over between calls, so runs may only be
 * appended until `reset` is called, while the stacks are emptied at the start of each `pair`.
 */
#include "markdown/parse/DelimiterPairing.hpp"

namespace velto {

namespace {

constexpr uint8_t star = 0x2A;
constexpr uint8_t underscore = 0x5F;
constexpr uint8_t tilde = 0x7E;
constexpr uint8_t equals = 0x3D;

bool isEmphasisCharacter(uint8_t character) { return character == star || character == underscore; }

} // namespace

void DelimiterPairing::reset() { nextLive_.clear(); }

// Stacks 0-5 hold '*' openers and 6-11 '_' openers by (can close, count mod 3);
// 12 holds '~' and 13 '=' openers.
int DelimiterPairing::stackFor(const DelimiterRun& run) {
    switch (run.character) {
    case star:
    case underscore: {
        const int base = run.character == star ? 0 : 6;
        // The class uses the original length, not what is left, so a run keeps its stack after
        // partial use. A '_' run of 4 that can also close goes to 6 + 3 + 1 = 10.
        return base + (run.canClose ? 3 : 0) + static_cast<int>(run.originalCount % 3);
    }
    case tilde:
        return 12;
    case equals:
        return 13;
    default:
        return -1;
    }
}

// Finds the first live run at or after `index`, or the end sentinel. With runs 3 and 4 retired and
// 5 live, a search from 3 follows 3, 4, 5 and then points both entries straight at 5, which keeps
// repeated searches short.
std::size_t DelimiterPairing::firstLive(std::size_t index) {
    std::size_t root = index;
    while (nextLive_[root] != root) {
        root = nextLive_[root];
    }
    while (nextLive_[index] != root) { // path compression
        const std::size_t next = nextLive_[index];
        nextLive_[index] = static_cast<uint32_t>(root);
        index = next;
    }
    return root;
}

void DelimiterPairing::pair(std::vector<DelimiterRun>& runs, std::size_t bottom, std::vector<DelimiterPair>& pairs) {
    // Runs recorded since the last call are live; the entry at runs.size() is
    // the end sentinel and stays live until runs are appended over it.
    for (std::size_t index = nextLive_.size(); index <= runs.size(); ++index) {
        nextLive_.push_back(static_cast<uint32_t>(index));
    }
    // Openers left by the previous call belong to runs already marked processed, so they must go
    // before anything else, even ahead of the early return. `bits &= bits - 1` drops the lowest
    // set bit, so only stacks in use are visited.
    for (uint32_t bits = filled_; bits != 0; bits &= bits - 1) {
        stacks_[static_cast<std::size_t>(__builtin_ctz(bits))].clear();
    }
    filled_ = 0;
    if (bottom >= runs.size()) {
        return;
    }

    auto remaining = [](const DelimiterRun& run) { return run.remainingEnd - run.remainingStart; };

    std::size_t closerIndex = firstLive(bottom);
    while (closerIndex < runs.size()) {
        DelimiterRun& closer = runs[closerIndex];
        bool retry = false;
        if (closer.canClose && remaining(closer) > 0 && closerIndex > bottom) {
            // The nearest candidate opener among the stacks this closer may use.
            int chosenStack = -1;
            std::size_t chosenIndex = 0;
            auto consider = [&](int stack) {
                // Indices are pushed in rising order, so each stack's top is its nearest opener
                // and the largest top among the allowed stacks is the nearest of all.
                if ((filled_ >> stack & 1) != 0 && (chosenStack < 0 || stacks_[stack].back() > chosenIndex)) {
                    chosenStack = stack;
                    chosenIndex = stacks_[stack].back();
                }
            };
            if (isEmphasisCharacter(closer.character)) {
                const int base = closer.character == star ? 0 : 6;
                const int64_t closerMod = closer.originalCount % 3;
                for (int openerCanClose = 0; openerCanClose < 2; ++openerCanClose) {
                    for (int openerMod = 0; openerMod < 3; ++openerMod) {
                        const bool eitherBoth = closer.canOpen || openerCanClose == 1;
                        const bool sumMultiple = (openerMod + closerMod) % 3 == 0;
                        const bool bothMultiples = openerMod == 0 && closerMod == 0;
                        // Lengths 1 and 2 sum to 3, so they do not pair if either run can both
                        // open and close. Lengths 3 and 6 may pair, because both are multiples of
                        // three.
                        if (eitherBoth && sumMultiple && !bothMultiples) {
                            continue; // the rule of three passes over this class
                        }
                        consider(base + openerCanClose * 3 + openerMod);
                    }
                }
            } else {
                consider(stackFor(closer));
            }

            if (chosenStack >= 0) {
                DelimiterRun& opener = runs[chosenIndex];
                const uint64_t openerLeft = remaining(opener);
                const uint64_t closerLeft = remaining(closer);
                uint64_t use = 0;
                if (isEmphasisCharacter(closer.character)) {
                    // With an opener at bytes 0..<3 and a closer at 4..<7, the first pass uses 2
                    // and spans 1..<6, and the retry uses 1 and spans 0..<7. Inner pairs are
                    // therefore appended before outer ones.
                    use = openerLeft >= 2 && closerLeft >= 2 ? 2 : 1;
                } else if (openerLeft == closerLeft) {
                    use = openerLeft;
                }
                if (use > 0) {
                    pairs.push_back(DelimiterPair{closer.character, opener.remainingEnd - use, closer.remainingStart, use});
                    opener.remainingEnd -= use;
                    closer.remainingStart += use;
                    // Runs strictly between opener and closer can no longer open.
                    for (uint32_t bits = filled_; bits != 0; bits &= bits - 1) {
                        const auto index = static_cast<std::size_t>(__builtin_ctz(bits));
                        auto& stack = stacks_[index];
                        // The test is strict, so the chosen opener stays on top of its own stack
                        // and the `pop_back` below removes exactly that run.
                        while (!stack.empty() && stack.back() > chosenIndex) {
                            stack.pop_back();
                        }
                        if (stack.empty()) {
                            filled_ &= ~(uint32_t{1} << index);
                        }
                    }
                    if (remaining(opener) == 0) {
                        stacks_[chosenStack].pop_back();
                        if (stacks_[chosenStack].empty()) {
                            filled_ &= ~(uint32_t{1} << chosenStack);
                        }
                    }
                    retry = remaining(closer) > 0;
                }
            }
        }
        if (retry) {
            continue;
        }
        // Runs only after closing has been tried, so a run never pairs with itself.
        if (closer.canOpen && remaining(closer) > 0) {
            if (const int stack = stackFor(closer); stack >= 0) {
                stacks_[stack].push_back(static_cast<uint32_t>(closerIndex));
                filled_ |= uint32_t{1} << stack;
            }
        }
        closerIndex = firstLive(closerIndex + 1);
    }

    // Retires matched and unmatched runs alike. `index + 1` is at most `runs.size()`, where the
    // sentinel stops the search.
    for (std::size_t index = firstLive(bottom); index < runs.size(); index = firstLive(index + 1)) {
        runs[index].processed = true;
        retire(index);
    }
}

} // namespace velto
