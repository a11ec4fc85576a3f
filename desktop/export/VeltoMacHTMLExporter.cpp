#include "desktop/export/VeltoMacHTMLExporter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "editor/html/EditorHTMLExporter.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"
#include "markdown/source/VeltoMappedDocument.hpp"

namespace velto {

namespace {

std::atomic<bool>& exportRunning() {
    static std::atomic<bool> running{false};
    return running;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string titleOf(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

} // namespace

std::string VeltoHTMLExportError::errorDescription() const {
    switch (kind) {
    case Kind::sourceUnreadable:
        return "Velto could not read the saved Markdown file (errno " + std::to_string(errorNumber) + ").";
    case Kind::sourceChanged:
        return "The Markdown file changed on disk after it was saved. Save it again, then export.";
    case Kind::exportAlreadyInProgress:
        return "Another HTML export is still running. Try again when it has finished.";
    case Kind::rendering:
        return detail;
    case Kind::writeFailed:
        return "Velto could not write the HTML file (errno " + std::to_string(errorNumber) + ").";
    }
    return "The HTML export failed.";
}

std::expected<EditorHTMLExportResult, VeltoHTMLExportError>
VeltoMacHTMLExporter::exportFile(const std::string& sourcePath, const std::string& destination,
                                 const EditorHTMLExportStyle& style, const VeltoRecoveryBaseIdentity& expectedSourceIdentity,
                                 const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled) {
    using Kind = VeltoHTMLExportError::Kind;
    if (exportRunning().exchange(true)) return std::unexpected(VeltoHTMLExportError{Kind::exportAlreadyInProgress, 0, {}});
    struct Release {
        ~Release() { exportRunning() = false; }
    } release;

    auto mapped = VeltoMappedDocument::open(sourcePath, std::numeric_limits<int64_t>::max());
    if (!mapped) return std::unexpected(VeltoHTMLExportError{Kind::sourceUnreadable, mapped.error().errorNumber, {}});
    if (VeltoRecoveryBaseIdentity::fromMapped(**mapped) != expectedSourceIdentity) {
        return std::unexpected(VeltoHTMLExportError{Kind::sourceChanged, 0, {}});
    }
    const MappedMarkdownSource source(*mapped);

    std::string temporary = folderOf(destination) + "/.velto-export-XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(VeltoHTMLExportError{Kind::writeFailed, errno, {}});
    auto fail = [&](VeltoHTMLExportError error) -> std::expected<EditorHTMLExportResult, VeltoHTMLExportError> {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    ::fchmod(descriptor, 0644);
    const EditorHTMLSink sink = [descriptor](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return std::unexpected(EditorHTMLWriteFailure{count < 0 ? errno : EIO});
            written += static_cast<std::size_t>(count);
        }
        return {};
    };
    auto result = EditorHTMLDocumentExporter::exportHTML(source, style, titleOf(sourcePath), limits, isCancelled, sink);
    if (!result) return fail(VeltoHTMLExportError{Kind::rendering, 0, message(result.error())});
    if (::fsync(descriptor) != 0) return fail(VeltoHTMLExportError{Kind::writeFailed, errno, {}});
    ::close(descriptor);
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(VeltoHTMLExportError{Kind::writeFailed, error, {}});
    }
    return *result;
}

} // namespace velto
