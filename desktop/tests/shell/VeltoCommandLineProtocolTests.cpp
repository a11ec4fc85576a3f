#include "desktop/shell/VeltoCommandLineProtocol.hpp"
#include "desktop/shell/VeltoRequestURL.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

namespace Protocol = VeltoCommandLineProtocol;
using Case = VeltoCommandLinePathError::Case;
using State = Protocol::TargetState;
using Target = Protocol::Target;

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// the function returns. An existing file is overwritten.
void touch(const std::string& path) { std::ofstream(path) << "# x\n"; }

// a/ holds nothing, b/ holds notes.md, c/ holds a folder "notes"; beside
// them a link, a folder and a FIFO with Markdown names and a plain file.
class CommandLineFolder : public ::testing::Test {
protected:
    testing::TestFolder folder;
    std::string root;

    // Parents are made before the files inside them. The FIFO has no writer, and an ordinary open
    // for reading would wait for one, so the resolver must classify it without opening it that
    // way.
    void SetUp() override {
        root = folder.path();
        std::filesystem::create_directories(folder / "a");
        std::filesystem::create_directories(folder / "b");
        std::filesystem::create_directories(folder / "c/notes");
        std::filesystem::create_directories(folder / "dir.md");
        touch(folder / "b/notes.md");
        touch(folder / "file.txt");
        std::filesystem::create_symlink(folder / "b/notes.md", folder / "link.md");
        ASSERT_EQ(::mkfifo((folder / "fifo.md").c_str(), 0600), 0);
    }
};

// Each row is compared as a whole result: path and state on success, or case, path and number on
// failure. A missing parent or a parent that is a file is reported under the parent's path, not
// under the path that was asked for.
TEST_F(CommandLineFolder, ResolverClassifiesEachKindOfPath) {
    struct Row {
        const char* name;
        std::string path;
        Protocol::Result<Target> expected;
    };
    // The path and number default to nothing because an empty path has neither; only the name the
    // system refuses carries an errno value.
    const auto error = [](Case kind, std::string path = {}, int32_t number = 0) {
        return std::unexpected(VeltoCommandLinePathError::make(kind, std::move(path), number));
    };
    // With ".md" added the name has 303 bytes, over the usual limit of 255 for one path component,
    // so the system call itself fails with ENAMETOOLONG.
    const std::string longName(300, 'x');
    // This one is refused before it is made absolute: the expected error holds the text as given,
    // without the root in front.
    const std::string tooLong(16385, 'y');
    const Row rows[] = {
        {"missing without extension gains .md", "a/notes", Target{root + "/a/notes.md", State::missing}},
        {"existing notes.md found for notes", "b/notes", Target{root + "/b/notes.md", State::existing}},
        {"existing folder without extension", "c/notes", error(Case::unsupportedExtension, root + "/c/notes")},
        {"upper-case extension", "a/UPPER.MD", Target{root + "/a/UPPER.MD", State::missing}},
        {"dot-dot standardized", "a/../b/./notes.md", Target{root + "/b/notes.md", State::existing}},
        {"absolute path ignores the directory", root + "/b/notes.md", Target{root + "/b/notes.md", State::existing}},
        {"other extension", "a/notes.txt", error(Case::unsupportedExtension, root + "/a/notes.txt")},
        {"link to a Markdown file", "link.md", error(Case::symbolicLink, root + "/link.md")},
        {"folder with a Markdown name", "dir.md", error(Case::directory, root + "/dir.md")},
        {"FIFO", "fifo.md", error(Case::notRegular, root + "/fifo.md")},
        {"missing parent", "gone/x.md", error(Case::missingParent, root + "/gone")},
        {"parent is a file", "file.txt/x.md", error(Case::parentNotDirectory, root + "/file.txt")},
        {"name too long for the system", longName + ".md", error(Case::unavailable, root + "/" + longName + ".md", ENAMETOOLONG)},
        {"empty", "", error(Case::emptyPath)},
        {"too long as given", tooLong, error(Case::pathTooLong, tooLong)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Protocol::resolveTarget(row.path, root), row.expected);
    }
    // Short as given, too long once made absolute.
    const std::string deep = "/" + std::string(16380, 'd');
    // The directory has 16381 characters and "/x.md" adds 5, giving 16386. The length therefore
    // has to be checked again after joining, and the error names the joined path.
    EXPECT_EQ(Protocol::resolveTarget("x.md", deep), error(Case::pathTooLong, deep + "/x.md"));
}

