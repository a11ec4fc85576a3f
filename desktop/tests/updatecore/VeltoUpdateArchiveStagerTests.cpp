/*
 * Drives VeltoUpdateArchiveStager through the life of a staging root: prepareRoot makes it beside
 * the installed app, an archive is written into it, stage verifies and extracts, and discard or
 * sweepStaleRoots removes it. StagingFixture supplies two bundles, a key pair and a manifest that
 * is rewritten with each archive, so writing must come before staging. InspectedTree skips
 * archives and signatures and puts hand-made trees before inspectExtractedUpdate. Failures are
 * compared with their exact sentences in nearly every case, which shows which step refused.
 */
#include "desktop/updatecore/VeltoUpdateArchiveStager.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sodium.h>

#include "desktop/tests/updatecore/UpdateBundleSupport.hpp"
#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "platform/tests/TestFolder.hpp"
#include "platform/tests/archive/ZipFixture.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::ZipEntry;
using Kind = VeltoUpdateFailure::Kind;

// Wraps a failure of Kind::archive in the storage error that the stager's results carry.
VeltoUpdateStorageError archiveFailure(const char* sentence) {
    return VeltoUpdateStorageError{VeltoUpdateFailure(Kind::archive, sentence)};
}
// One answer for four situations tested below: a missing marker, a changed marker, and an archive
// outside the root or in a subfolder of it.
const auto outside = archiveFailure("The update archive is outside Velto's private staging directory.");

// The entries of a zip holding the tree at `bundle` as "Velto.app", and its file bytes.
std::vector<ZipEntry> entriesOf(const std::string& bundle, uint64_t& bytes) {
    std::vector<ZipEntry> entries;
    bytes = 0;
    // A folder is visited before its contents, so its entry precedes those of the files in it. The
    // order among siblings is unspecified.
    for (const auto& item : std::filesystem::recursive_directory_iterator(bundle)) {
        const std::string name = "Velto.app/" + std::filesystem::relative(item.path(), bundle).string();
        if (item.is_directory()) {
            // The trailing slash marks a folder entry. Folders add nothing to bytes, which sums
            // file contents alone.
            entries.push_back({name + "/", ""});
            continue;
        }
        const std::string data = testing::readFile(item.path());
        bytes += data.size();
        // The mode is a regular file's type bits with 755 or 644, so the main program stays
        // executable once extracted; bin/velto becomes "Velto.app/bin/velto".
        entries.push_back({name, data, 0, (::access(item.path().c_str(), X_OK) == 0 ? 0100755u : 0100644u)});
    }
    return entries;
}

// An installed build 41 beside a signed archive of a sealed build 42.
struct StagingFixture {
    // First, because installed is built from it during initialisation.
    TestFolder folder;
    std::string installed = folder / "Applications/Velto.app";
    std::vector<uint8_t> publicKey = std::vector<uint8_t>(crypto_sign_PUBLICKEYBYTES);
    std::vector<uint8_t> secretKey = std::vector<uint8_t>(crypto_sign_SECRETKEYBYTES);
    VeltoUpdateManifest manifest;
    VeltoUpdateArchiveStager stager;

    StagingFixture() {
        // GoogleTest's fatal assertions return from the enclosing function and cannot be used in a
        // constructor, hence the abort.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        testing::makeBundle(installed, "41", "1.0");
        // Kept outside Applications, so this source tree is not among the items the sweep test
        // lists. Its build and version match the manifest set below.
        testing::makeBundle(folder / "candidate/Velto.app", "42", "1.1");
        manifest.build = 42;
        manifest.version = "1.1";
    }

