/*
 * Builds small zip archives with python3, extracts them with ZipExtractor and checks what reaches
 * the disk or which error comes back. The tests create the output folder themselves and start from
 * one set of limits, which they tighten where a refusal is wanted. A successful extraction is
 * compared with bsdtar's as a map of paths to bytes; a refused one by its error and by what was
 * left behind. python3 and bsdtar must both be found by the shell.
 */
#include "platform/archive/ZipExtractor.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/tests/TestFolder.hpp"
#include "platform/tests/archive/ZipFixture.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::ZipEntry;
using Error = ZipExtractionError;

// Filled by position, so the values must keep the order of the struct's members. The declared size
// acts as a ceiling: the valid archive holds little more than 300,000 bytes and passes with 1 <<
// 20.
ZipExtractionLimits limits(uint64_t expectedBytes = 1 << 20) {
    return {"Velto.app", 32768, uint64_t{1} << 30, expectedBytes, 120, {}};
}

// Every item below `folder`: relative path → bytes ("/" for a folder).
std::map<std::string, std::string> tree(const std::string& folder) {
    // A sorted map makes two trees comparable whatever order the folders are walked in. Modes are
    // not recorded, so they need checks of their own.
    std::map<std::string, std::string> items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            items[path] = "/";
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        items[path] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return items;
}

// The mask keeps the set-ID and sticky bits, so a file left at 04755 would not pass for 0755. When
// lstat fails the zeroed status gives 0, which matches no expected mode.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Folders such as bin and lib/deep have no entry of their own, so the extractor has to create them
// from the file paths. A mode of 0 leaves the choice to the fixture.
const std::vector<ZipEntry> validEntries = {
    {"Velto.app/", ""},
    {"Velto.app/bin/velto", "#!/bin/sh\n", 0, 0100755},
    {"Velto.app/bin/helper", "set-uid\n", 0, 0104755},
    {"Velto.app/share/velto/Info.plist", "<plist/>"},
    {"Velto.app/share/velto/.hidden", "h"},
    {"Velto.app/lib/deep/er/still/data.bin", "", 300000},
    {"Velto.app/empty/", ""},
    // The zip reader takes every type but a folder and a link for a regular file.
    {"Velto.app/fifo", "", 0, 010644},
};

TEST(ZipExtractorTest, ValidArchiveComesOutAsTheSystemToolWritesIt) {
    TestFolder folder;
    const std::string archive = folder / "update.zip";
    ASSERT_TRUE(testing::makeZip(archive, validEntries));
    std::filesystem::create_directory(folder / "ours");
    ASSERT_TRUE(ZipExtractor::extract(archive, folder / "ours", limits()));
    const auto ours = tree(folder / "ours");
    EXPECT_EQ(ours.at("Velto.app/lib/deep/er/still/data.bin"), std::string(300000, 'x'));
    EXPECT_EQ(ours.at("Velto.app/empty"), "/");
    EXPECT_EQ(modeOf(folder / "ours/Velto.app/bin/velto"), 0755u);
    EXPECT_EQ(modeOf(folder / "ours/Velto.app/bin/helper"), 0755u) << "never a set-ID bit";
    EXPECT_EQ(modeOf(folder / "ours/Velto.app/share/velto/Info.plist"), 0644u);
    EXPECT_EQ(modeOf(folder / "ours/Velto.app/lib/deep"), 0755u);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "ours/Velto.app/fifo"));

    // The peer gets its own folder, so neither extraction can supply a file that the other failed
    // to write.
    std::filesystem::create_directory(folder / "peer");
    const auto [output, status] = testing::runShellCommand("bsdtar -xf " + testing::shellQuoted(archive) + " -C " +
                                                           testing::shellQuoted(folder / "peer") + " 2>&1");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(ours, tree(folder / "peer"));
}

