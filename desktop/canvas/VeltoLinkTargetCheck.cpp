/*
 * Decides whether an activated link's target may be opened, and as which URL. projectRoot()
 * supplies the folder that checked() holds the target to. checked() resolves both to canonical
 * paths, compares those, and then tests the file's kind; the first test that fails gives the
 * reason returned.
 */
#include "desktop/canvas/VeltoLinkTargetCheck.hpp"

#include <QMimeDatabase>
#include <QMimeType>

#include <sys/stat.h>

#include <array>

#include "editor/images/MarkdownLocalAssetReader.hpp"
#include "editor/images/MarkdownProjectRoot.hpp"
#include "editor/links/VeltoLinkActivation.hpp"

namespace velto::VeltoLinkTargetCheck {

namespace {

// Types the desktop may run rather than show; a type that inherits one of
// them (a PIE program is a shared library on older MIME databases) counts.
constexpr std::array<const char*, 9> refusedTypes = {
    "application/x-desktop",          "application/x-executable", "application/x-sharedlib",
    "application/x-pie-executable",   "application/x-shellscript", "application/x-ms-dos-executable",
    "application/x-msi",              "application/vnd.appimage", "application/x-java-archive",
};

bool itemExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool isRefusedKind(const std::string& path) {
    if (QString::fromStdString(std::string(VeltoLinkActivation::lastPathComponent(path)))
            .endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        return true;
    // The content counts as well as the name, so a program without an extension can be recognised.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchDefault);
    for (const char* refused : refusedTypes)
        if (type.inherits(QString::fromLatin1(refused))) return true;
    return false;
}

} // namespace

std::string projectRoot(const std::string& documentURL) {
    // Without a project root, the document's own folder serves.
    return MarkdownProjectRoot::root(documentURL, itemExists)
        .value_or(MarkdownProjectRoot::deletingLastComponent(documentURL));
}

std::expected<QUrl, std::string> checked(const std::string& target, const std::string& root, bool allowingFolder) {
    const std::string leaves(VeltoLinkActivation::leavesRootReason);
    struct stat status {};
    // lstat() sees the link itself, so a dangling link goes on to the refusal below instead of
    // passing as absent.
    if (::lstat(target.c_str(), &status) != 0) return QUrl::fromLocalFile(QString::fromStdString(target));

    // A symbolic link that leads nowhere resolves to no canonical path: refused like one leading out.
    const auto canonicalTarget = MarkdownLocalAssetReader::canonicalPath(target);
    const auto canonicalRoot = MarkdownLocalAssetReader::canonicalPath(root);
    // stat() also refills status, which until here may describe the link; the kind tests below
    // need the resolved file.
    if (!canonicalTarget || !canonicalRoot || ::stat(canonicalTarget->c_str(), &status) != 0)
        return std::unexpected(leaves);
    // The closing slash keeps a root /a/doc from accepting /a/docs/x; the root "/" already has
    // one.
    const std::string prefix = canonicalRoot->ends_with('/') ? *canonicalRoot : *canonicalRoot + "/";
    if (*canonicalTarget != *canonicalRoot && !canonicalTarget->starts_with(prefix)) return std::unexpected(leaves);

    const bool isFolder = S_ISDIR(status.st_mode);
    if (!(S_ISREG(status.st_mode) || (allowingFolder && isFolder))) return std::unexpected(std::string(refusedKindReason));
    // Both names are tested, since a link and the file it leads to can differ in suffix.
    if (!isFolder && (isRefusedKind(target) || isRefusedKind(*canonicalTarget)))
        return std::unexpected(std::string(refusedKindReason));
    return QUrl::fromLocalFile(QString::fromStdString(*canonicalTarget));
}

} // namespace velto::VeltoLinkTargetCheck
