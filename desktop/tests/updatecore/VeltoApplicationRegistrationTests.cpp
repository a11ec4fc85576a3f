/*
 * Tests how a bundle is registered with the desktop: checked first, then queried, written only
 * where a registration does not name this bundle, and queried again until it shows. FakeSetup
 * replaces the registrar, the tools and the waiting by recorders, so that order and counts can be
 * asserted exactly. RealSetup runs the real registrar and command line tools on a data folder
 * inside the test folder and inspects the files they leave. The remaining tests call the parsing
 * and rewriting functions directly with tables of input and expected output.
 */
#include "desktop/updatecore/VeltoApplicationRegistration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "desktop/tests/updatecore/UpdateRegistrationSupport.hpp"
#include "desktop/updatecore/VeltoDesktopEntry.hpp"
#include "markdown/base/Utf8.hpp"
#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using testing::TestFolder;
using Item = VeltoDesktopRegistrar::Item;

// Failures are compared whole, so each test pins the kind and the exact sentence.
VeltoUpdateStorageError installation(const std::string& sentence) {
    return {VeltoUpdateFailure(VeltoUpdateFailure::Kind::installation, sentence)};
}

// Records every write and query; the registrations it answers come from
// `answers` (each query of an item takes the next one, the last repeating).
class FakeRegistrar : public VeltoDesktopRegistrar {
public:
    // The folder goes to the base class, but the overrides below write nothing into it.
    explicit FakeRegistrar(std::string data) : VeltoDesktopRegistrar(std::move(data)) {}

    std::map<Item, std::vector<std::string>> answers;
    std::vector<std::string> calls;

