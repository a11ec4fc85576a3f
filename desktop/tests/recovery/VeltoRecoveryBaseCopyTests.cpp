/*
 * Builds one recovery journal and checks when a kept copy of its base lets the edits be replayed
 * into text. The steps run in a fixed order: no copy, a copy of the wrong size, the right copy,
 * the journal locked through another handle, and at last its removal. Later steps rely on the
 * files that earlier ones left on disk.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/recovery/VeltoRecoveryBaseCopy.hpp"
#include "desktop/tests/recovery/RecoveryTestSupport.hpp"

namespace velto {
namespace {

namespace BaseCopy = VeltoRecoveryBaseCopy;
using testing::JournalFixture;

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The journal of "hello world" that inserted " big": only with the copy of
// its base, of the right size, does it become text again.
TEST_F(JournalFixture, ACopyOfItsBaseTurnsAJournalOfAnOlderVersionBackIntoText) {
    const std::string journal =
        journalWith("hello world", {testing::plan({ByteEdit{ByteRange{5, 5}, {' ', 'b', 'i', 'g'}}}, 9)}, identity);
    ASSERT_FALSE(journal.empty());
    const std::string folder = journal.substr(0, journal.rfind('/'));
    EXPECT_TRUE(std::filesystem::path(BaseCopy::pathFor(journal)).filename().string().starts_with("base-"));
    VeltoRecoveryBaseIdentity newer = identity;
    // The current identity must differ from the journal's own, or recovery returns nothing, so
    // size and modification time both change here.
    newer.byteCount = 20;
    newer.modificationSeconds += 60;
    const auto recover = [&](const VeltoRecoveryBaseIdentity& current) {
        return BaseCopy::recoverOlderVersions(folder, recoveryPathHash(documentPath), current);
    };

    EXPECT_TRUE(recover(newer).empty()) << "no copy";
    ASSERT_TRUE(BaseCopy::keep(journal, bytesOf("hello")));
    EXPECT_TRUE(recover(newer).empty()) << "a copy of another size";
    ASSERT_TRUE(BaseCopy::keep(journal, bytesOf("hello world")));
    EXPECT_TRUE(recover(identity).empty()) << "the version on disk is the journal's own";
    const auto found = recover(newer);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].journalPath, journal);
    EXPECT_EQ(found[0].text, "hello big world");

    // A journal another window holds is neither read nor removed.
    const int holder = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, not to the process, so this second handle
    // conflicts just as another window's would. Closing it releases the lock, which the successful
    // retire below depends on.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(recover(newer).empty());
    EXPECT_FALSE(BaseCopy::retire(journal));
    EXPECT_TRUE(std::filesystem::exists(journal));
    ::close(holder);

    EXPECT_TRUE(BaseCopy::retire(journal));
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_FALSE(std::filesystem::exists(BaseCopy::pathFor(journal)));
}

} // namespace
} // namespace velto