    // Writes the archive of `entries` at `path` and signs it into the manifest.
    void writeArchive(const std::string& path, const std::vector<ZipEntry>& entries, uint64_t uncompressed) {
        // A failed assertion leaves this function but not the calling test, and the manifest then
        // keeps its earlier values.
        ASSERT_TRUE(testing::makeZip(path, entries));
        // Signature and size must describe the zip as it lies on disk, so the finished file is
        // read back.
        const std::string bytes = testing::readFile(path);
        std::vector<uint8_t> signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), secretKey.data());
        manifest.signature = VeltoUpdateBase64::encode(signature);
        manifest.size = bytes.size();
        // Taken from the caller rather than measured, so that a case can declare a false total
        // under a valid signature.
        manifest.uncompressedSize = uncompressed;
    }
    // The honest case: every file of build 42 with its true total.
    void writeCandidate(const std::string& path) {
        uint64_t bytes = 0;
        const auto entries = entriesOf(folder / "candidate/Velto.app", bytes);
        writeArchive(path, entries, bytes);
    }

    // Uses the manifest as it stands now, so changes made after writeArchive, such as a false
    // signature, take effect.
    VeltoUpdateStorage::Result<VeltoStagedUpdate> stage(const std::string& archive, const std::string& root) {
        return stager.stage(archive, root, manifest, publicKey, installed);
    }
};

TEST(VeltoUpdateArchiveStagerTest, StagesAVerifiedArchiveOnceInAFreshPrivateRoot) {
    StagingFixture fixture;
    const auto root = fixture.stager.prepareRoot(fixture.installed);
    ASSERT_TRUE(root);
    EXPECT_TRUE(std::filesystem::path(*root).filename().string().starts_with(".velto-update-"));
    struct stat rootStatus {};
    struct stat parentStatus {};
    ASSERT_EQ(::lstat(root->c_str(), &rootStatus), 0);
    ASSERT_EQ(::lstat((fixture.folder / "Applications").c_str(), &parentStatus), 0);
    // The mask keeps the setuid, setgid and sticky bits as well, so none of them may be set
    // either.
    EXPECT_EQ(rootStatus.st_mode & 07777, 0700u);
    // A rename works only within one file system, so the root has to share the device of the
    // folder that holds the installed app.
    EXPECT_EQ(rootStatus.st_dev, parentStatus.st_dev);
    EXPECT_EQ(std::filesystem::file_size(*root + "/.velto-update-staging"), 25u);
    EXPECT_EQ(std::filesystem::path(*root).parent_path(), fixture.folder / "Applications");

    const std::string archive = VeltoUpdateArchiveStager::archiveURL(*root);
    EXPECT_EQ(archive, *root + "/Velto-update.zip");
    // The archive goes in after prepareRoot, at the very path archiveURL names; other places are
    // refused in a later test.
    fixture.writeCandidate(archive);
    const auto staged = fixture.stage(archive, *root);
    ASSERT_TRUE(staged) << staged.error().description();
    EXPECT_EQ(*staged, (VeltoStagedUpdate{fixture.manifest, *root, *root + "/extracted/Velto.app"}));
    EXPECT_EQ(testing::readFile(*root + "/extracted/Velto.app/bin/velto"), testing::readFile(fixture.folder / "candidate/Velto.app/bin/velto"));

    // The first run left the extracted folder behind. Staging again into the same root must fail
    // rather than mix two extractions.
    EXPECT_EQ(fixture.stage(archive, *root).error(), archiveFailure("The update extraction directory was not fresh."));
    fixture.stager.discard(*root);
    EXPECT_FALSE(std::filesystem::exists(*root));
}

