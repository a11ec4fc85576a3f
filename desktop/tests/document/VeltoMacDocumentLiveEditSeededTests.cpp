/*
 * Random typing in a document is mixed with random changes to the same file on disk, and the test
 * then checks that the merges kept both sides. Each round in run() types up to two markers, may
 * let otherProgramWrites() change the file, and runs up to five random stages, so a new change can
 * arrive while an earlier merge is half done. The final turns let pending work finish before
 * anything is compared. A document that paused must hold the text it paused with plus later
 * typing. One still following must match the file's state on disk, and its journal must replay to
 * the same text.
 */
#include <algorithm>
#include <random>

#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"
#include "markdown/storage/PieceTableMarkdownSource.hpp"
#include "markdown/storage/VeltoPieceTable.hpp"
#include "markdown/tests/TestSeed.hpp"

namespace velto {
namespace {

using testing::DocumentTest;
using testing::documentText;

constexpr int lineCount = 24;
constexpr int otherProgramsFirstLine = 12; // separate lines: the user types above it

std::string lineText(int index) { return "line " + std::to_string(index) + "\n"; }

// Unset or empty text gives 40 rounds. Text that is not a number parses as 0, which skips the
// rounds and leaves only the closing checks.
int64_t rounds() {
    const char* text = std::getenv("VELTO_LIVEFLOW_ROUNDS");
    return text != nullptr && *text != '\0' ? std::strtoll(text, nullptr, 10) : 40;
}

// A pause may come at an unpredictable moment and for several reasons, so the test accepts a known
// set of sentences rather than one exact text.
bool isPauseSentence(const std::string& reason) {
    return reason.starts_with("Live Edits paused \u2014 ") ||
           reason == "A local conflict marker could not follow this edit safely" ||
           reason == "File disappeared from disk \u2014 your Velto buffer is safe";
}

// Keystrokes insert unique markers while another program rewrites, replaces,
// appends to or truncates the file, and the stages of each merge run in
// random orders between them. However it ends, no marker is lost or doubled.
class LiveEditSeededTest : public DocumentTest {
protected:
    std::string path = folder / "a.md";
    std::mt19937_64 random;

    // The result runs from 0 to bound - 1, and a bound of 0 gives 0 without a division by zero or
    // a draw. Plain modulo gives the same sequence for a seed on each platform, which the standard
    // distributions do not promise.
    uint64_t below(uint64_t bound) { return bound == 0 ? 0 : random() % bound; }

    // The other program's version of the file: its own lines, one changed.
    void otherProgramWrites(int round, bool sameLines) {
        std::string disk = testing::readFile(path);
        std::vector<std::string> lines;
        // This loop relies on the file's last line ending in a newline; without one, end would be
        // npos and start would wrap back to 0 for ever. The four kinds of write below all keep
        // that newline.
        for (std::size_t start = 0; start < disk.size();) {
            const std::size_t end = disk.find('\n', start);
            lines.push_back(disk.substr(start, end - start + 1));
            start = end + 1;
        }
        const std::string mark = " other" + std::to_string(round) + "\n";
        switch (below(4)) {
        case 0: { // rewritten in place
            // With separate lines the pick starts at index 13. The truncating case leaves at least
            // 14 lines, so there is still one to choose.
            const int first = sameLines ? 0 : otherProgramsFirstLine + 1;
            std::string& line = lines[static_cast<std::size_t>(first) + below(lines.size() - first)];
            line = line.substr(0, line.size() - 1) + mark;
            std::string text;
            for (const std::string& each : lines) text += each;
            return testing::rewriteInPlace(path, text);
        }
        case 1: { // replaced by a rename
            const int first = sameLines ? 0 : otherProgramsFirstLine + 1;
            std::string& line = lines[static_cast<std::size_t>(first) + below(lines.size() - first)];
            line = line.substr(0, line.size() - 1) + mark;
            std::string text;
            for (const std::string& each : lines) text += each;
            // The new version is written beside the file and renamed over it, so the path then
            // names a different inode, unlike the in-place rewrite above.
            testing::writeFile(path + ".other", text);
            std::filesystem::rename(path + ".other", path);
            return;
        }
        case 2: { // appended to
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            const std::string line = "appended" + mark;
            ASSERT_EQ(::write(descriptor, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ::close(descriptor);
            return;
        }
        default: { // truncated by its last line
            if (lines.size() <= static_cast<std::size_t>(otherProgramsFirstLine) + 2) return;
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(disk.size() - lines.back().size())), 0);
            return;
        }
        }
    }

