/*
 * Exercises how an update bundle is judged before it may replace the installed copy. The tests
 * build real folders on disk, break one thing at a time and compare the exact failure returned.
 * They climb from parsing the build number, through reading Info.plist, to validating a candidate
 * against an installed copy and its identity record. The record's own JSON form and the install
 * step that writes it are covered last. Order matters in the setups: a bundle is sealed first and
 * altered afterwards, since sealing again would record the altered files as correct.
 */
#include "desktop/updatecore/VeltoUpdateCodeIdentity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "desktop/tests/updatecore/UpdateBundleSupport.hpp"
#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using testing::makeBundle;
using testing::putFile;
using Kind = VeltoUpdateFailure::Kind;

// Failures compare by kind and sentence, so expectations built here pin the exact wording as well
// as the codeIdentity kind.
VeltoUpdateFailure identity(const std::string& sentence) { return {Kind::codeIdentity, sentence}; }

const auto notValid = identity("The update is not a valid Velto application bundle.");
const auto unreadable = identity("The update's Info.plist could not be read.");
const auto overLimit = identity("The update's Info.plist exceeds Velto's metadata limit.");

// A build is ASCII digits with at most one leading plus, and must be above zero.
// 18446744073709551615 is the largest value a uint64_t holds, so the next number has to be refused
// rather than wrap round to 0. Digits of other scripts are refused too.
TEST(VeltoUpdateCodeIdentityTest, BuildNumbersAreStrictDecimal) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"42", 42}, {"+42", 42}, {"18446744073709551615", UINT64_MAX}, {"0", std::nullopt}, {"+0", std::nullopt},
        {"1.2", std::nullopt}, {" 42", std::nullopt}, {"42 ", std::nullopt}, {"18446744073709551616", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt}, {"٤٢", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(VeltoUpdateCodeIdentity::parseBuild(text), expected) << text;
}

