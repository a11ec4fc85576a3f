/*
 * Exercises FileManager on real folders on disk, with a fresh TestFolder for each scenario. Failed
 * calls are checked by the errno value they carry, and many outcomes by looking at the disk
 * through std::filesystem or lstat. Replacing an item is run with the standard manager and with a
 * subclass whose exchangeItems fails, which leaves replaceItem to reach the same end through
 * moveItem. That subclass can also fail a chosen move, to show that the original comes back.
 */
#include "platform/files/FileManager.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/Folders.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

mode_t modeOf(const std::string& path) {
    // Zeroed, so that a failed lstat gives mode 0 and the comparison with 0700 fails.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // Drops the file type and keeps the permission, set-id and sticky bits: a folder's 040700
    // becomes 0700.
    return status.st_mode & 07777;
}

TEST(FileManager, FoldersAreMadeWithTheModeAndIntermediatesOnRequest) {
    const testing::TestFolder folder;
    FileManager& files = *FileManager::standard();
    const std::string deep = folder / "a/b/c";
    // The parents `a` and `a/b` are still missing here, so this check has to come before the call
    // that makes them.
    EXPECT_EQ(files.createDirectory(deep, 0700, false).error(), ENOENT);
    ASSERT_TRUE(files.createDirectory(deep, 0700, true).has_value());
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_TRUE(files.createDirectory(deep, 0700, true).has_value()); // already there
    EXPECT_EQ(files.createDirectory(deep, 0700, false).error(), EEXIST);
    std::ofstream(folder / "file") << "x";
    // A plain file in the middle of the path gives ENOTDIR, and one at its end EEXIST: with
    // intermediates, being there already is accepted for a folder but not for a file.
    EXPECT_EQ(files.createDirectory(folder / "file/d", 0700, true).error(), ENOTDIR);
    EXPECT_EQ(files.createDirectory(folder / "file", 0700, true).error(), EEXIST);
}

TEST(FileManager, AttributesAndRemovalNeverFollowLinks) {
    const testing::TestFolder folder;
    FileManager& files = *FileManager::standard();
    std::filesystem::create_directories(folder / "outside/inner");
    std::ofstream(folder / "outside/inner/keep") << "keep";
    std::filesystem::create_directories(folder / "tree/sub");
    std::ofstream(folder / "tree/sub/file") << "x";
    // Both links lead to `outside`, one from within the tree and one from beside it. A removal
    // that followed either would take `keep` along, which the check near the end would catch.
    std::filesystem::create_directory_symlink(folder / "outside", folder / "tree/sub/link");
    std::filesystem::create_directory_symlink(folder / "outside", folder / "top-link");

    const auto linkStatus = files.attributes(folder / "top-link");
    ASSERT_TRUE(linkStatus.has_value());
    EXPECT_TRUE(S_ISLNK(linkStatus->st_mode));
    EXPECT_TRUE(files.fileExists(folder / "top-link"));

    ASSERT_TRUE(files.removeItem(folder / "top-link").has_value());
    ASSERT_TRUE(files.removeItem(folder / "tree").has_value());
    // symlink_status looks at the entry itself. Following the link instead would report a dangling
    // link as gone although it is still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "tree")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "top-link")));
    EXPECT_TRUE(std::filesystem::exists(folder / "outside/inner/keep"));
    EXPECT_EQ(files.removeItem(folder / "tree").error(), ENOENT);
}

TEST(FileManager, MovesTestsAndFolders) {
    const testing::TestFolder folder;
    FileManager& files = *FileManager::standard();
    std::ofstream(folder / "a") << "x";
    ASSERT_TRUE(files.moveItem(folder / "a", folder / "b").has_value());
    EXPECT_TRUE(files.fileExists(folder / "b"));
    EXPECT_EQ(files.moveItem(folder / "a", folder / "c").error(), ENOENT);
    EXPECT_TRUE(files.isWritable(folder.path()));
    // std::ofstream creates files without any execute bit.
    EXPECT_FALSE(files.isExecutable(folder / "b"));
    EXPECT_TRUE(files.isExecutable("/bin/sh"));
    EXPECT_EQ(files.applicationSupportFolder(false).value(), Folders::data().value());
    EXPECT_EQ(files.temporaryFolder(), Folders::temporary());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// The POSIX file manager without the kernel's exchange, and with a chosen
// move failing.
class NoExchangeFileManager : public FileManager {
public:
    // While empty, no move is made to fail, because an empty optional is unequal to every path.
    std::optional<std::string> failingMoveSource;

    std::expected<void, int> exchangeItems(const std::string&, const std::string&) override {
        // Linux's renameat2 also gives EINVAL for a flag that the file system does not support.
        return std::unexpected(EINVAL);
    }
    std::expected<void, int> moveItem(const std::string& from, const std::string& to) override {
        if (from == failingMoveSource) return std::unexpected(EIO);
        return FileManager::moveItem(from, to);
    }
};

// Gives an empty string when the file is missing, as the iterator of an unopened stream is at its
// end at once.
std::string contents(const std::string& folder) {
    std::ifstream input(folder + "/which");
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// Folders "original" and "replacement", each naming itself in "which".
void makeFolders(const testing::TestFolder& folder) {
    for (const char* name : {"original", "replacement"}) {
        std::filesystem::create_directories(folder / name);
        // The slash binds tighter than the plus, so the path is (folder / name) + "/which".
        std::ofstream(folder / name + "/which") << name;
    }
}

TEST(FileManager, ReplacementKeepsTheOriginalAsBackupWithAndWithoutTheExchange) {
    NoExchangeFileManager withoutExchange;
    // The cast gives both elements the type FileManager*; with two different pointer types the
    // list could not be deduced.
    for (FileManager* files : {FileManager::standard().get(), static_cast<FileManager*>(&withoutExchange)}) {
        const testing::TestFolder folder;
        makeFolders(folder);
        ASSERT_TRUE(files->replaceItem(folder / "original", folder / "replacement", folder / "backup").has_value());
        EXPECT_EQ(contents(folder / "original"), "replacement");
        EXPECT_EQ(contents(folder / "backup"), "original");
        EXPECT_FALSE(std::filesystem::exists(folder / "replacement"));

        // A swap refused by the file system changes nothing.
        EXPECT_EQ(files->replaceItem(folder / "original", folder / "missing", folder / "backup2").error(), ENOENT);
        EXPECT_EQ(contents(folder / "original"), "replacement");
        EXPECT_FALSE(std::filesystem::exists(folder / "backup2"));
    }

    // Without the exchange, a replacement that cannot follow puts the original back.
    const testing::TestFolder folder;
    makeFolders(folder);
    // Only moves whose source is `replacement` fail. Moving `original` to `backup` still works,
    // and so does the move back that the checks below rely on.
    withoutExchange.failingMoveSource = folder / "replacement";
    EXPECT_EQ(withoutExchange.replaceItem(folder / "original", folder / "replacement", folder / "backup").error(), EIO);
    EXPECT_EQ(contents(folder / "original"), "original");
    EXPECT_EQ(contents(folder / "replacement"), "replacement");
    EXPECT_FALSE(std::filesystem::exists(folder / "backup"));
}

} // namespace
} // namespace velto
