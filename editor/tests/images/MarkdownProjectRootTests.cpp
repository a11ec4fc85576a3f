/*
 * Checks how the project folder of a document is found and how an image path written in the
 * document is turned into components below that folder. The search for the root asks a callback
 * whether a path exists, so most cases run on invented paths and can also count the questions. The
 * component cases are plain path arithmetic. Two tests use real folders, one for the existence
 * check and one for resolving links.
 */
#include "editor/images/MarkdownLocalAssetReader.hpp"
#include "editor/images/MarkdownProjectRoot.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velto {
namespace {

TEST(MarkdownProjectRoot, FindsTheNearestGitFolderWithinEightAncestors) {
    struct Case {
        const char* name;
        std::optional<std::string> document;
        std::set<std::string> existing;
        std::optional<std::string> root;
        // The number of existence checks expected, one for each folder visited. It shows where the
        // search stopped even when the resulting root is the same.
        std::size_t questions;
    };
    const std::string deep = "/a/b/c/d/e/f/g/h/i/doc/x.md"; // the eighth ancestor is /a/b
    // Without a hit the document's own folder is the root. For "/p/docs/a.md" the search asks in
    // /p/docs, /p and /, which makes three questions. From the deep path it asks in the document's
    // folder and eight ancestors, nine in total, so a .git in /a is not reached. The nearest hit
    // wins: with .git in both /p/docs and /p, one question is enough.
    const Case cases[] = {
        {"no document", std::nullopt, {}, std::nullopt, 0},
        {"git above", "/p/docs/a.md", {"/p/.git"}, "/p", 2},
        {"git beside", "/p/docs/a.md", {"/p/docs/.git", "/p/.git"}, "/p/docs", 1},
        {"no git stops at the top", "/p/docs/a.md", {}, "/p/docs", 3},
        {"dot segments standardized", "/p/docs/../docs/./a.md", {"/p/.git"}, "/p", 2},
        {"eighth ancestor found", deep, {"/a/b/.git"}, "/a/b", 9},
        {"ninth ancestor not searched", deep, {"/a/.git"}, "/a/b/c/d/e/f/g/h/i/doc", 9},
        {"top folder asks once", "/a.md", {"/.git"}, "/", 1},
        {"top folder without git", "/a.md", {}, "/", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        // Stands in for the disk and records each path it is asked about.
        const auto root = MarkdownProjectRoot::root(c.document, [&](const std::string& path) {
            asked.push_back(path);
            return c.existing.contains(path);
        });
        EXPECT_EQ(root, c.root) << c.name;
        EXPECT_EQ(asked.size(), c.questions) << c.name;
    }
}

TEST(MarkdownProjectRoot, AGitFileCountsThroughTheRealExistenceTest) {
    namespace fs = std::filesystem;
    // The process id keeps parallel runs apart, and removing the folder first clears what an
    // interrupted run with the same id may have left.
    const fs::path folder = fs::canonical(fs::temp_directory_path()) / ("velto-gitfile-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "docs");
    // Git itself writes a .git file instead of a folder in linked worktrees and submodules. The
    // temporary stream closes at the end of this statement, so the file is on disk before the
    // search runs. The document a.md is not created, as the search looks for .git alone.
    std::ofstream(folder / ".git") << "gitdir: elsewhere";
    EXPECT_EQ(MarkdownProjectRoot::root((folder / "docs/a.md").string(), MarkdownProjectRoot::itemExists),
              folder.string());
    fs::remove_all(folder);
}

TEST(MarkdownProjectRoot, ComponentsStayWithinTheRoot) {
    using Components = std::optional<std::vector<std::string>>;
    struct Case {
        const char* path;
        const char* folder;
        const char* root;
        Components components;
    };
    // The path is joined to the folder, dots are resolved, and the root is taken off the front:
    // "../assets/b.png" from /p/docs becomes /p/assets/b.png and then "assets", "b.png". A path
    // that ends at the root itself leaves no components and is refused. Backslashes, control
    // characters and invisible format characters are refused too.
    const Case cases[] = {
        {"img/a.png", "/p/docs", "/p", std::vector<std::string>{"docs", "img", "a.png"}},
        {"../assets/b.png", "/p/docs", "/p", std::vector<std::string>{"assets", "b.png"}},
        {"./x//y.png", "/p/docs", "/p", std::vector<std::string>{"docs", "x", "y.png"}},
        {"../../c.png", "/p/docs", "/p", std::nullopt},
        {"a\\b.png", "/p/docs", "/p", std::nullopt},
        {"..", "/p/docs", "/p", std::nullopt},
        {"", "/p/docs", "/p", std::vector<std::string>{"docs"}},
        {"", "/p", "/p", std::nullopt},
        {"a\tb.png", "/p", "/p", std::nullopt},
        {"a\u200Eb.png", "/p", "/p", std::nullopt}, // a format character (Cf)
        {"x.png", "/q/docs", "/p", std::nullopt},   // the document lies outside the root
        {"x.png", "/pp", "/p", std::nullopt},       // a longer name is no child
        {"x.png", "/", "/", std::vector<std::string>{"x.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownProjectRoot::componentsWithinRoot(c.path, c.folder, c.root), c.components)
            << c.path << " from " << c.folder;
}

TEST(MarkdownLocalAssetReader, CanonicalPathResolvesLinksAndReportsErrors) {
    namespace fs = std::filesystem;
    // The temporary folder may itself be reached through a link, so it is resolved first.
    // Otherwise the expected paths would differ from the resolved ones.
    const fs::path folder = fs::canonical(fs::temp_directory_path()) / ("velto-canonical-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "file.txt") << "x";
    fs::create_symlink(folder / "sub", folder / "link");

    // The link leads to a folder beside it, so ".." arrives at the same place whether it is taken
    // by name or after following the link.
    EXPECT_EQ(MarkdownLocalAssetReader::canonicalPath((folder / "link/../sub/./file.txt").string()),
              (folder / "sub" / "file.txt").string());
    EXPECT_EQ(MarkdownLocalAssetReader::canonicalPath((folder / "link" / "file.txt").string()),
              (folder / "sub" / "file.txt").string());
    // Errors come back as errno values: a missing file gives ENOENT, while a relative or empty
    // path gives EINVAL and so does not depend on the working directory.
    EXPECT_EQ(MarkdownLocalAssetReader::canonicalPath((folder / "missing").string()), std::unexpected(ENOENT));
    EXPECT_EQ(MarkdownLocalAssetReader::canonicalPath("relative/path"), std::unexpected(EINVAL));
    EXPECT_EQ(MarkdownLocalAssetReader::canonicalPath(""), std::unexpected(EINVAL));
    fs::remove_all(folder);
}

} // namespace
} // namespace velto