TEST(VeltoUpdateArchiveStagerTest, FailuresOfEachStepReachTheCaller) {
    StagingFixture fixture;
    uint64_t bytes = 0;
    auto entries = entriesOf(fixture.folder / "candidate/Velto.app", bytes);
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        uint64_t uncompressed;
        VeltoUpdateStorageError expected;
    };
    auto withLink = entries;
    // Mode 0120777 makes the entry a symbolic link whose data is its target. It sits several
    // folders deep, so looking at the top level alone would miss it.
    withLink.push_back({"Velto.app/lib/a/b/c/link", "../../velto", 0, 0120777});
    auto withExtra = entries;
    // One byte outside Velto.app. Its row declares bytes + 1, so the total is right and the extra
    // top-level item is the reason for refusal.
    withExtra.push_back({".DS_Store", "x"});
    const Case cases[] = {
        {"size off by one", entries, bytes + 1, archiveFailure("The extracted update has the wrong uncompressed size.")},
        {"more than declared", entries, bytes - 1, archiveFailure("The extracted update has the wrong uncompressed size.")},
        {"a link", withLink, bytes, archiveFailure("The update archive contains a symbolic link.")},
        {"a second top-level item", withExtra, bytes + 1, archiveFailure("The update archive must contain exactly one Velto.app.")},
        {"unsealed extra file", [&] {
             auto extra = entries;
             // Also one byte and declared as such, but inside the bundle: size and layout are
             // fine, and the code signature has to notice it.
             extra.push_back({"Velto.app/extra", "e"});
             return extra;
         }(), bytes + 1,
         VeltoUpdateStorageError{VeltoUpdateFailure(Kind::codeIdentity,
                                                    "The downloaded Velto code signature is invalid. a file is not sealed")}},
    };
    for (const auto& test : cases) {
        // A new root for each case, since a root that has been extracted into is not accepted
        // again.
        const auto root = fixture.stager.prepareRoot(fixture.installed);
        ASSERT_TRUE(root);
        // Signs each altered archive afresh, so it passes signature verification and fails at the
        // later step under test.
        fixture.writeArchive(VeltoUpdateArchiveStager::archiveURL(*root), test.entries, test.uncompressed);
        EXPECT_EQ(fixture.stage(VeltoUpdateArchiveStager::archiveURL(*root), *root).error(), test.expected) << test.label;
    }

    const auto root = fixture.stager.prepareRoot(fixture.installed);
    fixture.writeCandidate(VeltoUpdateArchiveStager::archiveURL(*root));
    // Has the right length but signs nothing. It must be set after writeCandidate, which stores a
    // valid signature in the manifest.
    fixture.manifest.signature = VeltoUpdateBase64::encode(std::vector<uint8_t>(64, 1));
    EXPECT_EQ(fixture.stage(VeltoUpdateArchiveStager::archiveURL(*root), *root).error().failure()->kind(), Kind::signature);
}

TEST(VeltoUpdateArchiveStagerTest, OnlyAMarkedRootHoldingTheArchiveIsStagedOrDiscarded) {
    StagingFixture fixture;
    struct Case {
        const char* label;
        std::function<std::string(const std::string& root)> change; // gives the archive's path
    };
    const Case cases[] = {
        {"marker removed", [](const std::string& root) {
             std::filesystem::remove(root + "/.velto-update-staging");
             return VeltoUpdateArchiveStager::archiveURL(root);
         }},
        {"marker changed", [](const std::string& root) {
             // This text is 25 bytes long, the same as the real marker, so a comparison of length
             // alone would not notice the change.
             testing::writeFile(root + "/.velto-update-staging", "Velto updater staging v2\n");
             return VeltoUpdateArchiveStager::archiveURL(root);
         }},
        {"archive outside the root", [&](const std::string&) { return fixture.folder / "Velto-update.zip"; }},
        {"archive in a folder of the root", [](const std::string& root) {
             // The archive is still somewhere below the root, but it has to lie directly in it.
             std::filesystem::create_directory(root + "/sub");
             return root + "/sub/Velto-update.zip";
         }},
    };
    for (const auto& test : cases) {
        const auto root = fixture.stager.prepareRoot(fixture.installed);
        ASSERT_TRUE(root);
        const std::string archive = test.change(*root);
        // The archive is good and correctly signed wherever it lands, so the marker or the
        // location must cause the refusal.
        fixture.writeCandidate(archive);
        EXPECT_EQ(fixture.stage(archive, *root).error(), outside) << test.label;
        // The refusal has to come before anything is extracted.
        EXPECT_FALSE(std::filesystem::exists(*root + "/extracted")) << test.label;
        fixture.stager.discard(*root);
        // The first two cases damage the marker, so discard must leave their roots alone; the last
        // two keep it and lose theirs. Comparing with std::string compares the text, where two
        // char pointers would compare addresses.
        EXPECT_EQ(std::filesystem::exists(*root), test.label != std::string("archive outside the root") &&
                                                      test.label != std::string("archive in a folder of the root"))
            << test.label << ": only a marked root is removed";
    }
}

