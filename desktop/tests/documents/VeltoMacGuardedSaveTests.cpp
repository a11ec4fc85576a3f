/*
 * Drives VeltoMacGuardedSave::write against real files and checks what ends up at the target,
 * which error comes back and how many temporary files stay behind. A test inspects the target
 * first and hands that state to the save, which must refuse once the file on disk holds something
 * else. Interference enters through two hooks: the contents writer, and beforeExchange, which runs
 * after the new contents are written but before they are swapped in. ScriptedCalls stands in for
 * the standard system calls to make a chosen one fail. Tests that depend on root, user extended
 * attributes or setfacl skip where these are absent.
 */
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"

namespace velto {
namespace {

using testing::namesStartingWith;
using testing::readFile;
using testing::ScriptedCalls;
using testing::TestFolder;
using testing::writeFile;

// Searching a folder for this prefix after a save shows whether a temporary file was left behind.
constexpr std::string_view temporaryPrefix = VeltoMacGuardedSave::temporaryPrefix;

// The returned writer owns its copy of the text, so it stays valid after this function returns. It
// expects one write call to take the whole text and treats a smaller count as a failure.
VeltoMacGuardedSave::ContentsWriter writing(std::string text) {
    return [text = std::move(text)](int32_t descriptor) -> std::expected<void, VeltoSaveContentsError> {
        if (::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return std::unexpected(VeltoSaveContentsError{errno, "write failed"});
        }
        return {};
    };
}

// Shortens the usual call: default permissions, and true for the flag that carries the replaced
// file's metadata over. Tests that need other permissions, no metadata or their own contents
// writer call VeltoMacGuardedSave::write directly.
std::expected<void, VeltoGuardedSaveError> save(const std::string& path, const VeltoExternalDiskState& expecting,
                                                const std::string& text, bool confirmed = false,
                                                const std::function<void()>& beforeExchange = {},
                                                DocumentFileSystemCalls& calls = *DocumentFileSystemCalls::standard()) {
    return VeltoMacGuardedSave::write(path, expecting, confirmed, VeltoMacGuardedSave::defaultPermissions, true,
                                      writing(text), beforeExchange, calls);
}

const VeltoGuardedSaveError changedBeforeSave =
    VeltoGuardedSaveError::changed(VeltoExternalFileChangeError::changedBeforeSave);

// Each save takes a newly inspected state, because the save before it put a different file at the
// path and the earlier state no longer describes it.
TEST(VeltoMacGuardedSave, ReplacesAFileAndCreatesAMissingOne) {
    TestFolder folder;
    const std::string path = folder / "note.md";
    writeFile(path, "old");
    const auto before = VeltoExternalDiskState::inspect(path);
    ASSERT_TRUE(save(path, before, "new text").has_value());
    EXPECT_EQ(readFile(path), "new text");
    const auto after = VeltoExternalDiskState::inspect(path);
    // A new inode number shows that the save put another file in place of the old one instead of
    // writing into it.
    EXPECT_NE(after.identity().inode, before.identity().inode);

    // A change of permissions just before the exchange leaves the displaced
    // file's contents identity alone: the save goes through.
    const auto current = VeltoExternalDiskState::inspect(path);
    // The hook runs when the new contents are already written and the exchange is next, so the
    // chmod lands between the inspection and the swap. Only the mode differs by then, and that
    // must not count as a change by another program.
    ASSERT_TRUE(save(path, current, "newer", false, [&] { ASSERT_EQ(::chmod(path.c_str(), 0640), 0); }).has_value());
    EXPECT_EQ(readFile(path), "newer");

    const std::string fresh = folder / "fresh.md";
    // Passing the missing state is how a caller says that it expects no file here. If one turned
    // up in the meantime the save would fail, as the last race case below shows.
    ASSERT_TRUE(save(fresh, VeltoExternalDiskState::missing(), "first").has_value());
    EXPECT_EQ(readFile(fresh), "first");
    EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty());

