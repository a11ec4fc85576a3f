/*
 * Tests the controller that offers shell commands for installing and removing the bundled velto
 * helper. The command strings are run through a real shell to prove their quoting, and
 * trustedHelper is tried on files with different modes, owners and links. The panel test replaces
 * the error handler, the alert and the helper lookup with callbacks, then reads the clipboard to
 * see which command was copied. Part of the helper test needs root and is skipped otherwise.
 */
#include "desktop/shell/VeltoCommandLineToolController.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QClipboard>

#include "platform/tests/ShellCommand.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

using Tool = VeltoCommandLineToolController;

// QApplication keeps references to argc and argv, so they must live as long as it does; hence the
// statics. The object is built on the first call and shared after that.
QApplication& application() {
    static int argc = 1;
    static char name[] = "velto_desktop_shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The commands run by a POSIX shell, with a stand-in for sudo that prints
// the arguments it gets, give the path back unchanged.
TEST(VeltoCommandLineTool, CommandsKeepBlanksAndQuotesOfThePath) {
    testing::TestFolder folder;
    std::filesystem::create_directories(folder / "bin");
    // Each argument is printed in brackets on its own line, so a path split at a blank would show
    // as "[/opt/My]" and "[Apps/velto]". The stream closes at the end of the statement, before the
    // script is run.
    std::ofstream(folder / "bin/sudo") << "#!/bin/sh\nfor argument; do printf '[%s]\\n' \"$argument\"; done\n";
    ::chmod((folder / "bin/sudo").c_str(), 0755);
    const std::string shell = "PATH=" + folder.path() + "/bin:/usr/bin:/bin sh -c ";

    EXPECT_EQ(Tool::installCommand("/opt/My Apps/velto"), "sudo '/opt/My Apps/velto' --install");
    // A single quote cannot be escaped inside single quotes. The quoting closes them, adds the
    // quote in double quotes and opens them again: '/opt/it' then "'" then 's/velto' joins to
    // /opt/it's/velto.
    EXPECT_EQ(Tool::removeCommand("/opt/it's/velto"), "sudo '/opt/it'\"'\"'s/velto' --uninstall");
    for (const std::string helper : {"/opt/My Apps/velto", "/opt/it's here/velto", "/opt/''/$HOME `x`/velto"}) {
        SCOPED_TRACE(helper);
        for (const auto& [command, flag] : {std::pair{Tool::installCommand(helper), "--install"},
                                            std::pair{Tool::removeCommand(helper), "--uninstall"}}) {
            // Two shells read this line. shellQuoted keeps the command as one argument for the
            // outer one, so the command's own quotes are first interpreted by the inner sh.
            EXPECT_EQ(testing::runShellCommand(shell + testing::shellQuoted(command)).first,
                      "[" + helper + "]\n[" + flag + "]\n");
        }
    }
}

// The command runs the helper as root: it counts only when nobody else can
// swap it or any folder above it.
TEST(VeltoCommandLineTool, OnlyAHelperThatOnlyRootCanChangeCounts) {
    testing::TestFolder folder;
    // Modes are set with chmod because those given at creation are reduced by the umask. For
    // example, the group-write bit of 0775 could be lost.
    const auto helperIn = [&](const std::string& name, mode_t folderMode, mode_t fileMode) {
        std::filesystem::create_directories(folder / name);
        ::chmod((folder / name).c_str(), folderMode);
        const std::string helper = folder / (name + "/velto");
        std::ofstream(helper) << "#!/bin/sh\n";
        ::chmod(helper.c_str(), fileMode);
        return helper;
    };
    EXPECT_EQ(Tool::trustedHelper(folder / "missing/velto"), std::nullopt);
    EXPECT_EQ(Tool::trustedHelper(helperIn("plain", 0755, 0644)), std::nullopt) << "not executable";
    EXPECT_EQ(Tool::trustedHelper(helperIn("open-folder", 0775, 0755)), std::nullopt) << "group-writable folder";
    EXPECT_EQ(Tool::trustedHelper(helperIn("open-file", 0755, 0757)), std::nullopt) << "writable by others";
    const std::string user = helperIn("user", 0755, 0755);
    std::filesystem::create_directories(folder / "link");
    // The link's target has mode 0755 in a folder of mode 0755, so the refusal below is about the
    // link.
    std::filesystem::create_symlink(user, folder / "link/velto");
    EXPECT_EQ(Tool::trustedHelper(folder / "link/velto"), std::nullopt) << "a link";
    if (::geteuid() != 0) GTEST_SKIP() << "owned by the user who runs the test";

    // Run as root (as CI is): the same file is trusted, and no longer once a user owns it.
    const std::string trusted = helperIn("root", 0755, 0755);
    struct stat status {};
    bool chainIsRoots = true;
    // Walks from the helper's folder up to "/", which is checked too before the break. The parent
    // of "/" is "/" itself, so without the break the loop would not end.
    for (auto above = std::filesystem::path(trusted).parent_path(); ; above = above.parent_path()) {
        // The mask 022 picks the write bits of group and others: 0755 leaves 0, while 0775 leaves
        // 020. The status is read only after stat has succeeded.
        chainIsRoots = chainIsRoots && ::stat(above.c_str(), &status) == 0 && status.st_uid == 0 && !(status.st_mode & 022);
        if (above == above.root_path()) break;
    }
    if (!chainIsRoots) GTEST_SKIP() << "the test folder's parents are not root's alone";
    EXPECT_EQ(Tool::trustedHelper(trusted), trusted);
    // The result is the standardized path, not the spelling that was passed in.
    EXPECT_EQ(Tool::trustedHelper(folder / "root/../root/velto"), trusted);
    // The mode stays 0755, so the new owner alone makes the difference. Changing the owner needs
    // root, which the skip above ensures.
    ASSERT_EQ(::chown(trusted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Tool::trustedHelper(trusted), std::nullopt) << "owned by a user";
}

TEST(VeltoCommandLineTool, ThePanelCopiesTheChosenCommandOnly) {
    application();
    std::vector<DocumentError> errors;
    std::vector<Tool::Alert> shown;
    int answer = 2;
    std::optional<std::string> helper = "/usr/libexec/velto/velto";
    // The callbacks capture by reference, so changing answer or helper later alters what the same
    // tool sees on its next call. The answer is the index of the pressed button: 0 install, 1
    // remove, 2 done.
    Tool tool([&](const DocumentError& error) { errors.push_back(error); },
              [&](const Tool::Alert& alert) {
                  shown.push_back(alert);
                  return answer;
              },
              [&] { return helper; });
    QClipboard& clipboard = *QApplication::clipboard();

    // A known text is put in first, so that a clipboard left alone can be told from one that was
    // written.
    clipboard.setText("kept");
    tool.showCommandLineTool(); // "Done"
    EXPECT_EQ(clipboard.text().toStdString(), "kept");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, "Use Velto from Terminal");
    EXPECT_EQ(shown[0].informativeText,
              "Install the bundled velto command, then open documents with:\n\nvelto \"path with spaces/document.md\"\n\n"
              "The installer will not replace an existing velto command.");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Copy Install Command", "Copy Remove Command", "Done"}));

    answer = 0;
    tool.showCommandLineTool();
    EXPECT_EQ(clipboard.text().toStdString(), "sudo '/usr/libexec/velto/velto' --install");
    answer = 1;
    tool.showCommandLineTool();
    EXPECT_EQ(clipboard.text().toStdString(), "sudo '/usr/libexec/velto/velto' --uninstall");
    EXPECT_TRUE(errors.empty());

    // Without a trusted helper: the no-such-file error and no panel.
    helper.reset();
    tool.showCommandLineTool();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], DocumentError::noSuchFile());
    // The three alerts come from the earlier calls; the last call added none.
    EXPECT_EQ(shown.size(), 3u);
}

} // namespace
} // namespace velto