// Sets access and modification time back by the given hours: 25 becomes 90000 seconds before the
// present. Links are not followed, so a link gets the time itself and its target keeps its own.
void age(const std::string& path, double hours) {
    const timespec now{::time(nullptr) - static_cast<time_t>(hours * 3600), 0};
    const timespec times[2] = {now, now};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(VeltoUpdateArchiveStagerTest, SweepRemovesOnlyAbandonedMarkedRoots) {
    StagingFixture fixture;
    const std::string parent = fixture.folder / "Applications";
    // Backdates the marker and not the root folder, whose own time stays recent.
    const auto made = [&](double markerHours) {
        const auto root = fixture.stager.prepareRoot(fixture.installed);
        age(*root + "/.velto-update-staging", markerHours);
        return *root;
    };
    // 25 hours is swept and 23 is kept, which places the age limit between the two.
    const std::string stale = made(25);
    const std::string young = made(23);
    const std::string handedOver = made(25);
    // A recent handoff file protects a root even though its marker is old.
    testing::writeFile(handedOver + "/install-handoff.json", "{}");
    const std::string oldHandoff = made(25);
    testing::writeFile(oldHandoff + "/install-handoff.json", "{}");
    // At 26 hours the handoff file no longer protects the root, which is therefore missing from
    // the expected set.
    age(oldHandoff + "/install-handoff.json", 26);
    // Has the prefix of a staging root but no marker, so it must stay.
    const std::string unmarked = parent + "/.velto-update-unmarked";
    std::filesystem::create_directory(unmarked);
    const std::string linked = made(25);
    // The rename keeps the marker's content and old time, so following the link would find a valid
    // stale marker. The root must stay because the marker is a link.
    std::filesystem::rename(linked + "/.velto-update-staging", fixture.folder / "marker");
    std::filesystem::create_symlink(fixture.folder / "marker", linked + "/.velto-update-staging");
    age(linked + "/.velto-update-staging", 25);
    // Lacks the leading dot of a staging root's name, and has no marker either.
    const std::string otherName = parent + "/velto-update-other";
    std::filesystem::create_directory(otherName);

    fixture.stager.sweepStaleRoots(fixture.installed);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(parent)) left.insert(entry.path().string());
    // Compares the whole folder, so a wrongly removed neighbour, the installed app included, fails
    // the test just as a forgotten root does.
    EXPECT_EQ(left, (std::set<std::string>{fixture.installed, young, handedOver, unmarked, linked, otherName}));
}

// A bundle tree to inspect, made item by item.
struct InspectedTree {
    TestFolder folder;
    std::string bundle = folder / "Velto.app";
    // Five bytes, which is the default total in inspect and in the table below.
    InspectedTree() { testing::putFile(bundle + "/bin/velto", "12345"); }
    // Passes the folder that holds Velto.app, as the top level is inspected too. Success gives the
    // path of the bundle.
    VeltoUpdateStorage::Result<std::string> inspect(uint64_t expected = 5) const {
        return VeltoUpdateArchiveStager::inspectExtractedUpdate(folder.path(), expected);
    }
};