TEST(ZipExtractorTest, EntriesAreCheckedBeforeAnythingOfThemIsWritten) {
    const std::string deep = "Velto.app/a/b/c/d/";
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        Error expected;
    };
    // In the __MACOSX case a good entry comes first, so the whole list has to be judged and not
    // just its start. The link's data is its target: five steps up from Velto.app/a/b/c/d lead out
    // of the bundle.
    const Case cases[] = {
        {"metadata folder beside the bundle", {{"Velto.app/x", "x"}, {"__MACOSX/._x", "m"}}, Error::notSingleItem},
        {"hidden file beside the bundle", {{".DS_Store", "d"}, {"Velto.app/x", "x"}}, Error::notSingleItem},
        {"another bundle name", {{"Other.app/x", "x"}}, Error::notSingleItem},
        {"absolute path", {{"/abs", "x"}}, Error::failed},
        {"parent path", {{"../x", "x"}}, Error::failed},
        {"escape through the bundle", {{"Velto.app/../../x", "x"}}, Error::failed},
        {"empty component", {{"Velto.app//x", "x"}}, Error::failed},
        {"link at depth 5", {{deep + "link", "../../../../../etc/passwd", 0, 0120777}}, Error::symbolicLink},
        {"one name twice", {{"Velto.app/x", "one"}, {"Velto.app/x", "two"}}, Error::failed},
        {"name that is not UTF-8", {{"Velto.app/@BAD@", "x", 0, 0, true}}, Error::failed},
    };
    for (const auto& test : cases) {
        TestFolder folder;
        ASSERT_TRUE(testing::makeZip(folder / "a.zip", test.entries)) << test.label;
        std::filesystem::create_directory(folder / "out");
        const auto result = ZipExtractor::extract(folder / "a.zip", folder / "out", limits());
        ASSERT_FALSE(result) << test.label;
        EXPECT_EQ(result.error(), test.expected) << test.label;
        // From "out", both "../x" and "Velto.app/../../x" would land here, beside the output
        // folder.
        EXPECT_FALSE(std::filesystem::exists(folder / "x")) << test.label;
        EXPECT_FALSE(std::filesystem::exists(folder / "out/x")) << test.label;
    }
}

TEST(ZipExtractorTest, LimitsStopTheWritingAtOnce) {
    TestFolder folder;
    const std::string archive = folder / "big.zip";
    ASSERT_TRUE(testing::makeZip(archive, {{"Velto.app/a", "", 2 << 20}, {"Velto.app/b", "b"}}));
    std::filesystem::create_directory(folder / "out");
    EXPECT_EQ(ZipExtractor::extract(archive, folder / "out", limits(1 << 20)).error(), Error::wrongSize);
    // The first entry holds 2 MiB against 1 MiB declared, so it is cut at 1048576 bytes. The
    // partial file stays after the error, which is why the folder is cleared before each further
    // run.
    EXPECT_EQ(std::filesystem::file_size(folder / "out/Velto.app/a"), 1u << 20) << "nothing past the declared size";
    EXPECT_FALSE(std::filesystem::exists(folder / "out/Velto.app/b"));

    // The declared size now covers the whole first entry, so the stop at 1000 bytes can come from
    // maximumBytes alone.
    auto small = limits(2 << 20);
    small.maximumBytes = 1000;
    std::filesystem::remove_all(folder / "out");
    std::filesystem::create_directory(folder / "out");
    EXPECT_EQ(ZipExtractor::extract(archive, folder / "out", small).error(), Error::tooManyBytes);
    EXPECT_EQ(std::filesystem::file_size(folder / "out/Velto.app/a"), 1000u);

    // Items: the bundle folder, "sub" (implicit) and three files fit five.
    const std::string many = folder / "many.zip";
    ASSERT_TRUE(testing::makeZip(many, {{"Velto.app/sub/1", "1"}, {"Velto.app/2", "2"}, {"Velto.app/3", "3"}}));
    for (const auto& [allowed, fits] : {std::pair{int64_t{5}, true}, std::pair{int64_t{4}, false}}) {
        // Three files of one byte each use up the declared size exactly, which leaves the item
        // count as the one limit that can fail.
        auto counted = limits(3);
        counted.maximumItems = allowed;
        std::filesystem::remove_all(folder / "out");
        std::filesystem::create_directory(folder / "out");
        const auto result = ZipExtractor::extract(many, folder / "out", counted);
        EXPECT_EQ(result.has_value(), fits) << allowed;
        if (!fits) {
            EXPECT_EQ(result.error(), Error::tooManyItems);
        }
    }
}

TEST(ZipExtractorTest, DeadlineIsCheckedOnTheInjectedClock) {
    TestFolder folder;
    const std::string archive = folder / "slow.zip";
    ASSERT_TRUE(testing::makeZip(archive, {{"Velto.app/a", "", 1 << 20}, {"Velto.app/b", "", 1 << 20}}));
    double clock = 0;
    auto timed = limits(2 << 20);
    // This clock moves only when it is asked, so timedOut shows that the extractor keeps looking
    // at it during the work, however fast the machine is.
    timed.now = [&clock] { return clock += 10; }; // every look at the clock costs ten seconds
    std::filesystem::create_directory(folder / "out");
    EXPECT_EQ(ZipExtractor::extract(archive, folder / "out", timed).error(), Error::timedOut);
    // With the clock standing still the same archive passes, its two entries of 1 MiB filling the
    // declared 2 MiB exactly. The error above was therefore due to time and not to size.
    clock = 0;
    timed.now = [&clock] { return clock; };
    std::filesystem::remove_all(folder / "out");
    std::filesystem::create_directory(folder / "out");
    EXPECT_TRUE(ZipExtractor::extract(archive, folder / "out", timed));
}

} // namespace
} // namespace velto