    // One random stage of whatever is under way.
    void runSomeStage(VeltoMacDocument& document) {
        switch (below(4)) {
        // Moves the clock by 0.00 to 0.59, often too little for a delayed step to come due, so
        // timers and other stages overlap in varied ways.
        case 0: scheduler->advance(static_cast<double>(below(60)) / 100); break;
        case 1:
            if (!background.empty()) runNextBackground();
            break;
        case 2: scheduler->runDue(); break;
        default: document.inspectExternalFileChangeNow(true); break;
        }
    }

    void run(bool sameLines) {
        const uint64_t seed = TestSeed::fromEnvironment("VELTO_LIVEFLOW_SEED", sameLines ? 56 : 65,
                                                        sameLines ? "LiveEditSeeded.SameLines" : "LiveEditSeeded.SeparateLines");
        random.seed(seed);
        VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(true, defaults);
        std::string initial;
        for (int index = 0; index < lineCount; ++index) initial += lineText(index);
        testing::writeFile(path, initial);
        auto document = makeDocument();
        ASSERT_TRUE(document->read(path, "text/markdown"));
        document->setFileURL(path);

        // An undone marker is left out of this list, so its absence from the final text is not
        // held against the document.
        std::vector<std::string> markers; // typed and not undone
        std::optional<std::string> afterPause; // the text expected once paused
        int next = 0;
        // Runs after each keystroke and stage, because any of them may be the one that pauses the
        // document. Only the first pause is captured; after that the expected text changes through
        // the mirrored keystrokes alone.
        const auto notePause = [&] {
            if (!afterPause && !document->followsLiveEdits()) afterPause = documentText(*document);
        };
        for (int64_t round = 0; round < rounds(); ++round) {
            for (uint64_t keystroke = below(3); keystroke > 0; --keystroke) {
                const std::string text = documentText(*document);
                const std::size_t userEnd = sameLines ? text.size() : text.find(lineText(otherProgramsFirstLine));
                ASSERT_NE(userEnd, std::string::npos);
                uint64_t at = below(userEnd + 1);
                // Never inside another marker.
                const std::size_t open = at == 0 ? std::string::npos : text.rfind('<', at - 1);
                const std::size_t close = at == 0 ? std::string::npos : text.rfind('>', at - 1);
                // If the nearest "<" before the position has no ">" after it, the position lies
                // within a marker and moves to that marker's start. With "<k0>" at offset 5,
                // position 7 moves to 5, while position 9, just past the ">", stays.
                if (open != std::string::npos && (close == std::string::npos || close < open)) at = open;
                // Numbers are not reused, even after an undo, and the closing ">" keeps "<k1>"
                // from being found inside "<k12>".
                const std::string marker = "<k" + std::to_string(next++) + ">";
                EditPlan plan = testing::insertion(at, marker);
                plan.coalescing = UndoCoalescingClass::structural;
                ASSERT_TRUE(document->editPath()->apply(plan));
                document->handleBytesDidChange();
                // Once paused, the buffer and the expected text are the same, so the same offset
                // fits both.
                if (afterPause) afterPause->insert(at, marker);
                // The undo follows its edit at once, with no stage between, so the marker is still
                // at the same offset. It has to take back this marker alone, since the expected
                // text loses exactly that many bytes.
                if (below(5) == 0) {
                    ASSERT_TRUE(document->editPath()->undo());
                    document->handleBytesDidChange();
                    if (afterPause) afterPause->erase(at, marker.size());
                } else {
                    markers.push_back(marker);
                }
                notePause();
            }
            if (below(2) == 0) otherProgramWrites(static_cast<int>(round), sameLines);
            for (uint64_t stage = below(6); stage > 0; --stage) {
                runSomeStage(*document);
                notePause();
            }
        }
        // Nothing is typed or written from here on, so repeated inspection, clock steps and
        // background work can bring unfinished merges to a result or a pause.
        for (int turn = 0; turn < 12; ++turn) {
            document->inspectExternalFileChangeNow(true);
            scheduler->advance(1.0);
            runBackground();
            notePause();
        }

        const std::string text = documentText(*document);
        for (const std::string& marker : markers) {
            const std::size_t first = text.find(marker);
            EXPECT_NE(first, std::string::npos) << marker << " in\n" << text;
            if (first != std::string::npos) {
                EXPECT_EQ(text.find(marker, first + 1), std::string::npos) << marker;
            }
        }
        // A paused document no longer takes in the other program's changes, so it is compared with
        // its own expected text and the disk checks are skipped.
        if (afterPause) {
            ASSERT_TRUE(document->liveEditPauseMessage());
            EXPECT_TRUE(isPauseSentence(*document->liveEditPauseMessage())) << *document->liveEditPauseMessage();
            EXPECT_EQ(text, *afterPause);
            document->close();
            return;
        }
        const std::string disk = testing::readFile(path);
        EXPECT_EQ(document->savedExternalDiskState(), VeltoExternalDiskState::inspect(path));
        if (!sameLines) {
            const std::string from = "line " + std::to_string(otherProgramsFirstLine + 1);
            ASSERT_NE(disk.find(from), std::string::npos);
            EXPECT_EQ(text.substr(text.find(from)), disk.substr(disk.find(from)));
        }
        // Must come before close(), as the check needs the document's open journal.
        expectJournalReplaysTo(*document, text);
        document->close();
    }