TEST(VeltoUpdateArchiveStagerTest, InspectionJudgesEveryItemOfTheTree) {
    struct Case {
        const char* label;
        std::function<void(const InspectedTree&)> change;
        std::optional<VeltoUpdateStorageError> expected; // none: accepted
        // A row overrides this when it changes the byte count or tests a false one: a hidden file
        // of one byte makes 5 + 1 = 6, while the unchanged tree declared as 6 is refused.
        uint64_t total = 5;
    };
    const Case cases[] = {
        {"plain", [](const InspectedTree&) {}, std::nullopt},
        {"empty folder", [](const InspectedTree& t) { std::filesystem::create_directories(t.bundle + "/empty/too"); },
         std::nullopt},
        {"hidden file counts", [](const InspectedTree& t) { testing::putFile(t.bundle + "/.h", "h"); }, std::nullopt, 6},
        {"total off by one", [](const InspectedTree&) {}, archiveFailure("The extracted update has the wrong uncompressed size."), 6},
        {"hard link", [](const InspectedTree& t) { std::filesystem::create_hard_link(t.bundle + "/bin/velto", t.folder / "../twin-" + std::to_string(::getpid())); },
         archiveFailure("The update archive contains an unsafe linked file.")},
        {"FIFO", [](const InspectedTree& t) { ::mkfifo((t.bundle + "/fifo").c_str(), 0600); },
         archiveFailure("The update archive contains an unsupported filesystem item.")},
        {"deep link", [](const InspectedTree& t) {
             // Four folders down, so the walk has to reach every level.
             std::filesystem::create_directories(t.bundle + "/a/b/c/d");
             std::filesystem::create_symlink("/etc", t.bundle + "/a/b/c/d/link");
         }, archiveFailure("The update archive contains a symbolic link.")},
        {"second top-level item", [](const InspectedTree& t) { testing::putFile(t.folder / ".DS_Store", "x"); },
         archiveFailure("The update archive must contain exactly one Velto.app.")},
        {"bundle is a link", [](const InspectedTree& t) {
             // The bundle itself must be a real directory; a link to one is refused even though
             // the target exists.
             std::filesystem::remove_all(t.bundle);
             std::filesystem::create_directory_symlink("/", t.bundle);
         }, archiveFailure("The update's Velto.app is not a regular application directory.")},
        {"bundle is a file", [](const InspectedTree& t) {
             std::filesystem::remove_all(t.bundle);
             testing::putFile(t.bundle, "x");
         }, archiveFailure("The update's Velto.app is not a regular application directory.")},
    };
    for (const auto& test : cases) {
        // Built anew for each case, because the changes are destructive.
        InspectedTree tree;
        test.change(tree);
        const auto result = tree.inspect(test.total);
        if (!test.expected) EXPECT_EQ(result, tree.bundle) << test.label;
        else EXPECT_EQ(result, std::unexpected(*test.expected)) << test.label;
        // The second name of the hard-linked file lies beside the test folder, so that the tree
        // still has one top-level item, and is removed separately here. The process id keeps
        // parallel runs apart. Cases that made no such file are unaffected.
        std::filesystem::remove(tree.folder / "../twin-" + std::to_string(::getpid()));
    }
}

// Folders count as items as well as files, but Velto.app itself does not.
TEST(VeltoUpdateArchiveStagerTest, InspectionCountsAtMost32767ItemsInsideTheBundle) {
    InspectedTree tree;
    // bin and bin/velto are two items; empty files fill the rest.
    for (int index = 0; index < 32767 - 2; ++index) {
        // The files are empty, so the total stays at five bytes however many there are.
        const int file = ::open((tree.bundle + "/" + std::to_string(index)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    // 2 + 32765 makes exactly 32767 items, the largest number accepted.
    EXPECT_EQ(tree.inspect(), tree.bundle);
    // Item 32768 is empty too, so the count is the one thing that can cause the refusal.
    testing::putFile(tree.bundle + "/one-more", "");
    EXPECT_EQ(tree.inspect(), std::unexpected(archiveFailure("The extracted update exceeds Velto's file-count limit.")));
}

} // namespace
} // namespace velto