// One bundle is reused throughout: its Info.plist is overwritten for each row, then the bundle
// itself is renamed and its plist replaced by a FIFO and finally removed.
TEST(VeltoUpdateCodeIdentityTest, MetadataIsReadByTheRules) {
    TestFolder folder;
    const std::string bundle = folder / "Velto.app";
    makeBundle(bundle, "42", "1.0", "ABCDE12345", false);
    const std::string plist = BundleLayout::infoPropertyList(bundle);
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(bundle), (VeltoUpdateBundleMetadata{"com.tessarwick.velto", "velto", 42, "1.0"}));

    // XML padded with a comment to an exact size.
    const auto padded = [](std::size_t size) {
        // The comment takes up exactly the bytes still lacking: "<!--" and "-->" are 7 characters,
        // so text.size() + 7 + (size - text.size() - 7) gives size. The requested size must be at
        // least text.size() + 7, or the unsigned subtraction wraps round.
        std::string text = testing::infoPropertyList("42");
        const std::string comment = "<!--" + std::string(size - text.size() - 7, 'p') + "-->";
        // The comment goes in before the root element, where XML allows one, so the property
        // list's contents stay the same and size is all that varies.
        return text.insert(text.find("<plist"), comment);
    };
    PropertyList array = PropertyList::array();
    array.append("x");
    PropertyList big = PropertyList::dictionary();
    big.set("CFBundleIdentifier", "com.tessarwick.velto");
    // The 40000 bytes of data bring the file to about 40 KB, far below the 1 MiB limit, so the
    // failure expected for it is not the size one.
    big.set("Padding", PropertyList::Data(40000, 7));
    const auto binary = PropertyListCoding::write(big, PropertyListCoding::Format::binary);
    const auto arrayBytes = PropertyListCoding::write(array, PropertyListCoding::Format::xml);
    struct Case {
        const char* label;
        std::string contents;
        // Holds either the build number that must be read or the exact failure that must come
        // back.
        std::expected<uint64_t, VeltoUpdateFailure> expected;
    };
    // The rows separate four outcomes. A size of 0 or above 1048576 bytes gives the limit
    // sentence, and exactly 1048576 still passes. Contents that cannot be taken as an XML property
    // list are unreadable, and an array at the top is malformed. Wrong or missing values make the
    // bundle invalid, even the integer 42 where the string "42" is required. An executable name
    // with a slash is invalid as a name, whereas a plain name with no regular file behind it is
    // reported as a missing executable.
    const Case cases[] = {
        {"+42", testing::infoPropertyList("+42"), 42},
        {"0", testing::infoPropertyList("0"), std::unexpected(notValid)},
        {"1.2", testing::infoPropertyList("1.2"), std::unexpected(notValid)},
        {"space before", testing::infoPropertyList(" 42"), std::unexpected(notValid)},
        {"space after", testing::infoPropertyList("42 "), std::unexpected(notValid)},
        {"2^64", testing::infoPropertyList("18446744073709551616"), std::unexpected(notValid)},
        {"empty build", testing::infoPropertyList(""), std::unexpected(notValid)},
        {"build as a number", testing::infoPropertyList("42", "1.0", {{"CFBundleVersion", PropertyList(int64_t{42})}}),
         std::unexpected(notValid)},
        {"no short version", testing::infoPropertyList("42", "1.0", {{"CFBundleShortVersionString", std::nullopt}}),
         std::unexpected(notValid)},
        {"another identifier", testing::infoPropertyList("42", "1.0", {{"CFBundleIdentifier", PropertyList("com.tessarwick.velto2")}}),
         std::unexpected(notValid)},
        {"package FMWK", testing::infoPropertyList("42", "1.0", {{"CFBundlePackageType", PropertyList("FMWK")}}),
         std::unexpected(notValid)},
        {"executable ../velto", testing::infoPropertyList("42", "1.0", {{"CFBundleExecutable", PropertyList("../velto")}}),
         std::unexpected(notValid)},
        {"executable a/b", testing::infoPropertyList("42", "1.0", {{"CFBundleExecutable", PropertyList("a/b")}}),
         std::unexpected(notValid)},
        {"executable names a folder", testing::infoPropertyList("42", "1.0", {{"CFBundleExecutable", PropertyList("tools")}}),
         std::unexpected(identity("The update is missing its Velto executable."))},
        {"executable missing", testing::infoPropertyList("42", "1.0", {{"CFBundleExecutable", PropertyList("gone")}}),
         std::unexpected(identity("The update is missing its Velto executable."))},
        {"0 bytes", "", std::unexpected(overLimit)},
        {"exactly 1 MiB", padded(1048576), 42},
        {"1 MiB + 1", padded(1048577), std::unexpected(overLimit)},
        {"binary of 40 KB", std::string(binary->begin(), binary->end()), std::unexpected(unreadable)},
        {"not a property list", "{\"CFBundleVersion\":\"42\"}", std::unexpected(unreadable)},
        {"top level an array", std::string(arrayBytes->begin(), arrayBytes->end()),
         std::unexpected(identity("The update's Info.plist is malformed."))},
    };
    // Makes the "tools" row meaningful: without this folder the name would simply be missing, and
    // the row would repeat the "gone" one.
    std::filesystem::create_directories(bundle + "/bin/tools");
    for (const auto& test : cases) {
        testing::putFile(plist, test.contents);
        const auto metadata = VeltoUpdateCodeIdentity::metadata(bundle);
        if (test.expected) {
            // ASSERT leaves the test on failure, which keeps the next line from reading a build
            // out of a result that holds none.
            ASSERT_TRUE(metadata) << test.label << ": " << metadata.error().errorDescription();
            EXPECT_EQ(metadata->build, *test.expected) << test.label;
        } else {
            EXPECT_EQ(metadata.error(), test.expected.error()) << test.label;
        }
    }

    // Puts a good plist back after the last failing row, so that the folder's name is the one
    // thing wrong in the next check.
    testing::putFile(plist, testing::infoPropertyList("42"));
    const std::string other = folder / "Velto";
    std::filesystem::rename(bundle, other);
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(other).error(), notValid) << "a folder not ending in .app";
    // The plist has to go first because mkfifo fails when the path already exists.
    std::filesystem::remove(other + "/share/velto/Info.plist");
    ::mkfifo((other + "/share/velto/Info.plist").c_str(), 0600);
    // The .app name must be back before the next check, or the name would be refused and the FIFO
    // never reached. Opening a FIFO for reading normally waits for a writer, and none exists here,
    // so a plain blocking open would hang the test.
    std::filesystem::rename(other, bundle);
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(bundle).error(), unreadable) << "a FIFO, read without blocking";
    std::filesystem::remove(plist);
    EXPECT_EQ(VeltoUpdateCodeIdentity::metadata(bundle).error(), unreadable) << "missing";
}

// An installed copy of build 41 and a candidate of build 42, both sealed.
struct Candidates {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    TestFolder folder;
    std::string installed = folder / "installed/Velto.app";
    std::string candidate = folder / "staged/Velto.app";

