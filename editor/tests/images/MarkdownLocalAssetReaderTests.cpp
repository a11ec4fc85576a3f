/*
 * Checks the reader that loads a local image by walking path components below a root folder and
 * comparing the file it opened with a second, separately given path. Each test builds a small
 * folder tree on disk and runs the reader against the real file system. A subclass of the system
 * call layer can make one kind of call fail, which produces errors that are hard to cause with
 * real files. The results keep a refusal by the system apart from other failures, and the exact
 * sentences are part of what is tested.
 */
#include "editor/images/MarkdownLocalAssetReader.hpp"
#include "markdown/tests/source/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace MarkdownLocalAssetRead;

// A private tree: <base>/p/.git, <base>/p/docs/a.md, <base>/p/docs/img/x.png
// (three bytes), <base>/outside.png.
class LocalAssetTree {
public:
    // The folder p serves as the root in most cases. The file outside.png lies next to it, so it
    // is a real, readable file that the root does not contain.
    LocalAssetTree() {
        fs::create_directories(folder_.path() / "p/.git");
        fs::create_directories(folder_.path() / "p/docs/img");
        write("p/docs/a.md", "# a");
        write("p/docs/img/x.png", "png");
        write("outside.png", "out");
    }

    // Joins the names without resolving links, so a test can name a link itself or a file that
    // does not exist.
    std::string path(const std::string& relative) const { return (folder_.path() / relative).string(); }
    void write(const std::string& relative, const std::string& bytes) const { folder_.write(relative, bytes); }
    std::string document() const { return path("p/docs/a.md"); }
    std::string root() const { return path("p"); }

private:
    testing::TemporaryFolder folder_;
};

// Real calls, with one errno injected into the calls of one kind that name a
// path ending in `needle`.
class FaultyCalls : public LocalAssetSystemCalls {
public:
    enum class Call { none, open, openat, lstat, realpath, read };

    Call failing = Call::none;
    // Compared with the end of the path. An empty needle would match each path given to the
    // failing kind of call.
    std::string needle;
    // The errno value that the failing call reports. The reader's answer depends on it: EACCES and
    // EPERM count as a denial, EIO as a plain failure.
    int error = 0;
    // Extra bytes that each read answers before the file's own.
    std::string grow;

    int open(const char* path, int flags) override {
        if (hits(Call::open, path)) return fail();
        return LocalAssetSystemCalls::open(path, flags);
    }
    int openat(int folder, const char* path, int flags) override {
        if (hits(Call::openat, path)) return fail();
        return LocalAssetSystemCalls::openat(folder, path, flags);
    }
    int lstat(const char* path, struct stat* status) override {
        if (hits(Call::lstat, path)) return fail();
        return LocalAssetSystemCalls::lstat(path, status);
    }
    char* realpath(const char* path) override {
        // realpath signals an error with a null pointer rather than -1, so the shared helper does
        // not fit here.
        if (hits(Call::realpath, path)) {
            errno = error;
            return nullptr;
        }
        return LocalAssetSystemCalls::realpath(path);
    }
    ssize_t read(int descriptor, void* buffer, std::size_t count) override {
        // A read gets a descriptor and no path, so the needle is ignored and each read fails.
        if (failing == Call::read) return fail();
        if (!grow.empty()) {
            // Hands out no more than the caller's buffer holds and keeps the rest for the next
            // read. Once the extra bytes are used up, reads reach the real file from its
            // beginning.
            const std::size_t n = std::min(count, grow.size());
            std::memcpy(buffer, grow.data(), n);
            grow.erase(0, n);
            return static_cast<ssize_t>(n);
        }
        return LocalAssetSystemCalls::read(descriptor, buffer, count);
    }

private:
    bool hits(Call call, const char* path) const {
        return failing == call && std::string_view(path).ends_with(needle);
    }
    // Follows the convention of the C calls it stands in for: the reason goes into errno and the
    // return value is -1.
    int fail() const {
        errno = error;
        return -1;
    }
};

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

MarkdownLocalAssetDetailedReadResult failure(std::string text) { return Failure{std::move(text)}; }
// A denial is a result of its own kind, so a case that expects it does not pass on a plain failure
// with the same sentence.
MarkdownLocalAssetDetailedReadResult denied(std::string text) { return AccessDenied{std::move(text)}; }