TEST_F(CommandLineFolder, PreflightDropsRepeatsAndRefusesTooManyFirst) {
    // Repeats are found after resolving, not by spelling: "b/notes" and "b/notes.md" both become
    // b/notes.md, and "./a/new.md" equals "a/new.md". Four paths give two targets, in the order of
    // first appearance.
    const auto targets = Protocol::preflight({"b/notes", "a/new.md", "b/notes.md", "./a/new.md"}, root);
    ASSERT_TRUE(targets);
    EXPECT_EQ(*targets, (std::vector<Target>{{root + "/b/notes.md", State::existing}, {root + "/a/new.md", State::missing}}));

    // Every entry is also an empty path, so getting tooManyPaths shows that the count is checked
    // before any path is resolved.
    std::vector<std::string> many(257, "");
    EXPECT_EQ(Protocol::preflight(many, root).error().kind, Case::tooManyPaths);
    // One bad path fails the whole batch, even after a good one.
    EXPECT_EQ(Protocol::preflight({"b/notes.md", ""}, root).error().kind, Case::emptyPath);
}

TEST_F(CommandLineFolder, AwkwardPathsSurviveTheRequest) {
    // These names hold characters with a meaning in URLs or shells. "%41.md" is the sharpest: if
    // its percent sign were not escaped, or were decoded twice, it would come back as "A.md".
    const char* names[] = {"a+b.md", "100%.md", "x&y=z.md", "hash#tag.md", "what?.md", "with blanks .md",
                           "naïve – 東京.md", "line\nfeed.md", "quote'\".md", "%41.md"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Target sent{root + "/a/" + name, State::missing};
        const auto url = Protocol::requestURL(sent);
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->starts_with("velto://command-line/open?schema=1&state=missing&path=/"));
        // A raw "&" is not searched for here, since the URL uses it between items; the round trip
        // below catches an unescaped one in "x&y=z.md".
        EXPECT_EQ(url->find_first_of(" \n#+'\""), std::string::npos) << *url;
        EXPECT_EQ(Protocol::target(*url), sent);
        // None of these files is created, so the missing state still holds when the disk is
        // examined. The folder a/ does exist, which the parent check needs.
        const auto validated = Protocol::validate({sent});
        ASSERT_TRUE(validated);
        EXPECT_EQ(*validated, std::vector<Target>{sent});
    }
    const Target huge{"/" + std::string(49152, 'h') + ".md", State::missing};
    EXPECT_EQ(Protocol::requestURL(huge).error(), VeltoCommandLinePathError::make(Case::pathTooLong, huge.url));
}

