/*
 * Checks the byte layout of recovery journals by encoding headers and frames, then decoding them
 * whole, cut short or altered. Plans or committed mutations are shaped, encoded and appended after
 * a 96-byte header, and a small replay loop reads them back with the sequence numbers it expects.
 * The central distinction is between a torn tail, where the file ends before the last frame does,
 * and a corrupt frame, whose bytes are all there but wrong. A golden file pins the format, and a
 * seeded random round trip covers mixed edits.
 */
#include "desktop/recovery/VeltoRecoveryJournalFormat.hpp"

#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/tests/recovery/RecoveryTestSupport.hpp"

namespace velto {
namespace {

using testing::bytes;
using testing::edit;
using testing::plan;
using Format = VeltoRecoveryJournalFormat;

// The golden file holds this identity, so changing a value here breaks the byte comparison. The
// last field is the largest nanosecond count below a full second.
const VeltoRecoveryBaseIdentity goldenIdentity{0x801, 123456, 42, 1'700'000'000, 5, 1'700'000'001, 999'999'999};

std::vector<uint8_t> header(uint64_t pathHash = recoveryPathHash("/notes/golden.md"),
                            VeltoRecoveryBaseIdentity identity = goldenIdentity) {
    const auto bytes = encodeRecoveryHeader({pathHash, identity});
    return {bytes.begin(), bytes.end()};
}

// Shapes and encodes a plan in one go. Shaping accepts badly ordered or inverted edits, which lets
// the tests below build damaged frames whose checksums are still right.
std::vector<uint8_t> frameBytes(const EditPlan& source, uint64_t sequence, bool matchesBase = false) {
    auto shape = shapeRecoveryFrame(source.edits, source.coalescing, source.selectionAfter, matchesBase, sequence);
    EXPECT_TRUE(shape.has_value());
    return encodeRecoveryFrame(*shape);
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Decodes every frame after the header; the frames, then the end (torn, error or clean).
struct Replay {
    std::vector<VeltoRecoveryDecodedFrame> frames;
    bool torn = false;
    std::optional<VeltoEditRecoveryError> error;
};

// Starts behind the header without checking it, and expects sequence numbers from 1 upwards, as
// the count of frames read so far plus one. It stops at the first torn or damaged frame but keeps
// the frames before it, so a test can check both what survived and why reading ended.
Replay replay(const std::vector<uint8_t>& journal) {
    Replay result;
    uint64_t offset = Format::headerBytes;
    while (offset < journal.size()) {
        auto decoded = decodeRecoveryFrame(journal, offset, result.frames.size() + 1);
        if (!decoded) {
            result.error = decoded.error();
            break;
        }
        if (decoded->isTornTail()) {
            result.torn = true;
            break;
        }
        // The size has to be taken before the frame is moved from on the next line.
        offset += decoded->frame->byteCount;
        result.frames.push_back(std::move(*decoded->frame));
    }
    return result;
}

TEST(RecoveryJournalFormat, EncodesTheGoldenJournalByteForByte) {
    std::ifstream file(VELTO_TEST_FIXTURES "/recovery/golden-journal.vltj", std::ios::binary);
    const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(file), {}};
    // 96 bytes of header and two frames of 132: each has 80 fixed bytes, two edit records of 24
    // and 4 replacement bytes, so 96 + 132 + 132 = 360.
    ASSERT_EQ(golden.size(), 360u);

    std::vector<uint8_t> journal = header();
    append(journal, frameBytes(plan({edit(10, 12, "xyz"), edit(3, 3, "!")}, 4), 1));
    // An undo step: its parked runs are read back and stored as a structural plan.
    const auto undo = EditorCommittedMutation::applyParked(
        {ParkedEdit{ByteRange(5, 9), ParkedRun{100, 4}}, ParkedEdit{ByteRange(0, 0), ParkedRun::empty()}},
        EditorSelection(7, 2));
    // Stands in for the store that holds parked bytes: the run of 4 bytes at offset 100 reads as
    // "back", and an empty run as no bytes.
    const auto readParked = [](ParkedRun run) -> std::expected<std::vector<uint8_t>, VeltoPieceTableError> {
        return run.byteLength == 0 ? std::vector<uint8_t>{} : bytes("back");
    };
    auto shape = shapeRecoveryFrame(undo, true, 2, readParked);
    ASSERT_TRUE(shape.has_value()) << shape.error();
    append(journal, encodeRecoveryFrame(*shape));
    EXPECT_EQ(journal, golden);

    const Replay read = replay(golden);
    ASSERT_EQ(read.frames.size(), 2u);
    EXPECT_FALSE(read.torn);
    // Parked runs do not survive encoding. The undo step comes back as a plain plan with the bytes
    // in place, in the same edit order.
    EXPECT_EQ(read.frames[1].mutation,
              EditorCommittedMutation::apply({{edit(5, 9, "back"), edit(0, 0, "")},
                                              EditorSelection(7, 2),
                                              UndoCoalescingClass::structural,
                                              EditorEditPresentationIntent::none}));
    EXPECT_TRUE(read.frames[1].finalStateMatchesBase);
    EXPECT_FALSE(read.frames[0].finalStateMatchesBase);
}

TEST(RecoveryJournalFormat, ParkedReadFailureGivesThePrintedForm) {
    const auto undo = EditorCommittedMutation::applyParked({ParkedEdit{ByteRange(0, 0), ParkedRun{0, 3}}}, {});
    // The run has length 3, so shaping has to call the reader, and the reader's failure must come
    // out as its printed text instead of a frame.
    auto shape = shapeRecoveryFrame(undo, false, 1, [](ParkedRun) -> std::expected<std::vector<uint8_t>, VeltoPieceTableError> {
        return std::unexpected(VeltoPieceTableError::io(5));
    });
    ASSERT_FALSE(shape.has_value());
    EXPECT_EQ(shape.error(), "io(5)");
}

TEST(RecoveryJournalFormat, HeaderAndNames) {
    EXPECT_EQ(decodeRecoveryHeader(header()), (VeltoRecoveryHeader{recoveryPathHash("/notes/golden.md"), goldenIdentity}));
    const std::vector<uint8_t> whole = header();
    // One byte short of the 96 that a header needs.
    EXPECT_FALSE(decodeRecoveryHeader(std::span(whole).first(95)).has_value());

    struct Case {
        const char* name;
        std::size_t byte;
    };
    // One bit is flipped in each named field. The offsets include field edges: 79 is the last byte
    // before the identity hash at 80, and 95 is the last byte of the header.
    for (const Case& flip : {Case{"magic", 3}, Case{"version", 8}, Case{"header length", 12}, Case{"path hash", 16},
                             Case{"identity bit", 33}, Case{"status nanoseconds", 79}, Case{"identity hash", 80},
                             Case{"checksum", 95}}) {
        std::vector<uint8_t> bytes = header();
        bytes[flip.byte] ^= 1;
        EXPECT_FALSE(decodeRecoveryHeader(bytes).has_value()) << flip.name;
    }

    const std::string name = recoveryJournalName(0xabc, goldenIdentity);
    EXPECT_TRUE(name.starts_with("recovery-0000000000000abc-"));
    EXPECT_TRUE(name.ends_with(".vltj"));
    // The prefix, 16 hex digits of path hash, a dash, 16 more characters and the suffix: 9 + 16 +
    // 1 + 16 + 5 = 47.
    EXPECT_EQ(name.size(), std::string("recovery-").size() + 16 + 1 + 16 + 5);
    EXPECT_NE(name, recoveryJournalName(0xabc, {goldenIdentity.device + 1}));
}

TEST(RecoveryJournalFormat, StandardizedPathsHashAlike) {
    struct Case {
        const char* path;
        const char* standardized;
    };
    // The rows cover doubled slashes, dot components, a trailing slash and parents that would
    // climb above the root, which stay at the root. Relative paths are resolved against "/work",
    // so "../up.md" gives "/up.md". A component such as "..b" merely begins with dots and is kept.
    for (const Case& row : {Case{"/a//b/../c.md", "/a/c.md"}, Case{"/a/./c.md/", "/a/c.md"}, Case{"/../../x", "/x"},
                            Case{"/", "/"}, Case{"//", "/"}, Case{"/a/b/..", "/a"}, Case{"rel/./x.md", "/work/rel/x.md"},
                            Case{"../up.md", "/up.md"}, Case{"/a/..b/c", "/a/..b/c"}}) {
        EXPECT_EQ(standardizePath(row.path, "/work"), row.standardized) << row.path;
    }
    EXPECT_EQ(recoveryPathHash(standardizePath("/a//b/../c.md")), recoveryPathHash(standardizePath("/a/c.md")));
    EXPECT_TRUE(standardizePath("relative.md").starts_with('/'));
}

TEST(RecoveryJournalFormat, DecodesTheEdgeCases) {
    const std::vector<uint8_t> first = frameBytes(plan({edit(4, 9, "")}, 4, UndoCoalescingClass::deletion), 1);
    EXPECT_EQ(first.size(), 104u);  // one pure deletion

    // Exactly a header: nothing to decode.
    EXPECT_TRUE(replay(header()).frames.empty());

    // Records that meet exactly are legal; ascending or overlapping ones are damaged.
    struct Case {
        const char* name;
        std::vector<ByteEdit> edits;
        bool legal;
    };
    // Edits are stored from the highest offset down, and each must end at or before the start of
    // the one before it. In "touching", 2 to 5 ends where 5 to 8 starts and passes; in
    // "overlapping", 2 to 6 reaches past 5 and is refused.
    for (const Case& row : {Case{"touching", {edit(5, 8, "a"), edit(2, 5, "b")}, true},
                            Case{"shared insertion offset", {edit(5, 5, "a"), edit(5, 5, "b")}, true},
                            Case{"ascending", {edit(2, 3, "a"), edit(5, 6, "b")}, false},
                            Case{"overlapping", {edit(5, 8, "a"), edit(2, 6, "b")}, false},
                            Case{"inverted range", {edit(6, 5, "a")}, false}}) {
        std::vector<uint8_t> journal = header();
        append(journal, frameBytes(plan(row.edits, 0), 1));
        const Replay read = replay(journal);
        EXPECT_EQ(read.frames.size(), row.legal ? 1u : 0u) << row.name;
        if (!row.legal) {
            EXPECT_EQ(read.error, VeltoEditRecoveryError::corruptFrame(1)) << row.name;
        }
    }

    // Sequence one more or one less than expected.
    for (uint64_t sequence : {1u, 3u}) {
        std::vector<uint8_t> journal = header();
        append(journal, first);
        // After one good frame the replay expects sequence 2. A repeated 1 and a skipped 3 are
        // therefore both damage in frame 2, while frame 1 is kept.
        append(journal, frameBytes(plan({edit(0, 0, "x")}, 1), sequence));
        const Replay read = replay(journal);
        EXPECT_EQ(read.frames.size(), 1u) << sequence;
        EXPECT_EQ(read.error, VeltoEditRecoveryError::corruptFrame(2)) << sequence;
    }
}

TEST(RecoveryJournalFormat, LengthEightyAndChangedLengths) {
    std::vector<uint8_t> journal = header();
    append(journal, frameBytes(plan({edit(0, 1, "ab")}, 2), 1));
    append(journal, std::vector<uint8_t>(40, 0));  // room after the frame, so longer lengths still fit the file
    const auto withLength = [&](uint64_t length) {
        std::vector<uint8_t> bytes = journal;
        // The length sits 8 bytes into the frame, behind the 96-byte header, least significant
        // byte first.
        for (int index = 0; index < 8; ++index) bytes[96 + 8 + index] = static_cast<uint8_t>(length >> (8 * index));
        return replay(bytes);
    };
    // The true length is 80 + 24 + 2 = 106. These wrong values all fit into the 146 bytes that
    // follow the header, so they count as damage and not as a frame cut short.
    for (uint64_t length : {uint64_t{80}, uint64_t{79}, uint64_t{105}, uint64_t{107}, uint64_t{120}, uint64_t{0}}) {
        const Replay read = withLength(length);
        EXPECT_EQ(read.error, VeltoEditRecoveryError::corruptFrame(1)) << length;
    }
    // A length above the limit could not belong to a real frame, so it is corrupt although it also
    // runs past the end of the file.
    EXPECT_EQ(withLength(Format::maximumTransactionBytes + 1).error, VeltoEditRecoveryError::corruptFrame(1));
    // With 146 bytes left, 147 is the smallest length that no longer fits. From there up to the
    // limit, a wrong length looks the same as an unfinished write and is reported as torn.
    for (uint64_t length : {uint64_t{147}, uint64_t{5000}, Format::maximumTransactionBytes}) {
        const Replay read = withLength(length);
        EXPECT_TRUE(read.torn) << length;
        EXPECT_FALSE(read.error.has_value()) << length;
    }
}

TEST(RecoveryJournalFormat, EveryCutOfTheLastFrameIsATornTail) {
    std::vector<uint8_t> journal = header();
    append(journal, frameBytes(plan({edit(0, 0, "first")}, 5), 1));
    const std::size_t lastStart = journal.size();
    append(journal, frameBytes(plan({edit(9, 12, "second"), edit(1, 2, "")}, 7), 2));
    // Starts one byte into the last frame, because a cut exactly at lastStart leaves a clean
    // journal with one frame. Even a single stray byte must count as torn.
    for (std::size_t cut = lastStart + 1; cut < journal.size(); ++cut) {
        const Replay read = replay({journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(cut)});
        ASSERT_EQ(read.frames.size(), 1u) << cut;
        EXPECT_TRUE(read.torn) << cut;
        EXPECT_FALSE(read.error.has_value()) << cut;
    }
    EXPECT_EQ(replay(journal).frames.size(), 2u);
}

TEST(RecoveryJournalFormat, EveryFlippedGuardedByteIsDamaged) {
    std::vector<uint8_t> journal = header();
    append(journal, frameBytes(plan({edit(0, 0, "keep")}, 4), 1));
    const std::size_t start = journal.size();
    append(journal, frameBytes(plan({edit(6, 9, "abc"), edit(2, 3, "")}, 5, UndoCoalescingClass::structural), 2));
    const std::size_t length = journal.size() - start;
    for (std::size_t offset = 0; offset < length; ++offset) {
        // A changed length can point past the end of the file and would then read as torn, not
        // corrupt.
        if (offset >= 8 && offset < 16) continue;  // the length: see LengthEightyAndChangedLengths
        // The lowest and the highest bit of the byte are flipped in turn.
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}}) {
            std::vector<uint8_t> bytes = journal;
            bytes[start + offset] ^= mask;
            const Replay read = replay(bytes);
            EXPECT_EQ(read.frames.size(), 1u) << offset;
            EXPECT_EQ(read.error, VeltoEditRecoveryError::corruptFrame(2)) << "byte " << offset << " mask " << int(mask);
        }
    }
}