    // An empty team seals the bundle without a publisher. Passing different teams gives two copies
    // that are each sealed correctly but do not belong together.
    explicit Candidates(const std::string& installedTeam = "ABCDE12345", const std::string& candidateTeam = "ABCDE12345") {
        makeBundle(installed, "41", "1.0", installedTeam);
        makeBundle(candidate, "42", "1.1", candidateTeam);
    }
    // The defaults announce just what the constructor puts in the candidate, so a plain validate()
    // tests the bundles and explicit arguments test the announcement.
    std::expected<void, VeltoUpdateFailure> validate(uint64_t build = 42, const std::string& version = "1.1") const {
        return VeltoUpdateCodeIdentity::validateCandidate(candidate, installed, build, version);
    }
    void reseal(const std::string& bundle, const std::string& team = "ABCDE12345") const {
        ASSERT_TRUE(VeltoCodeIdentityRecord::seal(bundle, "com.tessarwick.velto", team));
    }
};

// The candidate has to carry the announced build and version, and that build has to be above the
// installed 41. Each of these failures gives the same sentence.
TEST(VeltoUpdateCodeIdentityTest, CandidateMustBeTheAnnouncedNewerBuild) {
    const auto mismatch = identity("The update's bundle identity or version does not match its manifest.");
    Candidates same;
    EXPECT_TRUE(same.validate()) << same.validate().error().errorDescription();
    struct Case {
        const char* label;
        std::string candidateBuild;
        uint64_t announcedBuild;
        std::string announcedVersion;
    };
    // In the first two rows the announcement agrees with the candidate, so 41 and 40 fail only
    // against the installed 41. In the third, 43 is newer than 41 but 42 was announced. In the
    // last the build is right and version 1.1 differs from the announced 1.2.
    const Case cases[] = {
        {"the same build", "41", 41, "1.1"},
        {"a lower build", "40", 40, "1.1"},
        {"not the announced build", "43", 42, "1.1"},
        {"another version", "42", 42, "1.2"},
    };
    for (const auto& test : cases) {
        Candidates pair;
        // Built over the candidate from the constructor, with its own build number in place of 42;
        // the installed copy stays at 41.
        makeBundle(pair.candidate, test.candidateBuild, "1.1");
        EXPECT_EQ(pair.validate(test.announcedBuild, test.announcedVersion).error(), mismatch) << test.label;
    }
}