    const std::string name = VeltoMacGuardedSave::temporaryName();
    EXPECT_EQ(name.size(), 52u);
    EXPECT_TRUE(name.starts_with(temporaryPrefix) && name.ends_with(".tmp"));
    // The search starts behind the prefix, so it covers the varying part and the ending. The
    // letters of ".tmp" lie outside a to f, so a hit could only come from a lowercase hexadecimal
    // digit in the varying part.
    EXPECT_EQ(name.find_first_of("abcdef", temporaryPrefix.size()), std::string::npos);
}

// Another program acts at a moment of the save; the old and the other
// program's bytes survive and the caller hears of the change.
TEST(VeltoMacGuardedSave, LosesRacesWithoutLosingAnyVersion) {
    // One race: what the other program does, when it does it, and what must be at the path
    // afterwards. A row sets one of the two hooks and leaves the other null.
    struct Case {
        const char* name;
        bool targetExists;
        // Selects the error for the same kind of change: changedBeforeSave when false,
        // changedAgainBeforeReplace when true, so a caller can tell a first conflict from one that
        // came after the user had agreed to replace the file.
        bool confirmed;
        // Runs inside the contents writer (before the final check) or just before the exchange.
        std::function<void(const TestFolder&)> duringWrite;
        std::function<void(const TestFolder&)> beforeExchange;
        VeltoExternalFileChangeError expected;
        // Text that readFile must give for the path afterwards. It is the other program's version,
        // never "ours", and "<missing>" where that program removed the file.
        std::string targetAfter;
    } cases[] = {
        {"rewritten in place before the final check", true, false,
         [](const TestFolder& f) { testing::rewriteInPlace(f / "note.md", "theirs, in place"); }, nullptr,
         VeltoExternalFileChangeError::changedBeforeSave, "theirs, in place"},
        {"rewritten in place after replacement was confirmed", true, true,
         [](const TestFolder& f) { testing::rewriteInPlace(f / "note.md", "theirs, in place"); }, nullptr,
         VeltoExternalFileChangeError::changedAgainBeforeReplace, "theirs, in place"},
        {"renamed into place just before the exchange", true, false, nullptr,
         [](const TestFolder& f) {
             // Written under another name and then renamed, so the path switches to a different
             // file in one step. The in-place rows above change the file behind the path instead;
             // the save has to notice both.
             writeFile(f / "theirs.tmp", "theirs, renamed");
             ASSERT_EQ(::rename((f / "theirs.tmp").c_str(), (f / "note.md").c_str()), 0);
         },
         VeltoExternalFileChangeError::changedBeforeSave, "theirs, renamed"},
        {"removed just before the exchange", true, false, nullptr,
         [](const TestFolder& f) { ASSERT_EQ(::unlink((f / "note.md").c_str()), 0); },
         VeltoExternalFileChangeError::changedBeforeSave, "<missing>"},
        {"created at a missing target just before the exchange", false, true, nullptr,
         [](const TestFolder& f) { writeFile(f / "note.md", "newcomer"); },
         VeltoExternalFileChangeError::changedAgainBeforeReplace, "newcomer"},
    };
    for (const auto& each : cases) {
        TestFolder folder;
        const std::string path = folder / "note.md";
        if (each.targetExists) writeFile(path, "old");
        // Taken before either hook can run, so the hook's change makes this state stale. For the
        // row without a target it records that the file is missing.
        const auto expecting = VeltoExternalDiskState::inspect(path);
        auto contents = [&](int32_t descriptor) {
            // The interference comes first and our bytes second, so the target has already changed
            // by the time the writer reports success.
            if (each.duringWrite) each.duringWrite(folder);
            return writing("ours")(descriptor);
        };
        auto result = VeltoMacGuardedSave::write(path, expecting, each.confirmed,
                                                 VeltoMacGuardedSave::defaultPermissions, true, contents, [&] {
                                                     // Rows without this hook hold a null function, and
                                                     // calling an empty std::function throws, hence the
                                                     // test before the call.
                                                     if (each.beforeExchange) each.beforeExchange(folder);
                                                 });
        ASSERT_FALSE(result.has_value()) << each.name;
        EXPECT_EQ(result.error(), VeltoGuardedSaveError::changed(each.expected)) << each.name;
        EXPECT_EQ(readFile(path), each.targetAfter) << each.name;
        // Losing the race must also clean up: neither our unsaved contents nor a displaced file
        // may stay under a temporary name.
        EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty()) << each.name;
    }
}

