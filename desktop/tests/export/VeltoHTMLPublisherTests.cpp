#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/export/VeltoMacHTMLExporter.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

VeltoHTMLPublishCommand command(std::string_view text) {
    auto made = VeltoHTMLPublishCommand::make(text);
    EXPECT_TRUE(made) << text;
    return *made;
}

TEST(HTMLPublisherTest, ThePathReplacesThePlaceholderQuotedSoItCannotChangeTheCommand) {
    testing::TestFolder folder;
    const std::string page = folder / "it's $(touch pwned) `x`.html";
    testing::writeFile(page, "<html></html>");
    const std::string received = folder / "received";
    VeltoHTMLPublisher publisher(30, "/bin/sh");
    ASSERT_TRUE(publisher.publish(command("printf '%s' @filename > '" + received + "'"), page));
    EXPECT_EQ(testing::readFile(received), page);
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(HTMLPublisherTest, FailuresCarryTheirSentences) {
    testing::TestFolder folder;
    const std::string page = folder / "page.html";
    testing::writeFile(page, "<html></html>");
    struct Row {
        const char* name;
        double timeout;
        std::string shell;
        std::string text;
        VeltoHTMLPublisherError expected;
        std::string sentence;
    };
    const Row rows[] = {
        {"exit status", 30, "/bin/sh", "exit 3 # @filename", {VeltoHTMLPublisherError::Kind::failedWithStatus, 3},
         "The publish command failed with exit status 3."},
        {"time-out ends the whole group", 0.2, "/bin/sh", "sleep 30 & sleep 30 # @filename",
         {VeltoHTMLPublisherError::Kind::timedOut, 0}, "The publish command did not finish in time and was stopped."},
        {"no such shell", 30, "/nonexistent/shell", "true @filename", {VeltoHTMLPublisherError::Kind::launchFailed, ENOENT},
         "The publish command could not be started (errno " + std::to_string(ENOENT) + ")."},
    };
    for (const Row& row : rows) {
        const auto published = VeltoHTMLPublisher(row.timeout, row.shell).publish(command(row.text), page);
        ASSERT_FALSE(published) << row.name;
        EXPECT_EQ(published.error(), row.expected) << row.name;
        EXPECT_EQ(published.error().errorDescription(), row.sentence) << row.name;
    }
}

TEST(HTMLPublisherTest, TheShellIsZshThenAPosixLoginShellThenSh) {
    struct Row {
        const char* name;
        std::set<std::string> executables;
        std::string loginShell;
        std::string expected;
    };
    const Row rows[] = {
        {"zsh installed", {"/bin/zsh", "/bin/bash"}, "/bin/bash", "/bin/zsh"},
        {"a POSIX login shell", {"/usr/bin/bash"}, "/usr/bin/bash", "/usr/bin/bash"},
        {"mksh", {"/bin/mksh"}, "/bin/mksh", "/bin/mksh"},
        {"not a POSIX shell", {"/usr/bin/fish"}, "/usr/bin/fish", "/bin/sh"},
        {"not executable", {}, "/bin/bash", "/bin/sh"},
        {"a relative path", {"bash"}, "bash", "/bin/sh"},
        {"no login shell", {}, "", "/bin/sh"},
    };
    for (const Row& row : rows) {
        const auto shell = VeltoHTMLPublisher::standardShellPath(
            [&row](const std::string& path) { return row.executables.contains(path); },
            [&row] { return row.loginShell; });
        EXPECT_EQ(shell, row.expected) << row.name;
    }
}

TEST(HTMLExporterTest, ExportsTheSavedFileOnlyWhileItKeepsItsIdentity) {
    testing::TestFolder folder;
    const std::string source = folder / "notes.md";
    testing::writeFile(source, "# Plan\n\nShip *it*.\n");
    const auto identity = VeltoRecoveryBaseIdentity::inspect(source);
    ASSERT_TRUE(identity);
    const EditorHTMLExportStyle style(VeltoThemeDefinition{}, 100);
    const std::string destination = folder / "notes.html";
    const auto exported = VeltoMacHTMLExporter().exportFile(source, destination, style, *identity,
                                                            EditorHTMLExportLimits::standard(), [] { return false; });
    ASSERT_TRUE(exported) << exported.error().errorDescription();
    const std::string page = testing::readFile(destination);
    EXPECT_NE(page.find("<title>notes</title>"), std::string::npos);
    EXPECT_NE(page.find("Ship"), std::string::npos);

    testing::writeFile(source, "# Plan\n\nChanged on disk.\n");
    std::filesystem::remove(destination);
    const auto refused = VeltoMacHTMLExporter().exportFile(source, destination, style, *identity,
                                                           EditorHTMLExportLimits::standard(), [] { return false; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, VeltoHTMLExportError::Kind::sourceChanged);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file left";
}

} // namespace
} // namespace velto
