/*
 * Checks how byte ranges and offsets move when an edit changes the text around them, and how a
 * registry hands such shifts to caches. Ranges and offsets run as tables of cases against three
 * fixed shifts. The registry test uses a cache that writes its name and the shift's generation
 * into a shared log, so one vector shows who was told and in what order; that log has to outlive
 * the caches that refer to it.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markdown/storage/OffsetShift.hpp"
#include "markdown/storage/ShiftRegistry.hpp"

namespace velto {
namespace {

TEST(OffsetShift, MovesKeepsOrInvalidatesRangesAndOffsets) {
    // The delta is the new length minus the replaced length: the replacement puts 4 bytes in place
    // of 10, hence -6, which takes the range 25..30 to 19..24.
    const EditShift insertion(ByteRange{10, 10}, 3, 1);
    const EditShift deletion(ByteRange{10, 20}, -10, 1);
    const EditShift replacement(ByteRange{10, 20}, -6, 1);
    struct RangeCase {
        const char* label;
        EditShift shift;
        ByteRange range;
        std::optional<ByteRange> expected;
    };
    // An insertion at 10 leaves a range ending there alone and moves one starting there, so the
    // new bytes join neither. The empty range 10..10 meets both conditions, and staying wins.
    const RangeCase ranges[] = {
        {"insertion at the range's end", insertion, {5, 10}, ByteRange{5, 10}},
        {"insertion at the range's start", insertion, {10, 12}, ByteRange{13, 15}},
        {"insertion strictly inside", insertion, {5, 12}, std::nullopt},
        {"insertion at an empty range", insertion, {10, 10}, ByteRange{10, 10}},
        {"deletion after the range", deletion, {0, 10}, ByteRange{0, 10}},
        {"deletion before the range", deletion, {20, 25}, ByteRange{10, 15}},
        {"deletion overlapping the start", deletion, {15, 25}, std::nullopt},
        {"deletion covering the range", deletion, {19, 20}, std::nullopt},
        {"replacement before the range", replacement, {25, 30}, ByteRange{19, 24}},
    };
    for (const RangeCase& row : ranges) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(OffsetShift::shifted(row.range, row.shift), row.expected);
    }
    struct OffsetCase {
        const char* label;
        EditShift shift;
        uint64_t offset;
        std::optional<uint64_t> expected;
    };
    // An offset at the edit's start stays and one at its end moves with the text. For the
    // insertion both are 10, and staying wins again.
    const OffsetCase offsets[] = {
        {"insertion at the offset", insertion, 10, 10},
        {"insertion before the offset", insertion, 11, 14},
        {"deletion ending at the offset", deletion, 20, 10},
        {"deletion around the offset", deletion, 15, std::nullopt},
        {"deletion starting at the offset", deletion, 10, 10},
    };
    for (const OffsetCase& row : offsets) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(OffsetShift::shifted(row.offset, row.shift), row.expected);
    }
}

TEST(EditShift, TakesRangeDeltaAndGenerationFromTheEdit) {
    ByteEdit edit{{4, 7}, {'a', 'b', 'c', 'd', 'e'}};
    // Five bytes in place of the three at 4..7 give +2. Below, an empty run in place of seven
    // bytes gives -7, whatever its store offset.
    EXPECT_EQ(EditShift(edit, 9), (EditShift{{4, 7}, 2, 9}));
    ParkedEdit parked{{4, 11}, {100, 0}};
    EXPECT_EQ(EditShift(parked, 3), (EditShift{{4, 11}, -7, 3}));
}

class RecordingCache : public RangeKeyedCache {
public:
    RecordingCache(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void apply(const EditShift& shift) override {
        log_.push_back(name_ + ":" + std::to_string(shift.generation));
        if (onApply) onApply();
    }
    std::function<void()> onApply;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(ShiftRegistry, DeliversInRegistrationOrderToLiveCaches) {
    std::vector<std::string> log;
    ShiftRegistry registry;
    auto a = std::make_shared<RecordingCache>("A", log);
    auto b = std::make_shared<RecordingCache>("B", log);
    auto c = std::make_shared<RecordingCache>("C", log);
    registry.registerCache(a);
    registry.registerCache(b);
    registry.registerCache(c);
    // A repeated registration is an entry of its own, so A hears of a shift twice, at both of its
    // places in the order.
    registry.registerCache(a);
    registry.publish(EditShift({0, 0}, 1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"A:1", "B:1", "C:1", "A:1"}));

    log.clear();
    // This was the last owner of B, so the registry must not be keeping its caches alive.
    b.reset();
    registry.publish(EditShift({0, 0}, 1, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"A:2", "C:2", "A:2"}));
    // B's entry is gone after the publish: two entries remain for A and one for C.
    EXPECT_EQ(registry.entryCount(), 3u);

    // A cache destroyed while a shift is delivered is skipped.
    log.clear();
    a->onApply = [&] { c.reset(); };
    registry.publish(EditShift({0, 0}, 1, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"A:3", "A:3"}));

    a.reset();
    registry.publish(EditShift({0, 0}, 1, 4));
    EXPECT_EQ(registry.entryCount(), 0u);
    // The log was not cleared, so these are the two entries of generation 3; the last publish
    // added nothing.
    EXPECT_TRUE(log.size() == 2);
}

} // namespace
} // namespace velto