TEST(RecoveryJournalFormat, ReadErrorsAreReportedAsTheyCame) {
    std::vector<uint8_t> journal = header();
    append(journal, frameBytes(plan({edit(0, 0, "abc")}, 3), 1));
    int calls = 0;
    const RecoveryByteReader failing = [&](uint64_t at, std::span<uint8_t> buffer) {
        // The first read succeeds and the second fails, so the error arrives in the middle of a
        // frame. It must come out as an io error, not as a torn or corrupt frame, since the bytes
        // on disk may be intact.
        if (++calls == 2) return EIO;
        std::copy_n(journal.begin() + static_cast<std::ptrdiff_t>(at), buffer.size(), buffer.begin());
        return 0;
    };
    auto decoded = decodeRecoveryFrame(failing, 96, journal.size(), 1);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), VeltoEditRecoveryError::io(EIO));
}

TEST(RecoveryJournalFormat, FrameLimits) {
    // 80 + 24 + n == 64 MiB exactly is accepted; one byte more is not.
    const uint64_t largest = Format::maximumTransactionBytes - 104;
    std::vector<ByteEdit> edits{ByteEdit{ByteRange(0, 0), std::vector<uint8_t>(largest, 'a')}};
    auto shape = shapeRecoveryFrame(edits, UndoCoalescingClass::structural, {}, false, 1);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->totalBytes, Format::maximumTransactionBytes);
    edits[0].replacement.push_back('a');
    auto over = shapeRecoveryFrame(edits, UndoCoalescingClass::structural, {}, false, 1);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().description(), "one recovery transaction exceeds 64 MiB");
}