// Three kinds of refusal: a path that names no usable file, a state that is not replaceable, and a
// contents writer that fails. In each the existing file keeps its bytes.
TEST(VeltoMacGuardedSave, RefusesInvalidTargetsAndUnauthorisedStates) {
    TestFolder folder;
    writeFile(folder / "real.md", "real");
    ASSERT_EQ(::symlink((folder / "real.md").c_str(), (folder / "link.md").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder.md").c_str(), 0755), 0);

    // The last path needs its explicit length: 9 characters, the NUL and 3 more make 13. Without
    // the length the string would end at the NUL and become the ordinary path "/tmp/with".
    for (const std::string& invalid : {std::string(), std::string("relative.md"), folder / "", folder / ".",
                                       folder / "..", std::string("/tmp/with\0nul", 13)}) {
        const auto result = save(invalid, VeltoExternalDiskState::missing(), "text");
        ASSERT_FALSE(result.has_value()) << invalid;
        EXPECT_EQ(result.error(), VeltoGuardedSaveError::invalidFileName()) << invalid;
    }

    const auto unauthorised =
        VeltoGuardedSaveError::changed(VeltoExternalFileChangeError::replacementCannotBeAuthorized);
    for (const std::string name : {"link.md", "folder.md"}) {
        // The state matches what is on disk, so the refusal comes from the kind of entry, a link
        // or a folder, and not from a change.
        const auto state = VeltoExternalDiskState::inspect(folder / name);
        ASSERT_FALSE(state.isReplaceable()) << name;
        const auto result = save(folder / name, state, "text");
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error(), unauthorised) << name;
    }
    // Saving to link.md must not write through the link into the file it points to.
    EXPECT_EQ(readFile(folder / "real.md"), "real");
    EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty());

    // A contents writer's error comes back unchanged.
    auto failing = [](int32_t) -> std::expected<void, VeltoSaveContentsError> {
        return std::unexpected(VeltoSaveContentsError{ENOSPC, "the source could not be read"});
    };
    const auto result =
        VeltoMacGuardedSave::write(folder / "real.md", VeltoExternalDiskState::inspect(folder / "real.md"), false,
                                   VeltoMacGuardedSave::defaultPermissions, true, failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VeltoGuardedSaveError::contentsFailure({ENOSPC, "the source could not be read"}));
    // A contents failure shows the writer's own text. Failures of system calls get a general
    // message with the error number, checked at the end of the next test.
    EXPECT_EQ(result.error().message(), "the source could not be read");
    EXPECT_EQ(readFile(folder / "real.md"), "real");
    EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty());
}

// Fails one system call per row and checks how far the save had come. Failures before the exchange
// leave "old" at the path; later ones report the error although "ours" is already there. A caller
// therefore can't take an error to mean that the file is unchanged.
TEST(VeltoMacGuardedSave, SystemCallFailures) {
    struct Case {
        const char* name;
        const char* call;
        int error;
        // How many calls in a row fail. With EEXIST from openat, 15 failures still leave a
        // sixteenth attempt that succeeds, while 16 use up the attempts and the save returns
        // EEXIST.
        int times;
        // How many calls pass before the failures start. With fsync, 0 hits the flush of the
        // temporary file and 1 lets that pass and hits the flush of the folder. With renameat2, 1
        // lets the exchange pass and hits the swap back.
        int skip;
        std::function<void(const TestFolder&)> beforeExchange;
        std::expected<void, VeltoGuardedSaveError> expected;
        std::string targetAfter;
        // Files left under a temporary name. One refused unlinkat leaves 0, because a further
        // attempt removes the displaced file, yet the save still reports EIO. Two refusals leave
        // 1.
        std::size_t temporariesLeft;
    } cases[] = {
        {"sixteen name collisions", "openat", EEXIST, 16, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EEXIST)), "old", 0},
        {"fifteen name collisions", "openat", EEXIST, 15, 0, nullptr, {}, "ours", 0},
        {"folder cannot be opened", "open", EACCES, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EACCES)), "old", 0},
        {"temporary file cannot be created", "openat", EACCES, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EACCES)), "old", 0},
        {"temporary file cannot be flushed", "fsync", EIO, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "old", 0},
        {"file system refuses the exchange", "renameat2", EINVAL, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EINVAL)), "old", 0},
        {"mode cannot be copied", "fchmod", EIO, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "old", 0},
        // Late failures: the new contents are in place.
        {"displaced file cannot be removed", "unlinkat", EIO, 1, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "ours", 0},
        {"displaced file cannot be removed twice", "unlinkat", EIO, 2, 0, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "ours", 1},
        {"folder cannot be flushed", "fsync", EIO, 1, 1, nullptr,
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "ours", 0},
        // Another program renamed its file into place and the swap back fails: nothing is removed.
        {"swap back fails", "renameat2", EIO, 1, 1,
         [](const TestFolder& f) {
             // Puts a foreign file at the path after the state was inspected. The exchange then
             // moves "theirs" to the temporary name, the save sees that it displaced the wrong
             // file, and its attempt to swap back is the call that fails.
             writeFile(f / "theirs.tmp", "theirs");
             ASSERT_EQ(::rename((f / "theirs.tmp").c_str(), (f / "note.md").c_str()), 0);
         },
         std::unexpected(VeltoGuardedSaveError::posixFailure(EIO)), "ours", 1},
    };
    for (const auto& each : cases) {
        TestFolder folder;
        const std::string path = folder / "note.md";
        writeFile(path, "old", 0640); // not owner-only, so the copy calls fchmod
        ScriptedCalls calls;
        calls.fail(each.call, each.error, each.times, each.skip);
        // The inspection isn't given the scripted calls, so it uses up none of the failures or
        // skips meant for the save.
        const auto expecting = VeltoExternalDiskState::inspect(path);
        const auto result = save(
            path, expecting, "ours", false,
            [&] {
                if (each.beforeExchange) each.beforeExchange(folder);
            },
            calls);
        // Compares the whole result, so a row with an empty expected value demands success and the
        // others demand exactly their error.
        EXPECT_EQ(result, each.expected) << each.name;
        EXPECT_EQ(readFile(path), each.targetAfter) << each.name;
        const auto left = namesStartingWith(folder.path(), temporaryPrefix);
        EXPECT_EQ(left.size(), each.temporariesLeft) << each.name;
        if (std::string(each.name) == "swap back fails" && left.size() == 1) {
            // After a failed swap back the temporary name holds the only copy of the other
            // program's contents, so removing it would lose them.
            EXPECT_EQ(readFile(folder / left[0]), "theirs");
        }
    }
    EXPECT_EQ(VeltoGuardedSaveError::posixFailure(EIO).message(),
              "Guarded save failed (POSIX " + std::to_string(EIO) + ").");
}