// Each row spoils one copy after sealing or seals the two with chosen teams. The sentence shows
// which step refused: opening a record, checking the installed or the downloaded seal, reading the
// installed requirement, comparing the two identities, or judging the publisher ID.
TEST(VeltoUpdateCodeIdentityTest, IdentityRecordsDecideTheCandidate) {
    const std::string modified = "a sealed file is missing or was modified";
    struct Case {
        const char* label;
        // Const protects the paths held in the struct, not the files they name, so a change may
        // freely edit either bundle on disk. Null means that the teams alone make the case.
        std::function<void(const Candidates&)> change;
        std::string installedTeam = "ABCDE12345";
        std::string candidateTeam = "ABCDE12345";
        std::string expected;
    };
    const Case cases[] = {
        {"no record", [](const Candidates& c) { std::filesystem::remove(BundleLayout::codeIdentity(c.candidate)); },
         {}, {}, "The application code signature could not be opened. the identity record is missing"},
        {"malformed record", [](const Candidates& c) { putFile(BundleLayout::codeIdentity(c.candidate), "{\"schema\":1}"); },
         {}, {}, "The application code signature could not be opened. the identity record is malformed"},
        {"record of schema 2",
         [](const Candidates& c) { putFile(BundleLayout::codeIdentity(c.candidate), "{\"files\":[],\"schema\":2}"); },
         {}, {}, "The application code signature could not be opened. the identity record is malformed"},
        {"record is a folder", [](const Candidates& c) {
             // The record file has to be removed first, since a folder cannot be created where a
             // file stands. This row spoils the installed copy, yet the sentence is the one used
             // for a candidate's bad record.
             std::filesystem::remove(BundleLayout::codeIdentity(c.installed));
             std::filesystem::create_directory(BundleLayout::codeIdentity(c.installed));
         }, {}, {}, "The application code signature could not be opened. the identity record cannot be read"},
        {"changed byte in the candidate", [](const Candidates& c) { putFile(c.candidate + "/lib/velto/libdata.so", std::string(70000, 'l') + "43"); },
         {}, {}, "The downloaded Velto code signature is invalid. " + modified},
        {"changed byte in the installed copy", [](const Candidates& c) { putFile(c.installed + "/lib/velto/libdata.so", std::string(70000, 'L') + "41"); },
         {}, {}, "The installed Velto code signature is invalid. " + modified},
        {"sealed file removed", [](const Candidates& c) { std::filesystem::remove(c.candidate + "/share/velto/Fonts/.hidden"); },
         {}, {}, "The downloaded Velto code signature is invalid. " + modified},
        {"unlisted file", [](const Candidates& c) { putFile(c.candidate + "/share/velto/extra", "x"); },
         {}, {}, "The downloaded Velto code signature is invalid. a file is not sealed"},
        {"link five folders deep", [](const Candidates& c) {
             // Five steps up from a/b/c/d/e lead to the bundle's root, so the link points at the
             // bundle's own executable. It is refused all the same: what counts is that it is a
             // link, at whatever depth, not where it leads.
             std::filesystem::create_directories(c.candidate + "/a/b/c/d/e");
             std::filesystem::create_symlink("../../../../../bin/velto", c.candidate + "/a/b/c/d/e/link");
         }, {}, {}, "The downloaded Velto code signature is invalid. the bundle holds a link or a special file"},
        {"hard link", [](const Candidates& c) {
             // The second name lies outside the bundle and the bytes of bin/velto are unchanged,
             // so the digest still matches. The file is refused because it now has more than one
             // link.
             std::filesystem::create_hard_link(c.candidate + "/bin/velto", c.folder / "outside");
         }, {}, {}, "The downloaded Velto code signature is invalid. the bundle holds a link or a special file"},
        {"FIFO", [](const Candidates& c) { ::mkfifo((c.candidate + "/fifo").c_str(), 0600); },
         {}, {}, "The downloaded Velto code signature is invalid. the bundle holds a link or a special file"},
        {"installed copy without a team", nullptr, "", "", "The update does not carry Velto's publisher identity."},
        {"candidate of another team", nullptr, "ABCDE12345", "ZYXWV98765",
         "The update was not signed by the installed Velto identity. the identifier or publisher differs"},
        {"candidate without a team", nullptr, "ABCDE12345", "",
         "The update was not signed by the installed Velto identity. the identifier or publisher differs"},
        {"team of 9", nullptr, "ABCDE1234", "ABCDE1234", "The installed Velto has a malformed publisher ID."},
        {"team of 11", nullptr, "ABCDE123456", "ABCDE123456", "The installed Velto has a malformed publisher ID."},
        {"team in lower case", nullptr, "abcde12345", "abcde12345", "The installed Velto has a malformed publisher ID."},
        {"installed record without identifier", [](const Candidates& c) {
             // Read, edited and written back without sealing again. The record does not list
             // itself, so the seal still holds and validation gets as far as the missing
             // identifier.
             auto record = VeltoCodeIdentityRecord::read(c.installed);
             record->identifier.reset();
             putFile(BundleLayout::codeIdentity(c.installed), record->encoded());
         }, {}, {}, "Velto's installed signing requirement could not be read. the identity record names no identifier"},
        {"candidate of another identifier", [](const Candidates& c) {
             // Sealing afresh gives the candidate a valid record, so the refusal comes from
             // comparing it with the installed identity and not from a broken seal. A failed
             // ASSERT here would leave just the lambda, not the test.
             ASSERT_TRUE(VeltoCodeIdentityRecord::seal(c.candidate, "com.example.other", "ABCDE12345"));
         }, {}, {}, "The update was not signed by the installed Velto identity. the identifier or publisher differs"},
    };
    for (const auto& test : cases) {
        // Each row gets a new pair, so damage done by one change cannot leak into the next.
        Candidates pair(test.installedTeam, test.candidateTeam);
        // Calling an empty std::function throws, so the rows that rely on teams alone must skip
        // this step.
        if (test.change) test.change(pair);
        const auto result = pair.validate();
        ASSERT_FALSE(result) << test.label;
        EXPECT_EQ(result.error(), identity(test.expected)) << test.label;
    }
}

