/*
 * Compares DelimiterPairing with a slow but simple version of the same rule. Each round builds
 * random delimiter runs in two equal lists, passes both through the same sequence of pairing
 * calls, and requires equal pairs and equal final runs. Pairing changes the runs in place, so the
 * lists must get the same calls in the same order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "markdown/parse/DelimiterPairing.hpp"

namespace velto {
namespace {

bool isEmphasis(uint8_t c) { return c == '*' || c == '_'; }
uint64_t remaining(const DelimiterRun& run) { return run.remainingEnd - run.remainingStart; }

// The pairing rule stated plainly: each closer searches downward for the
// nearest usable opener, and the runs between a pair become processed.
void referencePair(std::vector<DelimiterRun>& runs, std::size_t bottom, std::vector<DelimiterPair>& pairs) {
    std::size_t closerIndex = bottom;
    while (closerIndex < runs.size()) {
        DelimiterRun& closer = runs[closerIndex];
        // A closer at the bottom has nothing below it to pair with, so it is passed over like a
        // spent one.
        if (closer.processed || !closer.canClose || remaining(closer) == 0 || closerIndex == bottom) {
            ++closerIndex;
            continue;
        }
        std::optional<std::size_t> found;
        // The test uses the old value and the body the decremented one, so the search runs from
        // closerIndex - 1 down to bottom inclusive.
        for (std::size_t index = closerIndex; index-- > bottom;) {
            const DelimiterRun& opener = runs[index];
            if (opener.processed || !opener.canOpen || opener.character != closer.character || remaining(opener) == 0) {
                continue;
            }
            // When either run can both open and close, lengths that add up to a multiple of three
            // are refused unless both are multiples themselves: 1 with 2 is refused, 3 with 3 is
            // allowed. The original lengths count here, not what remains.
            if (isEmphasis(closer.character) && (closer.canOpen || opener.canClose) &&
                (opener.originalCount + closer.originalCount) % 3 == 0 &&
                !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0)) {
                continue;
            }
            found = index;
            break;
        }
        if (!found) {
            ++closerIndex;
            continue;
        }
        DelimiterRun& opener = runs[*found];
        uint64_t use = 0;
        if (isEmphasis(closer.character)) {
            // For "***a***" the first pass uses two from each side and the second the one left,
            // which gives two nested pairs.
            use = remaining(opener) >= 2 && remaining(closer) >= 2 ? 2 : 1;
        } else if (remaining(opener) == remaining(closer)) {
            use = remaining(opener);
        } else {
            // Other characters need equal remaining lengths. On a mismatch the closer is given up
            // without trying an opener further down.
            ++closerIndex;
            continue;
        }
        // The opener is used from its end and the closer from its start, so pairs grow outward
        // from the text between them.
        pairs.push_back(DelimiterPair{closer.character, opener.remainingEnd - use, closer.remainingStart, use});
        opener.remainingEnd -= use;
        closer.remainingStart += use;
        for (std::size_t index = *found + 1; index < closerIndex; ++index) {
            runs[index].processed = true;
        }
        // A closer with characters left is tried again at the same index against earlier openers.
        if (remaining(closer) == 0) {
            ++closerIndex;
        }
    }
    // Runs from bottom up are finished, so a later call with a lower bottom skips them.
    for (std::size_t index = bottom; index < runs.size(); ++index) {
        runs[index].processed = true;
    }
}

TEST(DelimiterPairing, MatchesThePlainRuleOnRandomRuns) {
    const char* override = std::getenv("VELTO_PAIRING_SEED");
    const uint32_t seed = override ? static_cast<uint32_t>(std::strtoul(override, nullptr, 10)) : 20261216u;
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set VELTO_PAIRING_SEED to replay)");
    const uint8_t characters[] = {'*', '_', '~', '='};

    for (int round = 0; round < 3000; ++round) {
        std::vector<DelimiterRun> fast;
        std::vector<DelimiterRun> plain;
        std::vector<DelimiterPair> fastPairs;
        std::vector<DelimiterPair> plainPairs;
        DelimiterPairing pairing;
        // Reset happens once per round, and the same object then serves all of the round's calls,
        // so anything it keeps between calls is tested too.
        pairing.reset();
        const int count = 1 + static_cast<int>(random() % 24);
        const int alphabet = 1 + static_cast<int>(random() % 4);
        uint64_t offset = 0;
        for (int index = 0; index < count; ++index) {
            DelimiterRun run;
            run.character = characters[random() % alphabet];
            run.originalCount = 1 + static_cast<int64_t>(random() % 4);
            run.range = ByteRange{offset, offset + static_cast<uint64_t>(run.originalCount)};
            run.remainingStart = run.range.lowerBound;
            run.remainingEnd = run.range.upperBound;
            run.canOpen = random() % 2;
            run.canClose = random() % 2;
            // The one-byte gap keeps neighbouring runs apart.
            offset = run.range.upperBound + 1;
            fast.push_back(run);
            plain.push_back(run);
            // Now and then a link closes: pair from a bracket's bottom.
            if (random() % 6 == 0) {
                const std::size_t bottom = random() % fast.size();
                pairing.pair(fast, bottom, fastPairs);
                referencePair(plain, bottom, plainPairs);
            }
        }
        pairing.pair(fast, 0, fastPairs);
        referencePair(plain, 0, plainPairs);
        ASSERT_EQ(fastPairs, plainPairs) << "round " << round;
        ASSERT_EQ(fast, plain) << "round " << round;
    }
}

} // namespace
} // namespace velto