// Finds out by trying: sets a probe attribute and removes it again, so the file ends as it began.
// If setting fails, the removal isn't attempted and the answer is false.
bool supportsUserAttributes(const std::string& path) {
    return ::setxattr(path.c_str(), "user.velto.probe", "1", 1, 0) == 0 &&
           ::removexattr(path.c_str(), "user.velto.probe") == 0;
}

std::string attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(size));
}

// Saves the same path three times: over a private file, over a readable one, and without carrying
// metadata over. The order matters, since each step starts from the file the previous save left.
TEST(VeltoMacGuardedSave, KeepsTheReplacedFilesMetadataWithFreshTimesAndWritesOwnerOnly) {
    TestFolder folder;
    const std::string path = folder / "private.md";
    writeFile(path, "old", 0600);
    // Sets the exact mode, so the result doesn't depend on the process's umask when the file was
    // created.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const bool attributes = supportsUserAttributes(path);
    if (attributes) {
        ASSERT_EQ(::setxattr(path.c_str(), "user.velto.tag", "blue", 4, 0), 0);
    }
    // One million seconds after the epoch falls in January 1970. A modification time still at that
    // value after the save would mean that the old times had been copied along with the other
    // metadata.
    const struct timespec past[2] = {{1'000'000, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    // Changing the owner needs root, so the ownership checks below run only under the same
    // condition.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }

    mode_t modeWhileWritten = 0;
    // Asks the descriptor itself for its mode while the contents are being written, which is the
    // only moment to see the temporary file's permissions before they are adjusted. The mask 07777
    // drops the file type and keeps the permission, set-id and sticky bits.
    auto contents = [&](int32_t descriptor) {
        struct stat status {};
        ::fstat(descriptor, &status);
        modeWhileWritten = status.st_mode & 07777;
        return writing("new")(descriptor);
    };
    ASSERT_TRUE(VeltoMacGuardedSave::write(path, VeltoExternalDiskState::inspect(path), false,
                                           VeltoMacGuardedSave::defaultPermissions, true, contents)
                    .has_value());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(modeWhileWritten, 0600u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_GT(status.st_mtim.tv_sec, 1'000'000);
    if (attributes) {
        EXPECT_EQ(attribute(path, "user.velto.tag"), "blue");
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }

    // A readable document is still written owner-only and ends with its own mode.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(VeltoMacGuardedSave::write(path, VeltoExternalDiskState::inspect(path), false,
                                           VeltoMacGuardedSave::defaultPermissions, true, contents)
                    .has_value());
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(modeWhileWritten, 0600u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    // Without the flag the file gets the given permissions and none of the old metadata.
    const mode_t previousMask = ::umask(022);
    ASSERT_TRUE(
        VeltoMacGuardedSave::write(path, VeltoExternalDiskState::inspect(path), false, 0640, false, writing("plain"))
            .has_value());
    ::umask(previousMask);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(attribute(path, "user.velto.tag"), "<none>");
    // Skips only at the end, so the checks of mode, times and owner have run even where attributes
    // can't be tested.
    if (!attributes) GTEST_SKIP() << "no user extended attributes in " << folder.path();
}

// Only root can give a file away; a user saving someone else's file keeps
// the file as their own, without the set-user and set-group bits.
TEST(VeltoMacGuardedSave, SetIdBitsGoOnlyWithTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    // Three outcomes of giving the new file to the old owner: it works, it is refused with EPERM,
    // which the save accepts, or it fails with another error, which ends the save.
    struct Case {
        const char* name;
        int fchownError; // 0: the owner is kept
        // Mode expected after a successful save. 06750 keeps the set-id bits with the owner;
        // without them it is 0750. The failing row doesn't use this value.
        mode_t mode;
        bool saves;
    } cases[] = {
        {"owner kept", 0, 06750, true},
        {"owner refused", EPERM, 0750, true},
        {"owner change fails", EIO, 0, false},
    };
    for (const auto& each : cases) {
        TestFolder folder;
        const std::string path = folder / "tool.md";
        writeFile(path, "old");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // Must follow the chown, because changing the owner can clear the set-user and set-group
        // bits.
        ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
        ScriptedCalls calls;
        if (each.fchownError != 0) calls.fail("fchown", each.fchownError);
        const auto result = save(path, VeltoExternalDiskState::inspect(path), "new", false, {}, calls);
        ASSERT_EQ(result.has_value(), each.saves) << each.name;
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        if (each.saves) {
            EXPECT_EQ(status.st_mode & 07777, each.mode) << each.name;
        } else {
            EXPECT_EQ(result.error(), VeltoGuardedSaveError::posixFailure(EIO)) << each.name;
            EXPECT_EQ(readFile(path), "old") << each.name;
        }
        EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty()) << each.name;
    }
}

// Replaces a file that has an extra access entry and compares the stored list byte for byte, so a
// lost, added or altered entry fails the test.
TEST(VeltoMacGuardedSave, KeepsTheAccessControlList) {
    TestFolder folder;
    const std::string path = folder / "shared.md";
    writeFile(path, "old", 0640);
    // Error output is discarded because a missing setfacl or a file system without such lists is
    // an expected reason to skip.
    const std::string command = "setfacl -m u:65534:r '" + path + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no access control lists here";
    const std::string before = attribute(path, "system.posix_acl_access");
    // Without this, a file with no list before and none after would pass the comparison below
    // without proving anything.
    ASSERT_NE(before, "<none>");

    ASSERT_TRUE(save(path, VeltoExternalDiskState::inspect(path), "new").has_value());
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), before);
    EXPECT_EQ(readFile(path), "new");
}

