/*
 * Exercises the private folders and files of the updater on a real file system: who may open them,
 * what is refused, and what is left behind after a failure. Each test works in its own temporary
 * folder, and a file manager made for tests can be told to fail at creating a folder, at changing
 * a folder's mode or at changing a file's mode. Folders must end up with mode 0700 and files with
 * 0600. Links, FIFOs and files with wider modes must be refused instead of used. Errors are
 * compared whole, so their sentences are fixed here as well.
 */
#include "desktop/updatecore/VeltoUpdateStorage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop/tests/updatecore/UpdateStorageSupport.hpp"
#include "desktop/updatecore/VeltoUpdateInstallHandoff.hpp"
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"
#include "platform/files/Folders.hpp"

namespace velto {
namespace {

using testing::permissions;
using testing::readFile;
using testing::writeFile;
namespace Storage = VeltoUpdateStorage;

const std::string notOwned = "Velto's private update path is not an owned directory.";
const std::string notSecured = "Velto could not secure its private update directory.";
const std::string malformed = "The updater's private file is missing or malformed.";
// A copy of the marker as a string, so that the cases can shorten or extend it. It is 25 bytes
// long.
const std::string markerText(Storage::stagingMarkerData);

// Wraps a sentence in the kind and the error type that the storage functions return, so that a
// test can compare a whole error at once.
VeltoUpdateStorageError installation(const std::string& sentence) {
    return {VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, sentence)};
}

// Holds the paths that the tests share. The order of the members matters, because each path is
// built from one declared above it and the file manager takes the support path.
class VeltoUpdateStorageTest : public ::testing::Test {
protected:
    testing::TestFolder folder;
    std::string support = folder / "support";
    std::string updates = support + "/com.tessarwick.velto/Updates";
    testing::TestFileManager files{support};
};

TEST_F(VeltoUpdateStorageTest, TheSupportFolderIsMadePrivateBelowTheDataFolder) {
    // Nothing exists below the temporary folder yet, so this one call has to make every level. The
    // folder between support and Updates must be private as well.
    const auto made = Storage::supportDirectory(files);
    ASSERT_TRUE(made.has_value()) << made.error().description();
    EXPECT_EQ(*made, updates);
    EXPECT_EQ(permissions(updates), 0700u);
    EXPECT_EQ(permissions(support + "/com.tessarwick.velto"), 0700u);
    EXPECT_EQ(Storage::resultURL(files), updates + "/install-result.json");

    // The standard file manager uses $XDG_DATA_HOME.
    EXPECT_EQ(Storage::resultURL(), *Folders::data() + "/com.tessarwick.velto/Updates/install-result.json");
}

TEST_F(VeltoUpdateStorageTest, AnExistingFolderIsTightenedAndAnythingElseRefused) {
    std::filesystem::create_directories(updates);
    ::chmod(updates.c_str(), 0755);
    // The folder exists with mode 0755, so success alone is not enough: the mode must have been
    // narrowed to 0700.
    ASSERT_TRUE(Storage::supportDirectory(files).has_value());
    EXPECT_EQ(permissions(updates), 0700u);

    // A link to an owned 0700 folder is no owned directory.
    std::filesystem::rename(updates, folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", updates);
    EXPECT_EQ(Storage::supportDirectory(files).error(), installation(notOwned));
    // Removes the link and not its target, which frees the path for an ordinary file.
    std::filesystem::remove(updates);
    writeFile(updates, "x");
    EXPECT_EQ(Storage::supportDirectory(files).error(), installation(notOwned));
}

TEST_F(VeltoUpdateStorageTest, FolderFailuresArePassedOnOrNamed) {
    // A failure to create the folder is passed on with its step and error number. A failure to
    // change its mode is replaced by a sentence of the updater.
    files.createFailure = EACCES;
    EXPECT_EQ(Storage::makePrivateDirectory(folder / "new", files).error(),
              (VeltoUpdateStorageError{PrivateFileError{PrivateFileStep::createDirectory, EACCES}}));
    // Without the reset, the call below would stop at creating the folder and never reach the
    // change of mode.
    files.createFailure.reset();
    files.changeModeFailure = EPERM;
    EXPECT_EQ(Storage::makePrivateDirectory(folder / "new", files).error(), installation(notSecured));
}

TEST_F(VeltoUpdateStorageTest, TheBoundedReadTakesOnlyPrivateRegularFilesWithinTheCap) {
    const std::string good = folder / "good";
    // Ten bytes, so a cap of 10 just fits and a cap of 9 does not.
    writeFile(good, "0123456789");
    struct Case {
        const char* label;
        // Runs inside the loop just before the read. Each case uses a name of its own, so the good
        // file stays as it was for the cases that need it.
        std::function<std::string()> prepare; // answers the path to read
        int64_t cap;
        bool reads;
    };
    // Apart from the caps and the missing file, each case breaks one demand on the file: some
    // content, no access for group or others, a single hard link, and a regular file at the path
    // itself. Opening a FIFO for reading normally blocks until a writer comes, so a read without
    // protection against that would hang this test.
    const Case cases[] = {
        {"exactly the cap", [&] { return good; }, 10, true},
        {"one byte over the cap", [&] { return good; }, 9, false},
        {"a cap of 0", [&] { return good; }, 0, false},
        {"a negative cap", [&] { return good; }, -1, false},
        {"missing", [&] { return folder / "missing"; }, 100, false},
        {"empty", [&] { writeFile(folder / "empty", ""); return folder / "empty"; }, 100, false},
        {"mode 0644", [&] { writeFile(folder / "open", "{}", 0644); return folder / "open"; }, 100, false},
        {"mode 0640", [&] { writeFile(folder / "group", "{}", 0640); return folder / "group"; }, 100, false},
        {"two links",
         [&] {
             writeFile(folder / "linked", "{}");
             ::link((folder / "linked").c_str(), (folder / "second").c_str());
             return folder / "linked";
         },
         100, false},
        {"a link to a good file",
         [&] {
             // The target would pass on its own, so this shows that the link is not followed.
             std::filesystem::create_symlink(good, folder / "symlink");
             return folder / "symlink";
         },
         100, false},
        {"a folder",
         [&] {
             std::filesystem::create_directory(folder / "folder");
             return folder / "folder";
         },
         100, false},
        {"a FIFO does not wait for a writer",
         [&] {
             ::mkfifo((folder / "fifo").c_str(), 0600);
             return folder / "fifo";
         },
         100, false},
    };
    for (const Case& c : cases) {
        const auto read = Storage::readOwnedRegularFile(c.prepare(), c.cap);
        EXPECT_EQ(read.has_value(), c.reads) << c.label;
        if (read) {
            EXPECT_EQ(std::string(read->begin(), read->end()), "0123456789") << c.label;
        } else {
            // All refusals share one sentence, so the caller cannot tell a missing file from one
            // with the wrong mode.
            EXPECT_EQ(read.error(), VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, malformed)) << c.label;
        }
    }
}

// A FIFO in place of either JSON file fails the read at once.
TEST_F(VeltoUpdateStorageTest, AFIFOInPlaceOfTheResultOrHandoffFails) {
    // Creates the Updates folder, without which the first mkfifo would fail.
    ASSERT_TRUE(Storage::supportDirectory(files).has_value());
    const std::string result = updates + "/install-result.json";
    const std::string handoff = folder / "install-handoff.json";
    // Must be asserted: a missing file gives the same error as a FIFO, so a failed mkfifo would
    // let the test pass without testing anything.
    ASSERT_EQ(::mkfifo(result.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(handoff.c_str(), 0600), 0);
    EXPECT_EQ(Storage::read<VeltoUpdateInstallResult>(result, 65536).error(), installation(malformed));
    EXPECT_EQ(Storage::read<VeltoUpdateInstallHandoff>(handoff, 65536).error(), installation(malformed));
}

TEST_F(VeltoUpdateStorageTest, WritingReplacesTheFileWholeAndKeepsItPrivate) {
    const std::string path = folder / "staging/install-handoff.json";
    // The folder named staging does not exist yet, so writing has to create it with mode 0700. The
    // members are given out of order to show that they are sorted.
    ASSERT_TRUE(Storage::writeJSON({{"b", "x/y"}, {"a", 1}}, path, files).has_value());
    EXPECT_EQ(readFile(path), R"({"a":1,"b":"x\/y"})");
    EXPECT_EQ(permissions(folder / "staging"), 0700u);

    ::chmod(path.c_str(), 0644);
    // The old file now has mode 0644, and the new one must have 0600 again, not the mode of the
    // file it replaces.
    ASSERT_TRUE(Storage::writeJSON({{"a", 2}}, path, files).has_value());
    EXPECT_EQ(readFile(path), R"({"a":2})");
    struct stat status {};
    // lstat describes the path itself, so a link left there would not pass for the file.
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "staging"), {}), 1); // no temporary left
}