TEST(MarkdownLocalAssetReader, RefusesEveryFailureWithItsSentence) {
    const LocalAssetTree tree;
    const std::string target = tree.path("p/docs/img/x.png");
    // The links point at places inside the root, so a refusal comes from the link itself and not
    // from where it leads. The file other.png has three bytes like x.png, so size alone cannot
    // tell the two apart. The file big.png lies in the root but above the document's folder, which
    // matters when no root is given.
    fs::create_symlink(tree.path("p/docs/img/x.png"), tree.path("p/docs/linked.png"));
    fs::create_directory_symlink(tree.path("p/docs/img"), tree.path("p/docs/linkedfolder"));
    fs::create_directories(tree.path("p/docs/folder.png"));
    tree.write("p/docs/other.png", "oth");
    tree.write("p/big.png", "12345");
    using Call = FaultyCalls::Call;
    struct Case {
        const char* name;
        // Folder names and the filename below the root, one entry for each level.
        std::vector<std::string> components;
        std::string document;
        // The second path to the image. It has to lead to the very file that the components open,
        // without being a link itself.
        std::string coordinated;
        // The largest accepted size in bytes. Three bytes pass with a limit of 3 and fail with 2,
        // while -1 and the largest int64_t are rejected as limits.
        int64_t limit;
        // Without a root the document's own folder takes its place, so the components then start
        // at "img" instead of "docs".
        std::optional<std::string> root;
        Call failing;
        std::string needle;
        int error;
        MarkdownLocalAssetDetailedReadResult expected;
    };
    const std::string doc = tree.document();
    const std::string root = tree.root();
    const std::vector<std::string> x = {"docs", "img", "x.png"};
    // Most rows change one input of the first row, which succeeds, so the sentence expected in a
    // row belongs to that one change. In "linked file" the components go through a link to x.png
    // and the second path names x.png directly: both reach the same file, and it is still refused.
    // "target is a link" is the reverse, with plain components and a link as the second path. In
    // "another file named" both paths are valid and inside the root but lead to different files.
    const Case cases[] = {
        {"read", x, doc, target, 64, root, Call::none, "", 0, Success{bytesOf("png")}},
        {"exactly the limit", x, doc, target, 3, root, Call::none, "", 0, Success{bytesOf("png")}},
        {"limit -1", x, doc, target, -1, root, Call::none, "", 0, failure("Image encoded-size limit is invalid.")},
        {"largest limit", x, doc, target, std::numeric_limits<int64_t>::max(), root, Call::none, "", 0,
         failure("Image encoded-size limit is invalid.")},
        {"no components", {}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image traversal and invalid path components are blocked.")},
        {"dot dot component", {"docs", "..", "big.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image traversal and invalid path components are blocked.")},
        {"control character", {"docs", "img\x01", "x.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image traversal and invalid path components are blocked.")},
        {"document missing", x, tree.path("p/docs/none.md"), target, 64, root, Call::none, "", 0,
         failure("Local image identity could not be verified.")},
        {"document refused", x, doc, target, 64, root, Call::realpath, "a.md", EACCES,
         denied("The sandbox did not grant access to the document directory.")},
        {"root missing", x, doc, target, 64, tree.path("gone"), Call::none, "", 0,
         failure("The document directory is unavailable.")},
        {"root refused", x, doc, target, 64, root, Call::realpath, "/p", EPERM,
         denied("The sandbox did not grant access to the document directory.")},
        {"root not a folder", x, doc, target, 64, tree.path("outside.png"), Call::none, "", 0,
         failure("The document directory is unavailable.")},
        {"root open refused", x, doc, target, 64, root, Call::open, "/p", EACCES,
         denied("The sandbox did not grant access to the document directory.")},
        {"component missing", {"docs", "img", "none.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image is unavailable or a path component is a symbolic link.")},
        {"component refused", x, doc, target, 64, root, Call::openat, "img", EACCES,
         denied("The sandbox did not grant access to the local image.")},
        {"linked file", {"docs", "linked.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image is unavailable or a path component is a symbolic link.")},
        {"linked folder", {"docs", "linkedfolder", "x.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image is unavailable or a path component is a symbolic link.")},
        {"file as folder", {"docs", "a.md", "x.png"}, doc, target, 64, root, Call::none, "", 0,
         failure("Local image is unavailable or a path component is a symbolic link.")},
        {"folder named as the image", {"docs", "folder.png"}, doc, tree.path("p/docs/folder.png"), 64, root,
         Call::none, "", 0, failure("Local image is not a regular file.")},
        {"target missing", x, doc, tree.path("p/docs/img/none.png"), 64, root, Call::none, "", 0,
         failure("Local image identity could not be verified.")},
        {"target refused", x, doc, target, 64, root, Call::realpath, "x.png", EACCES,
         denied("The sandbox did not grant access to the local image.")},
        {"target outside the root", x, doc, tree.path("outside.png"), 64, root, Call::none, "", 0,
         failure("Local image traversal outside the document directory is blocked.")},
        {"target lstat refused", x, doc, target, 64, root, Call::lstat, "x.png", EPERM,
         denied("The sandbox did not grant access to the local image.")},
        {"target lstat fails", x, doc, target, 64, root, Call::lstat, "x.png", EIO,
         failure("Local image changed while its identity was being verified.")},
        {"target is a link", x, doc, tree.path("p/docs/linked.png"), 64, root, Call::none, "", 0,
         failure("Local image changed while its identity was being verified.")},
        {"another file named", x, doc, tree.path("p/docs/other.png"), 64, root, Call::none, "", 0,
         failure("Local image changed while its identity was being verified.")},
        {"one byte more", x, doc, target, 2, root, Call::none, "", 0,
         failure("Image exceeds the encoded-size limit of 2 bytes.")},
        {"read error", x, doc, target, 64, root, Call::read, "", EIO,
         failure("Image could not be read: " + std::string(std::strerror(EIO)))},
        {"no root reads below the document folder", {"img", "x.png"}, doc, target, 64, std::nullopt, Call::none,
         "", 0, Success{bytesOf("png")}},
        {"no root keeps to the document folder", {"img", "x.png"}, doc, tree.path("p/big.png"), 64, std::nullopt,
         Call::none, "", 0, failure("Local image traversal outside the document directory is blocked.")},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps an injected error from carrying over into the next one.
        FaultyCalls calls;
        calls.failing = c.failing;
        calls.needle = c.needle;
        calls.error = c.error;
        EXPECT_EQ(MarkdownLocalAssetReader::readDetailed(c.components, c.document, c.coordinated, c.limit, c.root,
                                                         calls),
                  c.expected)
            << c.name;
    }
}

TEST(MarkdownLocalAssetReader, AFileThatGrowsWhileReadIsRefused) {
    const LocalAssetTree tree;
    FaultyCalls calls;
    // The file's three bytes are within the limit of 5, so a check of its size beforehand lets it
    // through. The reads then deliver 4 + 3 = 7 bytes, and counting while reading is what catches
    // the excess.
    calls.grow = "more";
    EXPECT_EQ(MarkdownLocalAssetReader::readDetailed({"docs", "img", "x.png"}, tree.document(),
                                                     tree.path("p/docs/img/x.png"), 5, tree.root(), calls),
              failure("Image grew beyond the encoded-size limit while being read."));
}

TEST(MarkdownLocalAssetReader, AHardLinkFromOutsideTheRootIsRead) {
    const LocalAssetTree tree;
    // A hard link is an ordinary directory entry with no target path to resolve. Its real path
    // therefore stays below the root, and the bytes of outside.png are returned, unlike with a
    // symbolic link. Both names lie in one temporary tree, as hard links cannot cross file
    // systems.
    fs::create_hard_link(tree.path("outside.png"), tree.path("p/docs/hard.png"));
    EXPECT_EQ(MarkdownLocalAssetReader::readDetailed({"docs", "hard.png"}, tree.document(),
                                                     tree.path("p/docs/hard.png"), 64, tree.root()),
              MarkdownLocalAssetDetailedReadResult(Success{bytesOf("out")}));
}

TEST(MarkdownLocalAssetReader, PlainReadReportsADenialAsAFailureWithTheSameText) {
    const LocalAssetTree tree;
    FaultyCalls calls;
    calls.failing = FaultyCalls::Call::openat;
    // Lets the folder "img" open normally and fails at the image itself.
    calls.needle = "x.png";
    calls.error = EACCES;
    const std::string target = tree.path("p/docs/img/x.png");
    // This form takes no root, so the components start at the document's folder. Its error is just
    // the text, and a caller can no longer tell a denial from another failure by the type of the
    // result.
    EXPECT_EQ(MarkdownLocalAssetReader::read({"img", "x.png"}, tree.document(), target, 64, calls),
              MarkdownLocalAssetReadResult(std::unexpected("The sandbox did not grant access to the local image.")));
    // The same arguments without the injected error succeed, which shows that the refusal above
    // came from that error alone.
    EXPECT_EQ(MarkdownLocalAssetReader::read({"img", "x.png"}, tree.document(), target, 64),
              MarkdownLocalAssetReadResult(bytesOf("png")));
}

} // namespace
} // namespace velto
