/*
 * Checks what attaching to a recovery journal does: which stored edits are replayed, what becomes
 * of the file, and when the attach is refused. A typical case writes a journal with journalWith(),
 * alters the file or the identity, then attaches again over fresh text and compares outcome, text
 * and file size. The sizes rest on a 96-byte header and 105 bytes for a frame that inserts one
 * letter. A live journal holds a lock, so it has to be destroyed before its identity can be
 * attached again.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/recovery/RecoveryFolder.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "desktop/tests/recovery/RecoveryTestSupport.hpp"

namespace velto {
namespace {

using testing::edit;
using testing::EditingDocument;
using testing::fileSize;
using testing::plan;
using Format = VeltoRecoveryJournalFormat;

class RecoveryAttach : public testing::JournalFixture {};

// Applied in order, these turn "base" into "abcdbase". Frame n starts at 96 + (n - 1) * 105, and
// the whole journal has 516 bytes.
const std::vector<EditPlan> fourTypings = {
    plan({edit(0, 0, "a")}, 1), plan({edit(1, 1, "b")}, 2), plan({edit(2, 2, "c")}, 3), plan({edit(3, 3, "d")}, 4)};

// An incomplete last frame must be cut from the file as well as skipped: frames appended behind
// its remains could not be reached by a later replay.
TEST_F(RecoveryAttach, ReplaysCompleteFramesCutsATornTailAndContinuesTheSequence) {
    const std::string path = journalWith("base", fourTypings, identity);
    const off_t full = fileSize(path);
    ASSERT_EQ(full, 96 + 4 * 105);
    // 486 of 516 bytes stay. Frame 3 ends at 96 + 315 = 411, so 75 bytes of frame 4 are left, the
    // discarded tail expected below.
    ASSERT_EQ(::truncate(path.c_str(), full - 30), 0);  // the fourth frame half-written

    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value()) << journal.error().description();
    const VeltoRecoveryOpenOutcome& outcome = (*journal)->openOutcome();
    EXPECT_EQ(outcome, (VeltoRecoveryOpenOutcome{
                           3, 75, 0, false,
                           "Velto recovered every complete edit and ignored an interrupted final recovery write."}));
    EXPECT_TRUE(outcome.recoveredEdits());
    EXPECT_EQ(document.text(), "abcbase");
    EXPECT_EQ(fileSize(path), 96 + 3 * 105);

    ASSERT_TRUE(document.editPath().apply(plan({edit(3, 3, "x")}, 4)).has_value());
    ASSERT_TRUE((*journal)->record(EditorCommittedMutation::apply(plan({edit(3, 3, "x")}, 4)), false));
    ASSERT_TRUE((*journal)->flushDurably());
    const std::string bytes = testing::readFile(path);
    // The new frame must sit at offset 411 and carry sequence 4, taking the place and the number
    // of the torn one.
    auto last = decodeRecoveryFrame({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 96 + 3 * 105, 4);
    ASSERT_TRUE(last.has_value() && !last->isTornTail());
}

// Unlike a torn tail, a damaged frame has intact ones behind it. They are dropped too, because
// their offsets count on the text that frame 2 would have produced.
TEST_F(RecoveryAttach, ADamagedSecondFrameStopsReplayWithItsWarning) {
    const std::string path = journalWith("base", fourTypings, identity);
    std::string bytes = testing::readFile(path);
    // Offset 261 lies in frame 2, which spans bytes 201 to 305. The file keeps its length, so the
    // discarded part is three whole frames.
    bytes[96 + 105 + 60] ^= 0x10;  // a record byte of frame 2
    testing::writeFile(path, bytes, 0600);

    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().replayedTransactions, 1);
    EXPECT_EQ((*journal)->openOutcome().warning,
              "Velto recovered 1 complete edit transaction(s), then stopped: recovery transaction 2 is damaged.");
    EXPECT_EQ((*journal)->openOutcome().discardedTailBytes, 3 * 105);
    EXPECT_EQ(document.text(), "abase");
}

// The journal is intact here, but the text under it differs. "bas" becomes "abas" with 4 bytes, so
// inserting at 5 is out of bounds, while in "abase" offset 5 was the end. The refused frame is cut
// from the file like a damaged one.
TEST_F(RecoveryAttach, AFrameTheTextRefusesStopsWithThePrintedError) {
    const std::string path = journalWith("base", {plan({edit(0, 0, "a")}, 1), plan({edit(5, 5, "z")}, 6)}, identity);
    EditingDocument document("bas");  // one byte shorter: the second edit falls outside
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().warning,
              "Velto recovered 1 complete edit transaction(s), then stopped: outOfBounds.");
    EXPECT_EQ(fileSize(path), 96 + 105);
}

// The typed "c" continues right behind the replayed "ab" in the same coalescing class. Merged with
// them, it would remove the replayed state from the undo history, and replaySnapshot() would no
// longer find it.
TEST_F(RecoveryAttach, ReplayBreaksCoalescingSoTheReplayedStateStaysReachable) {
    journalWith("base", {plan({edit(0, 0, "a")}, 1), plan({edit(1, 1, "b")}, 2)}, identity);
    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    const uint64_t replayed = document.editPath().stateIdentity();
    ASSERT_TRUE(document.editPath().apply(plan({edit(2, 2, "c")}, 3)).has_value());
    EXPECT_TRUE(document.editPath().history().replaySnapshot(replayed).has_value());
    EXPECT_NE(document.editPath().stateIdentity(), replayed);
}

// The second edit deletes the "a" again and is recorded as matching the base. Both frames are
// replayed, yet nothing differs from the disk, so recoveredEdits() is false.
TEST_F(RecoveryAttach, AStateMatchingTheDiskIsNotReportedAsRecovered) {
    journalWith("base", {plan({edit(0, 0, "a")}, 1), plan({edit(0, 1, "")}, 0, UndoCoalescingClass::deletion)},
                identity, true);
    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().replayedTransactions, 2);
    EXPECT_TRUE((*journal)->openOutcome().finalStateMatchesBase);
    EXPECT_FALSE((*journal)->openOutcome().recoveredEdits());
}

TEST_F(RecoveryAttach, SweepsHeaderOnlyJournalsAndCountsOnesWithTransactions) {
    VeltoRecoveryBaseIdentity older = identity;
    older.modificationSeconds -= 100;
    VeltoRecoveryBaseIdentity oldest = identity;
    oldest.inode += 1;
    // The journal with edits has to come first: attaching for it would sweep a header-only journal
    // of the same path that already existed.
    const std::string withEdits = journalWith("base", {plan({edit(0, 0, "a")}, 1)}, oldest);
    const std::string headerOnly = journalWith("base", {}, older);
    // Another document's journal is not this path's business.
    const std::string savedPath = documentPath;
    // attach() passes this member on, so changing it keys the next journal to another path.
    documentPath = folder / "other.md";
    const std::string otherDocument = journalWith("base", {}, older);
    documentPath = savedPath;
    ASSERT_EQ(fileSize(headerOnly), 96);

    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().conflictingJournalCount, 1);
    EXPECT_EQ(fileSize(headerOnly), -1);
    EXPECT_EQ(fileSize(withEdits), 96 + 105);
    EXPECT_EQ(fileSize(otherDocument), 96);
}

// A locked journal counts as a conflict even when it holds just a header, and it is not swept.
// Naming its file in the ignore list takes it out of the count.
TEST_F(RecoveryAttach, IgnoredAndLockedJournalsOfTheSamePath) {
    VeltoRecoveryBaseIdentity older = identity;
    older.byteCount += 1;
    EditingDocument holder("base");
    auto held = attach(holder, older);  // another window still owns it
    ASSERT_TRUE(held.has_value());
    EditingDocument document("base");
    auto journal = attach(document, identity, true, {(*held)->filePath()});
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().conflictingJournalCount, 0);
    // Destroys the journal inside the expected and so frees the lock on identity, which the next
    // attach needs.
    journal->reset();
    EditingDocument again("base");
    journal = attach(again, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome().conflictingJournalCount, 1);
    EXPECT_EQ(fileSize((*held)->filePath()), 96);
}

TEST_F(RecoveryAttach, ASecondAttachOfTheSameVersionIsLocked) {
    EditingDocument first("base");
    auto journal = attach(first, identity);
    ASSERT_TRUE(journal.has_value());
    // Attaching without replay deletes an existing journal, so it has to respect the lock too, or
    // it would take the file from its holder.
    for (bool replay : {true, false}) {
        EditingDocument second("base");
        auto refused = attach(second, identity, replay);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), VeltoEditRecoveryError::locked());
        EXPECT_EQ(refused.error().description(), "another Velto window owns this recovery file");
    }
}

TEST_F(RecoveryAttach, StartingAfreshDeletesTheOldJournal) {
    const std::string path = journalWith("base", fourTypings, identity);
    EditingDocument document("base");
    auto journal = attach(document, identity, false);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->openOutcome(), VeltoRecoveryOpenOutcome{});
    EXPECT_EQ(document.text(), "base");
    EXPECT_EQ(fileSize(path), 96);
}

TEST_F(RecoveryAttach, ShortFilesUnderTheOwnNameStartAsNewJournals) {
    // Builds the same name that attach() derives from path and identity, so the planted file
    // counts as this document's own journal. No attach has created the folder yet.
    const std::string path = root + "/" + recoveryJournalName(recoveryPathHash(standardizePath(documentPath)), identity);
    std::filesystem::create_directories(root);
    // Fewer than 96 bytes cannot hold a header, let alone edits, so nothing is lost by starting
    // over. At 96 bytes the content is read as a header and can be refused.
    for (std::size_t length : {0u, 40u, 95u}) {
        testing::writeFile(path, std::string(length, 'V'), 0600);
        EditingDocument document("base");
        auto journal = attach(document, identity);
        ASSERT_TRUE(journal.has_value()) << length << ": " << journal.error().description();
        EXPECT_EQ((*journal)->openOutcome(), VeltoRecoveryOpenOutcome{}) << length;
        const std::string bytes = testing::readFile(path);
        EXPECT_EQ(decodeRecoveryHeader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
                  (VeltoRecoveryHeader{(*journal)->pathHash(), identity}))
            << length;
    }
    // A full-length header of another path is not ours to rewrite.
    testing::writeFile(path, std::string(96, 'V'), 0600);
    EditingDocument document("base");
    auto refused = attach(document, identity);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VeltoEditRecoveryError::invalidHeader());
}

TEST_F(RecoveryAttach, AJournalOverTheSizeCapIsRefusedAndLeftInPlace) {
    const std::string path = journalWith("base", {}, identity);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Format::maximumJournalBytes) + 1), 0);  // sparse
    EditingDocument document("base");
    auto refused = attach(document, identity);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "recovery data exceeds the 256 MiB cap");
    EXPECT_EQ(fileSize(path), static_cast<off_t>(Format::maximumJournalBytes) + 1);
    // The failed attach left no lock behind.
    ASSERT_EQ(::truncate(path.c_str(), 96), 0);
    EXPECT_TRUE(attach(document, identity).has_value());
}

// A device number can change between mounts while the file stays the same. A journal that differs
// in the device alone is therefore taken over: its edits are replayed, its name stays and its
// header gets the new identity.
TEST_F(RecoveryAttach, AdoptsAJournalWhoseDiskWasRenumbered) {
    VeltoRecoveryBaseIdentity before = identity;
    before.device = 0x802;
    const std::string path = journalWith("base", {plan({edit(0, 0, "a")}, 1)}, before);
    VeltoRecoveryBaseIdentity otherFile = identity;
    otherFile.inode += 9;
    {
        EditingDocument document("base");
        auto journal = attach(document, otherFile);  // inode differs too: not adopted
        ASSERT_TRUE(journal.has_value());
        // The older journal is counted but keeps its edits, so the second attach below can still
        // adopt it.
        EXPECT_EQ((*journal)->openOutcome().replayedTransactions, 0);
        EXPECT_EQ((*journal)->openOutcome().conflictingJournalCount, 1);
        (*journal)->discard();
    }
    EditingDocument document("base");
    auto journal = attach(document, identity);
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ((*journal)->filePath(), path);
    EXPECT_EQ((*journal)->openOutcome().replayedTransactions, 1);
    EXPECT_EQ(document.text(), "abase");
    const std::string bytes = testing::readFile(path);
    EXPECT_EQ(decodeRecoveryHeader({reinterpret_cast<const uint8_t*>(bytes.data()), 96})->identity, identity);
}

TEST_F(RecoveryAttach, UnsafeFoldersFailWithAccessDenied) {
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    root = folder / "link";
    EditingDocument linked("base");
    auto refused = attach(linked, identity);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VeltoEditRecoveryError::io(EACCES));

    // The symbolic link part has run by now, so an ordinary user misses just the check for a
    // foreign owner.
    if (::geteuid() != 0) GTEST_SKIP() << "chown to another user needs root";
    root = folder / "foreign";
    std::filesystem::create_directories(root);
    ASSERT_EQ(::chown(root.c_str(), 12345, 12345), 0);
    EditingDocument foreign("base");
    refused = attach(foreign, identity);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VeltoEditRecoveryError::io(EACCES));
}

// The argument wins over VELTO_RECOVERY_ROOT, which wins over an absolute XDG_STATE_HOME, and the
// home folder comes last. The first two are used without the /Velto/Recovery suffix that the
// others get.
TEST(RecoveryFolder, ResolvesRootVariableAndStateFolderWithPrivateModes) {
    testing::TestFolder folder;
    const std::string state = folder / "state";
    std::map<std::string, std::string> variables{{"XDG_STATE_HOME", state}};
    Folders::Sources sources;
    // Looks into the map at call time, so later changes to variables take effect without touching
    // the process environment.
    sources.environment = [&](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    sources.home = [&] { return std::optional<std::string>(folder / "home"); };
    RecoverySystemCalls& calls = *RecoverySystemCalls::standard();

    EXPECT_EQ(prepareRecoveryFolder(std::nullopt, sources, calls), state + "/Velto/Recovery");
    struct stat status {};
    ASSERT_EQ(::stat((state + "/Velto").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ::chmod((state + "/Velto/Recovery").c_str(), 0755);
    // The folder exists with mode 0755 now. It has to be tightened to 0700 again, not accepted as
    // found.
    ASSERT_TRUE(prepareRecoveryFolder(std::nullopt, sources, calls).has_value());
    ASSERT_EQ(::stat((state + "/Velto/Recovery").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    variables["XDG_STATE_HOME"] = "relative/state";  // not absolute: the home folder's default
    EXPECT_EQ(prepareRecoveryFolder(std::nullopt, sources, calls), folder / "home/.local/state/Velto/Recovery");
    variables["VELTO_RECOVERY_ROOT"] = folder / "chosen//";
    EXPECT_EQ(prepareRecoveryFolder(std::nullopt, sources, calls), folder / "chosen");
    EXPECT_EQ(prepareRecoveryFolder(folder / "argument", sources, calls), folder / "argument");
}

} // namespace
} // namespace velto