TEST_F(VeltoUpdateStorageTest, WritingFailuresAreNamed) {
    const std::string path = folder / "install-handoff.json";
    // The byte FF cannot occur in UTF-8, so the value has no JSON form. The failure must come
    // before anything is put at the path.
    EXPECT_EQ(Storage::writeJSON({{"targetPath", "/home/\xFF"}}, path, files).error(),
              installation("Velto could not encode its update handoff."));
    EXPECT_FALSE(std::filesystem::exists(path));

    // The folder is secured before the file: a failing chmod stops at the folder.
    files.changeModeFailure = EPERM;
    EXPECT_EQ(Storage::writeJSON({{"a", 1}}, path, files).error(), installation(notSecured));

    // Folders and files have separate failure switches. With the first one cleared, the folder is
    // secured and the write gets as far as the file.
    files.changeModeFailure.reset();
    files.fileChangeModeFailure = EPERM;
    EXPECT_EQ(Storage::writeJSON({{"a", 1}}, path, files).error(),
              installation("Velto could not secure its update handoff."));
    // A file that could not be made private may not remain at its path.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VeltoUpdateStorageTest, OnlyAnExactMarkerInAnOwnedFolderMakesItOurs) {
    const std::string staging = folder / "staging";
    // Creates the folder together with its marker. Ownership needs both: the exact marker bytes in
    // a file with mode 0600, and a real folder with mode 0700.
    ASSERT_TRUE(Storage::makeStagingMarker(staging, files).has_value());
    EXPECT_EQ(readFile(staging + "/.velto-update-staging"), markerText);
    EXPECT_EQ(permissions(staging + "/.velto-update-staging"), 0600u);
    EXPECT_TRUE(Storage::ownsStagingDirectory(staging));

    struct Case {
        const char* label;
        std::string bytes;
        mode_t mode;
    };
    // One byte too few, one too many, the right bytes with a wider mode, and the right length with
    // other bytes: each case misses in a single respect.
    const Case cases[] = {
        {"24 bytes", markerText.substr(0, 24), 0600},
        {"26 bytes", markerText + "x", 0600},
        {"right bytes, mode 0644", markerText, 0644},
        {"other 25 bytes", std::string(25, 'V'), 0600},
    };
    for (const Case& c : cases) {
        writeFile(staging + "/.velto-update-staging", c.bytes, c.mode);
        EXPECT_FALSE(Storage::ownsStagingDirectory(staging)) << c.label;
        // Removal tests ownership itself and does nothing when it fails. It is judged by the
        // marker, which must still be there.
        Storage::removeOwnedStagingDirectory(staging, files);
        EXPECT_TRUE(std::filesystem::exists(staging + "/.velto-update-staging")) << c.label;
    }
    // Puts the right marker back, so that the mode of the folder is the only fault in the next
    // step.
    writeFile(staging + "/.velto-update-staging", markerText);
    ::chmod(staging.c_str(), 0750);
    EXPECT_FALSE(Storage::ownsStagingDirectory(staging));
    ::chmod(staging.c_str(), 0700);
    EXPECT_TRUE(Storage::ownsStagingDirectory(staging));

    const std::string link = folder / "link-to-staging";
    // The target has just been accepted as owned, so the refusal is due to the link in the path.
    std::filesystem::create_directory_symlink(staging, link);
    EXPECT_FALSE(Storage::ownsStagingDirectory(link));
}