TEST(RecoveryJournalFormat, SeededRoundTrip) {
    const uint64_t seed = testing::seedFrom("VELTO_JOURNAL_SEED", 20261217);
    // Printed so that a failing run can be traced to its seed.
    std::printf("VELTO_JOURNAL_SEED=%llu\n", static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);
    const auto below = [&](uint64_t bound) { return bound == 0 ? 0 : random() % bound; };
    for (int round = 0; round < 300; ++round) {
        std::vector<ByteEdit> edits;
        std::vector<uint8_t> store;
        std::vector<ParkedEdit> parked;
        uint64_t upper = 1'000'000;
        const std::size_t count = 1 + below(6);
        uint64_t sum = 0;
        for (std::size_t index = 0; index < count; ++index) {
            // Works downwards from a million, so the edits come out in the descending order that
            // decoding demands. The top may equal the previous bottom, which gives touching edits,
            // and low may equal high, which gives pure insertions. Six edits use at most 6 * (49 +
            // 19) = 408 bytes, so the offsets stay far above zero.
            const uint64_t high = upper - below(50);
            const uint64_t low = high - below(std::min<uint64_t>(high, 20));
            std::vector<uint8_t> bytes(below(40));
            for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
            sum += 24 + bytes.size();
            // The run's offset is the store's size before its bytes are added, and the bytes are
            // copied to the store before they are moved into the edit.
            parked.push_back(ParkedEdit{ByteRange(low, high), ParkedRun{store.size(), bytes.size()}});
            store.insert(store.end(), bytes.begin(), bytes.end());
            edits.push_back(ByteEdit{ByteRange(low, high), std::move(bytes)});
            upper = low;
        }
        const EditorSelection selection(below(1000), below(1000));
        const bool matches = below(2) == 1;
        const bool useParked = below(2) == 1;
        const auto coalescing = static_cast<UndoCoalescingClass>(below(4));
        const auto mutation = useParked ? EditorCommittedMutation::applyParked(parked, selection)
                                        : EditorCommittedMutation::apply({edits, selection, coalescing,
                                                                          EditorEditPresentationIntent::authoredLineBreaks});
        auto shape = shapeRecoveryFrame(mutation, matches, 7, [&](ParkedRun run) -> std::expected<std::vector<uint8_t>, VeltoPieceTableError> {
            return std::vector<uint8_t>(store.begin() + run.storeOffset, store.begin() + run.storeOffset + run.byteLength);
        });
        ASSERT_TRUE(shape.has_value());
        const std::vector<uint8_t> bytes = encodeRecoveryFrame(*shape);
        ASSERT_EQ(bytes.size(), 80 + sum) << "round " << round;
        auto decoded = decodeRecoveryFrame(bytes, 0, 7);
        ASSERT_TRUE(decoded.has_value() && !decoded->isTornTail()) << "round " << round;
        // A parked mutation is stored as structural whatever class was drawn. The presentation
        // intent is not kept in the frame, so authoredLineBreaks comes back as none.
        const EditPlan expected{edits, selection, useParked ? UndoCoalescingClass::structural : coalescing,
                                EditorEditPresentationIntent::none};
        EXPECT_EQ(decoded->frame->mutation, EditorCommittedMutation::apply(expected)) << "round " << round;
        EXPECT_EQ(decoded->frame->finalStateMatchesBase, matches);
        EXPECT_EQ(decoded->frame->byteCount, bytes.size());
    }
}

} // namespace
} // namespace velto