TEST(VeltoMacGuardedSave, AttributeFailuresFailTheSaveButMissingSupportDoesNot) {
    TestFolder folder;
    const std::string path = folder / "tagged.md";
    writeFile(path, "old");
    // The scripted fsetxattr failure can take effect only if there is an attribute to copy, so the
    // test means nothing without support for them.
    if (!supportsUserAttributes(path)) GTEST_SKIP() << "no user extended attributes in " << folder.path();
    ASSERT_EQ(::setxattr(path.c_str(), "user.velto.tag", "blue", 4, 0), 0);
    // EIO and ENOSPC mean an attribute was lost and must stop the save. EOPNOTSUPP means it can't
    // be stored at all, and the save goes on. That row comes last because its save can leave a
    // file without the tag, with nothing to copy for a row after it.
    struct Case {
        int error;
        bool saves;
    } cases[] = {{EIO, false}, {ENOSPC, false}, {EOPNOTSUPP, true}};
    for (const auto& each : cases) {
        ScriptedCalls calls;
        calls.fail("fsetxattr", each.error);
        const auto result = save(path, VeltoExternalDiskState::inspect(path), "new", false, {}, calls);
        EXPECT_EQ(result.has_value(), each.saves) << each.error;
        if (!each.saves) {
            EXPECT_EQ(result.error(), VeltoGuardedSaveError::posixFailure(each.error));
        }
        EXPECT_TRUE(namesStartingWith(folder.path(), temporaryPrefix).empty());
    }
}

} // namespace
} // namespace velto