TEST_F(VeltoUpdateStorageTest, RemovingAnOwnedStagingFolderNeverFollowsLinksInside) {
    const std::string staging = folder / "staging";
    const std::string outside = folder / "outside";
    std::filesystem::create_directories(outside);
    writeFile(outside + "/keep", "keep");
    ASSERT_TRUE(Storage::makeStagingMarker(staging, files).has_value());
    std::filesystem::create_directories(staging + "/extracted/Velto.app/bin");
    writeFile(staging + "/extracted/Velto.app/bin/velto", "program");
    // One link leads to a folder and one to a file. A removal that followed the first would delete
    // the file named keep outside the staging folder.
    std::filesystem::create_directory_symlink(outside, staging + "/extracted/link");
    std::filesystem::create_symlink(outside + "/keep", staging + "/file-link");

    Storage::removeOwnedStagingDirectory(staging, files);
    // Uses symlink_status, so a dangling link left at the path would count as still existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
    EXPECT_EQ(readFile(outside + "/keep"), "keep");
}

TEST_F(VeltoUpdateStorageTest, AMarkerThatCannotBeSecuredIsNamedAndLeft) {
    // Fails the change of mode for files only, so the folder is made and the marker written before
    // the error. Unlike a failed writeJSON, this leaves its file in place.
    files.fileChangeModeFailure = EPERM;
    const std::string staging = folder / "staging";
    EXPECT_EQ(Storage::makeStagingMarker(staging, files).error(),
              installation("Velto could not mark its private update directory."));
    EXPECT_TRUE(std::filesystem::exists(staging + "/.velto-update-staging"));
}

} // namespace
} // namespace velto