// The rows are variations on schema=1, state=missing and path=/a/b.md. Parsing is strict: names
// and values are case-sensitive, the path must already be in standard form, and exactly these
// three items are taken. "%2." fails because two hex digits must follow the percent sign, and %FF
// because that byte never occurs in UTF-8.
TEST(CommandLineRequest, MalformedRequestsAreRefused) {
    const std::string prefix = "velto://command-line/open?";
    const struct {
        const char* name;
        std::string url;
    } rows[] = {
        {"dot component", prefix + "schema=1&state=missing&path=/a/./b.md"},
        {"dot-dot component", prefix + "schema=1&state=missing&path=/a/../b.md"},
        {"double slash", prefix + "schema=1&state=missing&path=//a/b.md"},
        {"trailing slash", prefix + "schema=1&state=missing&path=/a/b.md/"},
        {"relative path", prefix + "schema=1&state=missing&path=a/b.md"},
        {"fourth item", prefix + "schema=1&state=missing&path=/a/b.md&extra=1"},
        {"repeated item", prefix + "schema=1&state=missing&state=missing"},
        {"item without a value", prefix + "schema&state=missing&path=/a/b.md"},
        {"schema 2", prefix + "schema=2&state=missing&path=/a/b.md"},
        {"state in capitals", prefix + "schema=1&state=EXISTING&path=/a/b.md"},
        {"decoded NUL", prefix + "schema=1&state=missing&path=/a/b%00.md"},
        {"bad escape", prefix + "schema=1&state=missing&path=/a/b%2.md"},
        {"escape at the end", prefix + "schema=1&state=missing&path=/a/b.md%"},
        {"invalid UTF-8", prefix + "schema=1&state=missing&path=/a/%FF.md"},
        {"no query", "velto://command-line/open"},
        {"fragment", prefix + "schema=1&state=missing&path=/a/b.md#x"},
        {"other host", "velto://command-lines/open?schema=1&state=missing&path=/a/b.md"},
        {"other path", "velto://command-line/open/?schema=1&state=missing&path=/a/b.md"},
        {"scheme in capitals", "VELTO://command-line/open?schema=1&state=missing&path=/a/b.md"},
        {"no authority", "velto:command-line/open?schema=1&state=missing&path=/a/b.md"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsing does not consult the disk: the request after this loop claims an existing file
        // that no test creates and is still accepted. Comparing the claim with the disk is left to
        // validate.
        const auto parsed = Protocol::target(row.url);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, Case::malformedRequest);
        EXPECT_EQ(parsed.error().description(), "Velto received a malformed command-line request");
    }
    // Order of the items is free, and "+" is itself.
    EXPECT_EQ(Protocol::target("velto://command-line/open?path=/a/b+c.md&state=existing&schema=1"),
              (Target{"/a/b+c.md", State::existing}));
}

TEST_F(CommandLineFolder, ValidationExaminesEveryPathAgain) {
    const Target existing{root + "/b/notes.md", State::existing};
    const Target fresh{root + "/a/fresh.md", State::missing};

    // The limit counts entries before repeats are dropped: 256 copies pass and shrink to one
    // target, while 257 copies are refused although they would shrink to one as well.
    std::vector<Target> full(256, existing);
    const auto accepted = Protocol::validate(full);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, std::vector<Target>{existing}); // repeats dropped
    full.push_back(existing);
    EXPECT_EQ(Protocol::validate(full).error().description(), "at most 256 paths may be opened at once");

    // A file that appeared, and one that went, refuse the whole batch.
    touch(fresh.url);
    // The first target still matches its state, but the error for the second is all the caller
    // gets, with no partial list.
    EXPECT_EQ(Protocol::validate({existing, fresh}).error(),
              VeltoCommandLinePathError::make(Case::stateChanged, fresh.url));
    std::filesystem::remove(existing.url);
    EXPECT_EQ(Protocol::validate({existing}).error().description(),
              "path changed while Velto was opening it: " + existing.url);
    // A file swapped for a link since the request was made.
    std::filesystem::create_symlink(fresh.url, existing.url);
    // The link points to a file that exists, so following it would make the existing state look
    // right. The path itself has to be examined, and the link is reported ahead of any state
    // change.
    EXPECT_EQ(Protocol::validate({existing}).error().kind, Case::symbolicLink);
}

TEST(CommandLinePathError, EachCaseHasItsSentence) {
    using Error = VeltoCommandLinePathError;
    // The sentences for too many paths, a malformed request and a changed state are checked in the
    // tests above. The number appears as given, without being turned into a system message.
    const std::pair<Error, const char*> rows[] = {
        {Error::make(Case::pathTooLong, "/p"), "path is too long: /p"},
        {Error::make(Case::unsupportedExtension, "/p"), "not a Markdown path: /p"},
        {Error::make(Case::directory, "/p"), "path is a directory: /p"},
        {Error::make(Case::symbolicLink, "/p"), "symbolic links are not accepted: /p"},
        {Error::make(Case::notRegular, "/p"), "path is not a regular file: /p"},
        {Error::make(Case::unavailable, "/p", 13), "cannot inspect /p (POSIX 13)"},
        {Error::make(Case::missingParent, "/p"), "parent directory does not exist: /p"},
        {Error::make(Case::parentNotDirectory, "/p"), "parent is not a directory: /p"},
        {Error::make(Case::emptyPath), "an empty path is not valid"},
    };
    for (const auto& [error, sentence] : rows) EXPECT_EQ(error.description(), sentence);
}

} // namespace
} // namespace velto