    // A copy of the journal, attached in a second recovery folder against the
    // file on disk, replays to the document's text.
    void expectJournalReplaysTo(VeltoMacDocument& document, const std::string& text) {
        ASSERT_TRUE(document.editRecovery());
        ASSERT_TRUE(document.editRecovery()->flushDurably());
        const std::filesystem::path journal = document.editRecovery()->filePath();
        const std::string second = folder / "second";
        // The copy keeps its path relative to the journal root, so that attaching with the second
        // root can find it where it would lie under the first.
        const std::filesystem::path copy = second / std::filesystem::relative(journal, journals);
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(journal, copy);

        auto mapped = VeltoMappedDocument::open(path, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
        ASSERT_TRUE(mapped);
        auto table = VeltoPieceTable::create(*mapped, VeltoPieceTableLimits{});
        ASSERT_TRUE(table);
        // The replay starts from the bytes on disk alone, so any typed text in the result must
        // have come from the journal.
        EditorEditPath replayed(std::make_shared<PieceTableMarkdownSource>(*table), std::make_shared<ShiftRegistry>(),
                                EditorSelection::caret(0));
        auto attached = VeltoMacEditRecovery::attach(path, VeltoRecoveryBaseIdentity::fromMapped(**mapped), replayed,
                                                     second, true, {}, environment().recovery);
        ASSERT_TRUE(attached) << attached.error().description();
        const auto& source = *replayed.source();
        const auto window = source.bytes({0, source.byteCount()});
        EXPECT_EQ(std::string(window.bytes.begin(), window.bytes.end()), text);
        (*attached)->discard();
    }
};

TEST_F(LiveEditSeededTest, SeparateLinesKeepEveryMarkerAndEveryLineOfTheOtherProgram) { run(false); }

TEST_F(LiveEditSeededTest, SharedLinesKeepEveryMarkerThroughConflicts) { run(true); }

} // namespace
} // namespace velto
