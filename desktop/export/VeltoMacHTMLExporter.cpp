/*
 * Exports a saved Markdown file as an HTML page. exportFile() takes the process-wide lock, settles
 * the destination, captures a snapshot of the source at a known identity, checks its UTF-8, and
 * inspects the destination. It then lets the guarded writer call back with a descriptor, into
 * which the renderer streams the page through a sink. Results and typed errors leave that callback
 * through two local optionals, because its own return type has no place for them.
 */
#include "desktop/export/VeltoMacHTMLExporter.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/documents/VeltoMacLiveEditSnapshot.hpp"
#include "desktop/export/VeltoHTMLPublishCommand.hpp"
#include "desktop/recovery/StandardizedPath.hpp"
#include "editor/html/EditorHTMLExporter.hpp"
#include "markdown/source/MappedMarkdownSource.hpp"

namespace velto {

namespace {

// Taken only with try_lock; never destroyed.
std::mutex& exportLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Without a slash npos + 1 wraps to 0 and the whole path is the name; a path ending in a slash
// gives an empty name.
std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string titleOf(const std::string& sourcePath) {
    std::string name = lastComponent(sourcePath);
    // Drops the last extension only: "notes.v2.md" becomes "notes.v2". A leading dot is kept, so
    // ".md" stays ".md" instead of becoming empty.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("Velto Document") : name;
}

// The destination's standardized path, unless it is not a local file, names
// "." or "..", or is the source's own path.
std::optional<std::string> destinationPath(const QUrl& destination, const std::string& sourcePath) {
    if (!destination.isLocalFile()) return std::nullopt;
    // Trailing slashes are dropped so that "/tmp/page/" is judged by the name "page". The root
    // keeps its one slash, yields an empty name and is refused.
    std::string raw = destination.toLocalFile().toStdString();
    while (raw.size() > 1 && raw.ends_with('/')) raw.pop_back();
    const std::string name = lastComponent(raw);
    // Tested on the path as given, before the standardized form is fetched, so that a destination
    // ending in a dot name is refused however it would resolve.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    auto path = veltoLocalFilePath(destination);
    // Compares path text only; exportFile() later compares device and inode to catch other names
    // of the same file.
    if (!path || *path == standardizePath(sourcePath)) return std::nullopt;
    return path;
}

} // namespace

std::string VeltoHTMLExportError::errorDescription() const {
    switch (kind_) {
    case Kind::sourceSnapshotUnavailable: return "Velto could not capture stable source bytes for export: " + reason_;
    case Kind::invalidUTF8:
        return "The Markdown contains invalid UTF-8 at byte " + std::to_string(value_) +
               ", so Velto cannot represent it as honest HTML.";
    case Kind::writeFailed: return "Writing the HTML page failed (POSIX " + std::to_string(value_) + ").";
    case Kind::portable: return renderer_.message();
    case Kind::exportAlreadyInProgress: return "Another HTML export is already active.";
    case Kind::invalidDestination:
        return "The HTML destination must be a local regular-file path with an existing parent directory.";
    }
    // Reached only if kind_ holds none of the listed values.
    return {};
}

std::string message(const VeltoHTMLExportFailure& failure) {
    if (const auto* own = std::get_if<VeltoHTMLExportError>(&failure)) return own->errorDescription();
    // The variant has two alternatives, so once the first is excluded this get cannot throw.
    return std::get<VeltoGuardedSaveError>(failure).message();
}

std::expected<VeltoHTMLExportResult, VeltoHTMLExportFailure>
VeltoMacHTMLExporter::exportFile(const std::string& sourcePath, const QUrl& destination,
                                 const EditorHTMLExportStyle& style,
                                 const std::optional<VeltoRecoveryBaseIdentity>& expectedSourceIdentity,
                                 const EditorHTMLExportLimits& limits, const std::function<bool()>& isCancelled) const {
    using Error = VeltoHTMLExportError;
    // Held until return, through rendering and saving. A second export fails at once instead of
    // queueing.
    std::unique_lock lock(exportLock(), std::try_to_lock);
    if (!lock.owns_lock()) return std::unexpected(Error::exportAlreadyInProgress());
    const auto target = destinationPath(destination, sourcePath);
    if (!target) return std::unexpected(Error::invalidDestination());

    VeltoRecoveryBaseIdentity identity;
    // A caller's identity pins the version it means to export. Otherwise the file is inspected
    // now, and the capture below is still held to that answer.
    if (expectedSourceIdentity) {
        identity = *expectedSourceIdentity;
    } else {
        const auto inspected = VeltoRecoveryBaseIdentity::inspect(sourcePath);
        if (!inspected) return std::unexpected(Error::sourceSnapshotUnavailable(inspected.error().description()));
        identity = *inspected;
    }
    const auto snapshot = VeltoMacLiveEditSnapshot::capture(sourcePath, identity);
    if (!snapshot) return std::unexpected(Error::sourceSnapshotUnavailable(message(snapshot.error())));
    // Done before the destination is opened for writing, so bad input costs no partial page. The
    // offset counts bytes from the start of the snapshot and goes into the error's sentence.
    if (const auto invalid = (*snapshot)->inspectText().invalidUTF8Offset) {
        return std::unexpected(Error::invalidUTF8(*invalid));
    }
    const MappedMarkdownSource source(*snapshot);
    const std::string title = titleOf(sourcePath);

    // This same state is handed to the guarded writer below, so the checks made here and the later
    // swap refer to one observation.
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(*target);
    if (!state.isReplaceable()) return std::unexpected(Error::invalidDestination());
    const bool replacing = state.kind() == VeltoExternalDiskState::Kind::file;
    // Another name of the source itself (a hard link, or a path through a
    // symbolic link to its folder) must not receive the page.
    if (replacing && state.identity().device == identity.device && state.identity().inode == identity.inode) {
        return std::unexpected(Error::invalidDestination());
    }

    // Filled in by the callback below and read after the save. VeltoSaveContentsError carries just
    // a number and a sentence, so the typed render error would otherwise be lost.
    std::optional<EditorHTMLExportResult> rendered;
    std::optional<VeltoHTMLExportFailure> renderFailure;
    // An empty seam falls back to the real write(2).
    const decltype(Seams::write) writeBytes =
        seams_.write ? seams_.write
                     : [](int descriptor, const void* bytes, std::size_t count) { return ::write(descriptor, bytes, count); };
    const auto contents = [&](int32_t descriptor) -> std::expected<void, VeltoSaveContentsError> {
        // The renderer hands over pieces of the page, and each must be written in full before
        // success is returned. If 300 of 1000 bytes are taken, the next call offers the remaining
        // 700 from offset 300.
        const EditorHTMLSink sink = [&](std::span<const uint8_t> bytes) -> std::expected<void, EditorHTMLWriteFailure> {
            std::size_t written = 0;
            while (written < bytes.size()) {
                const ssize_t count = writeBytes(descriptor, bytes.data() + written, bytes.size() - written);
                // errno means something only after a negative count. An interrupted call wrote
                // nothing and is repeated with the same range.
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) return std::unexpected(EditorHTMLWriteFailure{errno});
                // Zero progress sets no errno and would loop forever, so it counts as an I/O
                // error.
                if (count == 0) return std::unexpected(EditorHTMLWriteFailure{EIO});
                written += static_cast<std::size_t>(count);
            }
            return {};
        };
        // The last argument lets the renderer ask whether the mapped snapshot has been truncated,
        // since bytes read from a shortened file could not be relied on.
        auto result = EditorHTMLDocumentExporter::exportHTML(source, style, title, limits, isCancelled, sink,
                                                             [&snapshot] { return !(*snapshot)->wasTruncated(); });
        if (result) {
            rendered = *result;
            return {};
        }
        // Separates a failed write, which keeps its errno, from the renderer's own errors, which
        // are wrapped whole as `portable`.
        if (const auto* written = std::get_if<EditorHTMLWriteFailure>(&result.error())) {
            renderFailure = Error::writeFailed(written->errorNumber);
        } else {
            renderFailure = Error::portable(std::get<EditorHTMLExportError>(result.error()));
        }
        // The EIO only signals failure to the writer; the real reason waits in renderFailure.
        return std::unexpected(VeltoSaveContentsError{EIO, message(*renderFailure)});
    };
    const auto saved = VeltoMacGuardedSave::write(*target, state, replacing, VeltoMacGuardedSave::defaultPermissions,
                                                  true, contents, seams_.beforeExchange);
    if (!saved) {
        // Both conditions are needed: the render error is the answer only when the writer stopped
        // because of its contents. A failure of another kind is the writer's own and is passed on
        // unchanged.
        if (renderFailure && saved.error().kind == VeltoGuardedSaveError::Kind::contents) {
            return std::unexpected(*renderFailure);
        }
        return std::unexpected(saved.error());
    }
    // Guards the dereference below: a save that reports success without a finished render is
    // answered as a failed write.
    if (!rendered) return std::unexpected(Error::writeFailed(EIO));
    return VeltoHTMLExportResult{rendered->sourceBytes, rendered->outputBytes, rendered->referenceDefinitions};
}

} // namespace velto