// Pins the record byte for byte: no spaces, object keys in alphabetical order, files ordered by
// path, and digests as 64 lower-case hex digits.
TEST(VeltoUpdateCodeIdentityTest, RecordIsCompactSortedJSON) {
    TestFolder folder;
    const std::string bundle = folder / "Velto.app";
    // Known contents make the digests constant: three bytes here and an empty file next. Both must
    // exist before sealing, which records what it finds on disk.
    putFile(BundleLayout::infoPropertyList(bundle), "abc");
    putFile(bundle + "/bin/velto", "");
    const auto sealed = VeltoCodeIdentityRecord::seal(bundle, "com.tessarwick.velto", "");
    ASSERT_TRUE(sealed) << sealed.error();
    // Neither the record itself nor a team appears in the text. An empty team is left out rather
    // than written as an empty string.
    EXPECT_EQ(testing::readFile(BundleLayout::codeIdentity(bundle)),
              "{\"files\":[{\"blake2b\":\"0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8\","
              "\"path\":\"bin/velto\",\"size\":0},{\"blake2b\":"
              "\"bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319\","
              "\"path\":\"share/velto/Info.plist\",\"size\":3}],\"identifier\":\"com.tessarwick.velto\",\"schema\":1}");
    const auto record = VeltoCodeIdentityRecord::read(bundle);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->team);
    EXPECT_TRUE(record->checkSeal(bundle));

    // Each text breaks one rule: a digest of 2 digits instead of 64, a fractional schema, files as
    // an object, and files left out.
    for (const char* text : {R"({"files":[{"blake2b":"00","path":"a","size":1}],"schema":1})",
                             R"({"files":[],"schema":1.5})",
                             R"({"files":{},"schema":1})",
                             R"({"schema":1})"}) {
        EXPECT_FALSE(VeltoCodeIdentityRecord::decode(text)) << text;
    }
    const std::string digest(64, 'a');
    // Digest and size are valid here, so the path alone decides. Refused are steps to the parent,
    // absolute paths, empty or "." pieces, the empty path, and a byte that is not UTF-8.
    for (const char* path : {"../x", "/abs", "a//b", "a/./b", "", "b\xff"}) {
        const std::string text = R"({"files":[{"blake2b":")" + digest + R"(","path":")" + path + R"(","size":1}],"schema":1})";
        EXPECT_FALSE(VeltoCodeIdentityRecord::decode(text)) << path;
    }
    // The entries are fine one by one but "b" comes before "a"; decoding insists on sorted paths
    // and does not sort them itself.
    const std::string unsorted = R"({"files":[{"blake2b":")" + digest + R"(","path":"b","size":1},{"blake2b":")" + digest +
                                 R"(","path":"a","size":1}],"schema":1})";
    EXPECT_FALSE(VeltoCodeIdentityRecord::decode(unsorted));
    // A schema of 1.0 counts as 1, unlike 1.5 above. An identifier or team of the wrong type
    // decodes as absent, which leaves the refusal to the candidate check and its more precise
    // sentence.
    const std::string other = R"({"files":[],"identifier":7,"schema":1.0,"team":null})";
    const auto loose = VeltoCodeIdentityRecord::decode(other);
    ASSERT_TRUE(loose) << "identifier and team are judged later";
    EXPECT_FALSE(loose->identifier);
    EXPECT_FALSE(loose->team);
}

// Runs the real install into two prefixes. The one ending in .app must come out sealed, while the
// other must install just as well but carry no record.
TEST(VeltoUpdateCodeIdentityTest, InstallSealsOnlyAnAppPrefix) {
    // The install copies built files, so without them it could not succeed and the test would fail
    // for a reason unrelated to sealing.
    if (!std::filesystem::exists(std::string(VELTO_BUILD_DIR) + "/bin/velto")) GTEST_SKIP() << "velto is not built";
    TestFolder folder;
    for (const std::string name : {"Velto.app", "velto-prefix"}) {
        const std::string prefix = folder / name;
        const auto [output, status] = testing::runShellCommand("cmake --install " + testing::shellQuoted(VELTO_BUILD_DIR) +
                                                               " --prefix " + testing::shellQuoted(prefix) + " 2>&1");
        ASSERT_EQ(status, 0) << output;
        const auto record = VeltoCodeIdentityRecord::read(prefix);
        if (name != "Velto.app") {
            EXPECT_EQ(record.error(), VeltoCodeIdentityRecord::missing);
            continue;
        }
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->identifier, "com.tessarwick.velto");
        EXPECT_TRUE(record->checkSeal(prefix));
        std::set<std::string> installed;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix))
            if (entry.is_regular_file()) installed.insert(std::filesystem::relative(entry.path(), prefix).string());
        // The record cannot hold its own digest, so it is taken out before the two sets are
        // compared.
        installed.erase("share/velto/CodeIdentity.json");
        std::set<std::string> listed;
        for (const auto& file : record->files) listed.insert(file.path);
        // Equality works both ways: a file installed after the sealing step would be missing from
        // the record, and a listed file that was never installed would show up as well.
        EXPECT_EQ(listed, installed);
        // Two sets can be equal and still lack a program, so the executable and the updater are
        // asked for by name.
        EXPECT_TRUE(installed.contains("bin/velto"));
        EXPECT_TRUE(installed.contains("libexec/velto/velto-updater"));
    }
}

} // namespace
} // namespace velto