    // Logs the program path next to the action, so that a test sees both the order of writes and
    // which bundle they name.
    VeltoUpdateStorage::Result<void> registerApplication(const std::string&, const std::string& program) override {
        calls.push_back("application " + program);
        return {};
    }
    VeltoUpdateStorage::Result<void> registerThumbnailer(const std::string&, const std::string& program) override {
        calls.push_back("thumbnailer " + program);
        return {};
    }
    VeltoUpdateStorage::Result<void> registerPreview(const std::string&, const std::string& program) override {
        calls.push_back("preview " + program);
        return {};
    }
    std::optional<std::vector<uint8_t>> registration(Item item) override {
        // Logged before the answer is looked up, so a query without a registration counts as well.
        calls.push_back(item == Item::application   ? "query application"
                        : item == Item::thumbnailer ? "query thumbnailer"
                                                    : "query preview");
        // An item the test gave no answers gets an empty list here and reads as not registered.
        auto& list = answers[item];
        if (list.empty()) return std::nullopt;
        // Copied before the erase below, which would change or end the string a reference points
        // to.
        const std::string answer = list.front();
        // The last answer stays for good. With {"", line} the first query sees an empty
        // registration and every later one sees the line.
        if (list.size() > 1) list.erase(list.begin());
        const auto bytes = Utf8::bytesOf(answer);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

// A registrable bundle, a registration with counting fakes, and the lines
// that name the bundle's programs.
struct FakeSetup {
    // The order of the members matters: the paths and the registrar are made from `folder`, and
    // `registration` takes the registrar, so it comes last. Its callbacks hold `this`, so a setup
    // has to stay where it was built.
    TestFolder folder;
    std::string bundle = folder / "Velto.app";
    std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>(folder / "data");
    std::vector<std::string> tools;
    int sleeps = 0;
    bool toolsFail = false;
    VeltoApplicationRegistration registration{
        FileManager::standard(),
        [this](const std::string& tool, const std::vector<std::string>&, const std::string&)
            -> VeltoUpdateStorage::Result<std::vector<uint8_t>> {
            // The call is recorded before it may fail, so `tools` lists failed runs too.
            tools.push_back(tool);
            if (toolsFail) return std::unexpected(installation("Velto's registration tool failed."));
            return std::vector<uint8_t>{};
        },
        [this](double seconds) {
            // Checks the requested pause without taking it, which keeps the waiting tests quick.
            EXPECT_EQ(seconds, 1.0);
            ++sleeps;
        },
        registrar};

    FakeSetup() { testing::makeRegistrableBundle(bundle); }
    // The path goes in unescaped, which matches only as long as it holds no backslash; the table
    // of the first test shows why.
    std::string applicationLine() const { return "TryExec=" + BundleLayout::executable(bundle) + "\n"; }
    std::string thumbnailerLine() const { return "TryExec=" + BundleLayout::thumbnailExtension(bundle) + "\n"; }
    std::string previewLine() const { return "TryExec=" + BundleLayout::previewExtension(bundle) + "\n"; }
};

TEST(VeltoApplicationRegistrationTest, RegistrationOutputNamesTheExactPath) {
    const std::string path = "/opt/Velto.app/bin/velto";
    struct Case {
        const char* label;
        std::string output;
        std::string path;
        bool expected;
    };
    // Only a whole line counts, with blanks around it ignored and U+2028 and U+2029 ending a line
    // like a line feed. The backslash cases are a pair: the entry has to hold two where the path
    // has one. The last case does contain the right line, so its size alone makes the answer
    // false.
    const Case cases[] = {
        {"exact line", "[Desktop Entry]\nTryExec=" + path + "\n", path, true},
        {"leading and trailing blanks", " \t TryExec=" + path + " \t\n", path, true},
        {"last line without a line feed", "Name=Velto\nTryExec=" + path, path, true},
        {"split at a line separator", "Name=Velto\u2028TryExec=" + path + "\u2029", path, true},
        {"backslashes escaped", "TryExec=/opt/a\\\\b/velto\n", "/opt/a\\b/velto", true},
        {"backslash not escaped", "TryExec=/opt/a\\b/velto\n", "/opt/a\\b/velto", false},
        {"path followed by more", "TryExec=" + path + "-old\n", path, false},
        {"another bundle", "TryExec=/opt/Other/Velto.app/bin/velto\n", path, false},
        {"without the key", path + "\n", path, false},
        {"path with a line feed", "TryExec=/opt/a\n", "/opt/a\nb", false},
        {"over 16 KiB", "TryExec=" + path + "\n" + std::string(16384, '#'), path, false},
    };
    for (const auto& [label, output, wanted, expected] : cases)
        EXPECT_EQ(VeltoApplicationRegistration::registrationOutput(Utf8::bytesOf(output), wanted), expected) << label;
}

TEST(VeltoApplicationRegistrationTest, UnusableBundlesAndProgramsAreRefusedBeforeAnythingRuns) {
    FakeSetup setup;
    // Renaming the finished bundle leaves its content intact, so the line feed in its path is the
    // one thing to refuse.
    const std::string lineFeed = setup.folder / "Vel\nto.app";
    std::filesystem::rename(setup.bundle, lineFeed);
    EXPECT_EQ(setup.registration.repairIfNeeded(lineFeed),
              std::unexpected(installation("Velto could not verify its installed application bundle.")));
    std::filesystem::rename(lineFeed, setup.bundle);

    const auto missing = std::unexpected(installation("Velto is missing an expected preview or thumbnail program."));
    const std::pair<const char*, std::function<void()>> breakages[] = {
        {"no preview", [&] { std::filesystem::remove(BundleLayout::previewExtension(setup.bundle)); }},
        {"thumbnailer not executable", [&] { ::chmod(BundleLayout::thumbnailExtension(setup.bundle).c_str(), 0644); }},
        {"no thumbnailer template", [&] { std::filesystem::remove(BundleLayout::thumbnailerRegistration(setup.bundle)); }},
        {"no preview template",
         [&] { std::filesystem::remove(setup.bundle + "/share/applications/com.tessarwick.velto.preview.desktop"); }},
    };
    for (const auto& [label, breakage] : breakages) {
        // Writes every file and mode anew, which undoes the previous breakage; each case then has
        // a single fault. The breakage comes after the seal, yet the failure expected is the one
        // about an absent program.
        testing::makeRegistrableBundle(setup.bundle);
        breakage();
        EXPECT_EQ(setup.registration.repairIfNeeded(setup.bundle), missing) << label;
    }
    // Holds for all refusals above together: the bundle is checked before the registrar is queried
    // or any tool started.
    EXPECT_TRUE(setup.registrar->calls.empty());
    EXPECT_TRUE(setup.tools.empty());
    // Scratch folders are removed on every path.
    for (const auto& entry : std::filesystem::directory_iterator(Folders::temporary()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("velto-registration-" + std::to_string(::getpid())));
}

// When all three registrations already name this bundle, one query each settles it: no write, no
// tool and no pause. The result false means that nothing had to be done.
TEST(VeltoApplicationRegistrationTest, ARegisteredBundleIsOnlyQueried) {
    FakeSetup setup;
    setup.registrar->answers[Item::application] = {setup.applicationLine()};
    setup.registrar->answers[Item::thumbnailer] = {setup.thumbnailerLine()};
    setup.registrar->answers[Item::preview] = {setup.previewLine()};
    EXPECT_EQ(setup.registration.repairIfNeeded(setup.bundle), false);
    EXPECT_EQ(setup.registrar->calls,
              (std::vector<std::string>{"query application", "query preview", "query thumbnailer"}));
    EXPECT_TRUE(setup.tools.empty());
    EXPECT_EQ(setup.sleeps, 0);
}

TEST(VeltoApplicationRegistrationTest, RegisteringWaitsUntilTheRegistrationShows) {
    FakeSetup setup;
    // Not registered at the repair's own check, nor at the first two checks
    // after writing; the third check finds it.
    setup.registrar->answers[Item::application] = {"", "", "", setup.applicationLine()};
    setup.registrar->answers[Item::thumbnailer] = {setup.thumbnailerLine()};
    setup.registrar->answers[Item::preview] = {setup.previewLine()};
    // Both database tools fail in this setup, yet the repair succeeds, since what counts is that
    // the registrations show in the end.
    setup.toolsFail = true;
    EXPECT_EQ(setup.registration.repairIfNeeded(setup.bundle), true);
    // A pause lies between two checks, so three checks after writing make two pauses.
    EXPECT_EQ(setup.sleeps, 2);
    EXPECT_EQ(setup.tools, (std::vector<std::string>{"/usr/bin/update-mime-database", "/usr/bin/update-desktop-database"}));
    // The first call is the query that found the application unregistered. It is enough to start
    // writing, so the three writes follow it directly at positions 1 to 3.
    const std::vector<std::string> writes(setup.registrar->calls.begin() + 1, setup.registrar->calls.begin() + 4);
    EXPECT_EQ(writes, (std::vector<std::string>{"application " + BundleLayout::executable(setup.bundle),
                                                "preview " + BundleLayout::previewExtension(setup.bundle),
                                                "thumbnailer " + BundleLayout::thumbnailExtension(setup.bundle)}));

    // A preview entry that names another copy's program is written again.
    FakeSetup stale;
    // The application and the thumbnailer are right from the start, so the preview alone has to
    // bring the repair about.
    stale.registrar->answers[Item::application] = {stale.applicationLine()};
    stale.registrar->answers[Item::thumbnailer] = {stale.thumbnailerLine()};
    stale.registrar->answers[Item::preview] = {"TryExec=/opt/Other.app/bin/velto-preview\n", stale.previewLine()};
    EXPECT_EQ(stale.registration.repairIfNeeded(stale.bundle), true);
    EXPECT_NE(std::ranges::find(stale.registrar->calls, "preview " + BundleLayout::previewExtension(stale.bundle)),
              stale.registrar->calls.end());

    // Without any answers every query finds nothing, so the checks run out. Four pauses mean five
    // checks before giving up.
    FakeSetup never;
    EXPECT_EQ(never.registration.registerApplication(never.bundle, never.folder.path()),
              std::unexpected(installation("Velto's desktop integration did not register.")));
    EXPECT_EQ(never.sleeps, 4);
}

TEST(VeltoApplicationRegistrationTest, ToolRunsAreBoundedAndChecked) {
    TestFolder folder;
    // Ten seconds leave room for the scripts meant to succeed, even on a busy machine; the failing
    // ones below pass a short limit of their own.
    const auto run = [&](const std::string& script, double timeout = 10) {
        return VeltoApplicationRegistration::runRegistrationTool("/bin/sh", {"-c", script}, folder.path(), timeout);
    };
    const auto text = [](const auto& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const auto first = run("echo out; echo err >&2");
    ASSERT_TRUE(first.has_value());
    // Both output streams end up in one diagnostic, in the order they were written.
    EXPECT_EQ(text(*first), "out\nerr\n");
    const auto second = run("printf x");
    ASSERT_TRUE(second.has_value());
    // Both runs use the same folder, so this also shows that nothing of the first output is left
    // in the second result.
    EXPECT_EQ(text(*second), "x");
    EXPECT_EQ(testing::permissions(folder / "registration-tool-output.txt"), 0600);

    // 16385 bytes are one more than 16 KiB. `exec` puts sleep in the place of the shell, so that
    // ending the started process leaves no child asleep. The last script dies by a signal instead
    // of an exit status and has to count as a failure as well.
    const std::pair<std::string, std::string> cases[] = {
        {"head -c 16385 /dev/zero", "Velto's registration diagnostic exceeded 16 KiB."},
        {"exec sleep 30", "Velto's registration tool timed out."},
        {"exit 3", "Velto's registration tool failed."},
        {"kill -9 $$", "Velto's registration tool failed."},
    };
    for (const auto& [script, sentence] : cases)
        EXPECT_EQ(run(script, 0.2), std::unexpected(installation(sentence))) << script;
    // The two remaining failures come from before the tool runs: here the program does not exist
    // though the folder does, and below the program exists but there is no folder to hold its
    // output.
    EXPECT_EQ(VeltoApplicationRegistration::runRegistrationTool(folder / "missing-tool", {}, folder.path()),
              std::unexpected(installation("Velto could not run its registration tool.")));
    EXPECT_EQ(VeltoApplicationRegistration::runRegistrationTool("/bin/true", {}, folder / "missing"),
              std::unexpected(installation("Velto could not create a bounded registration diagnostic.")));
}

// The real registrar and tools, writing into a data folder of the test's own.
struct RealSetup {
    // `data` has to be declared before `registration`, which hands it to the registrar. The pause
    // does nothing here, so repeated checks follow each other at once.
    TestFolder folder;
    std::string data = folder / "data";
    VeltoApplicationRegistration registration{
        FileManager::standard(),
        [](const std::string& tool, const std::vector<std::string>& arguments, const std::string& scratch) {
            // Passes no limit, so the tool runs under the function's default timeout.
            return VeltoApplicationRegistration::runRegistrationTool(tool, arguments, scratch);
        },
        [](double) {}, std::make_shared<VeltoDesktopRegistrar>(data)};

    std::string entryPath(const std::string& name = "com.tessarwick.velto.desktop") const {
        return data + "/applications/" + name;
    }
    std::string entry() const { return testing::readFile(entryPath()); }
    // desktop-file-validate's output and status for an entry, by default the application's.
    std::pair<std::string, int> validation(const std::string& name = "com.tessarwick.velto.desktop") const {
        return testing::runShellCommand("desktop-file-validate " + testing::shellQuoted(entryPath(name)) + " 2>&1");
    }
};

TEST(VeltoApplicationRegistrationTest, RegistrationsSatisfyTheDesktopTools) {
    RealSetup setup;
    const std::string bundle = setup.folder / "Velto.app";
    testing::makeRegistrableBundle(bundle);
    ASSERT_EQ(setup.registration.repairIfNeeded(bundle), true);

    // Status 0 alone would let mere warnings pass, so the output has to be empty too.
    EXPECT_EQ(setup.validation(), std::pair(std::string(), 0));
    EXPECT_EQ(testing::keyValue(setup.entry(), "TryExec"), BundleLayout::executable(bundle));
    EXPECT_EQ(testing::keyValue(setup.entry(), "Exec"), "\"" + BundleLayout::executable(bundle) + "\" %U");
    EXPECT_EQ(testing::keyValue(setup.entry(), "MimeType"),
              testing::keyValue(testing::applicationResource("com.tessarwick.velto.desktop"), "MimeType"));
    // The preview program is offered for Markdown files after the application, never in menus.
    const std::string preview = "com.tessarwick.velto.preview.desktop";
    EXPECT_EQ(setup.validation(preview), std::pair(std::string(), 0));
    const std::string previewEntry = testing::readFile(setup.entryPath(preview));
    EXPECT_EQ(testing::keyValue(previewEntry, "Name"), "Velto Preview");
    EXPECT_EQ(testing::keyValue(previewEntry, "NoDisplay"), "true");
    EXPECT_EQ(testing::keyValue(previewEntry, "TryExec"), BundleLayout::previewExtension(bundle));
    EXPECT_EQ(testing::keyValue(previewEntry, "Exec"), "\"" + BundleLayout::previewExtension(bundle) + "\" %f");
    EXPECT_EQ(testing::keyValue(previewEntry, "MimeType"), "text/markdown;text/x-markdown;");
    // The cache is written by update-desktop-database and globs2 by update-mime-database, so these
    // two files prove that the real tools ran on the data folder.
    const std::string cache = testing::readFile(setup.data + "/applications/mimeinfo.cache");
    EXPECT_NE(cache.find("text/markdown=com.tessarwick.velto.desktop;com.tessarwick.velto.preview.desktop;"),
              std::string::npos)
        << cache;
    const std::string globs = testing::readFile(setup.data + "/mime/globs2");
    // The search starts at the colon, because a line of globs2 begins with a weight that does not
    // matter here.
    EXPECT_NE(globs.find(":text/markdown:*.mdown"), std::string::npos) << globs;
    EXPECT_EQ(testing::readFile(setup.data + "/mime/packages/com.tessarwick.velto.xml"),
              testing::applicationResource("com.tessarwick.velto.xml"));

    const std::string thumbnailer = testing::readFile(setup.data + "/thumbnailers/com.tessarwick.velto.thumbnailer");
    // Compared as a whole, so that an extra, lost or reordered line fails as well.
    EXPECT_EQ(thumbnailer, "[Thumbnailer Entry]\nTryExec=" + BundleLayout::thumbnailExtension(bundle) + "\nExec=\"" +
                               BundleLayout::thumbnailExtension(bundle) + "\" -s %s %i %o\n" +
                               "MimeType=text/markdown;text/x-markdown;\n");

    // Registered now: the second repair only looks.
    EXPECT_EQ(setup.registration.repairIfNeeded(bundle), false);
}

TEST(VeltoApplicationRegistrationTest, AnAwkwardBundlePathSurvivesTheDesktopEntryRules) {
    RealSetup setup;
    const std::string bundle = setup.folder / "My \"Apps\" $HOME `x` 100% \\ tab/Velto.app";
    testing::makeRegistrableBundle(bundle);
    ASSERT_EQ(setup.registration.repairIfNeeded(bundle), true);
    EXPECT_EQ(setup.validation(), std::pair(std::string(), 0));
    EXPECT_EQ(setup.validation("com.tessarwick.velto.preview.desktop"), std::pair(std::string(), 0));
    const auto exec = testing::keyValue(setup.entry(), "Exec");
    ASSERT_TRUE(exec.has_value());
    // Parsing the value back is the real test: the path has to return as one word, with %U still a
    // word of its own.
    EXPECT_EQ(testing::execArguments(*exec), (std::vector<std::string>{BundleLayout::executable(bundle), "%U"}));
    // A path escaped wrongly in TryExec would not be recognised here and would be registered again
    // on each call.
    EXPECT_EQ(setup.registration.repairIfNeeded(bundle), false);
}

TEST(VeltoApplicationRegistrationTest, OnlyAnAppFolderIsRegisteredAndAMoveIsRepaired) {
    RealSetup setup;
    // The same complete bundle, but its folder does not end in .app. That is no error: the repair
    // returns false and does not even create the data folder.
    const std::string tree = setup.folder / "build";
    testing::makeRegistrableBundle(tree);
    EXPECT_EQ(setup.registration.repairIfNeeded(tree), false);
    EXPECT_FALSE(std::filesystem::exists(setup.data));

    const std::string before = setup.folder / "Velto.app";
    const std::string after = setup.folder / "Moved/Velto.app";
    testing::makeRegistrableBundle(before);
    ASSERT_EQ(setup.registration.repairIfNeeded(before), true);
    std::filesystem::create_directories(setup.folder / "Moved");
    // The files stay as they were, while the registered entry now points to a path that no longer
    // exists. The next repair has to notice this from the path alone.
    std::filesystem::rename(before, after);
    EXPECT_EQ(setup.registration.repairIfNeeded(after), true);
    EXPECT_EQ(testing::keyValue(setup.entry(), "TryExec"), BundleLayout::executable(after));
    EXPECT_EQ(setup.registration.repairIfNeeded(after), false);
}

TEST(VeltoApplicationRegistrationTest, ExecArgumentsFollowTheDesktopEntryRules) {
    // Quoting comes first and the string escapes second. In /a\b the backslash is doubled for the
    // quotes and both are doubled again for the string, giving four. A dollar sign gets one
    // backslash, which becomes two, and a percent sign is just doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Velto.app/bin/velto", "\"/opt/Velto.app/bin/velto\""},
        {"/a b/\"c\"", "\"/a b/\\\\\"c\\\\\"\""},
        {"/$x/`y`", "\"/\\\\$x/\\\\`y\\\\`\""},
        {"/100%", "\"/100%%\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(VeltoDesktopEntry::execArgument(path), expected) << path;
    EXPECT_TRUE(VeltoDesktopEntry::isUsablePath("/opt/Velto \u00e9.app"));
    // In order: a tab, the delete character, a control character beyond ASCII, a byte that is not
    // UTF-8, a path of 4097 bytes and an empty one.
    for (const std::string& path : {std::string("/a\tb"), std::string("/a\x7f"), std::string("/a\u0085"),
                                   std::string("/a\xff"), std::string(4097, 'a'), std::string()})
        EXPECT_FALSE(VeltoDesktopEntry::isUsablePath(path)) << path;
}

TEST(VeltoApplicationRegistrationTest, NamingRewritesTheFirstGroupOnly) {
    // TryExec is replaced where it stands or else added right after Exec, and arguments after the
    // program are kept. An Exec before the first group or in a later one stays as it is. The last
    // case has no Exec in its group, so it gains no TryExec, only the final line feed.
    const std::pair<const char*, const char*> cases[] = {
        {"[Desktop Entry]\nName=Velto\nExec=velto %U\nTerminal=false\n",
         "[Desktop Entry]\nName=Velto\nExec=\"/p/velto\" %U\nTryExec=/p/velto\nTerminal=false\n"},
        {"[Thumbnailer Entry]\nTryExec=velto-thumbnailer\nExec=velto-thumbnailer -s %s %i %o\n",
         "[Thumbnailer Entry]\nTryExec=/p/velto\nExec=\"/p/velto\" -s %s %i %o\n"},
        {"[Desktop Entry]\nExec=velto\n[Desktop Action New]\nExec=velto --new\n",
         "[Desktop Entry]\nExec=\"/p/velto\"\nTryExec=/p/velto\n[Desktop Action New]\nExec=velto --new\n"},
        {"# comment\nExec=velto\n[Desktop Entry]\nName=Velto", "# comment\nExec=velto\n[Desktop Entry]\nName=Velto\n"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(VeltoDesktopEntry::naming(text, "/p/velto"), expected) << text;
}

} // namespace
} // namespace velto
