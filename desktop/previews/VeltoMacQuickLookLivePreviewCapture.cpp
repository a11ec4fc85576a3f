/*
 * Takes a consistent copy of the beginning of a file. The bytes are read through one descriptor,
 * the file's identity is compared before and after the read and then with the path, and only after
 * that are the bytes written to a private temporary file and mapped. A difference at one of these
 * checks ends the capture as a change, so a returned mapping belongs to the identity stored beside
 * it. The conversion at the end separates such a change from other failures, which are reduced to
 * text.
 */
#include "desktop/previews/VeltoMacQuickLookLivePreviewCapture.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "desktop/documents/VeltoExternalDiskState.hpp"
#include "desktop/previews/VeltoMacQuickLook.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto {

namespace {

using Unexpected = std::unexpected<VeltoMacQuickLookLiveFailure>;

Unexpected changed() { return Unexpected(VeltoMacQuickLookCaptureError::changedDuringCapture()); }

// The bytes of the file open at `source`, written to a new private file that
// is mapped and then loses its name.
std::expected<std::shared_ptr<VeltoMappedDocument>, VeltoMacQuickLookLiveFailure>
copyToPrivateMapping(DocumentFileSystemCalls& calls, std::span<const uint8_t> bytes) {
    auto temporary = VeltoPrivateTemporaryFiles::createNamed(VeltoPrivateTemporaryFiles::quickLookLivePrefix, calls);
    if (!temporary) return Unexpected(temporary.error());
    // Shared by the failure paths below: the descriptor and the name are separate resources, so
    // both have to go.
    auto discard = [&] {
        calls.close(temporary->descriptor);
        calls.unlink(temporary->path.c_str());
    };
    if (const int failure = calls.writeFully(temporary->descriptor, bytes); failure != 0) {
        discard();
        return Unexpected(VeltoMacQuickLookCaptureError::io(failure));
    }
    // Mapping goes by path, so the name has to last until here; afterwards the mapping keeps the
    // bytes reachable without name or descriptor.
    auto mapped = VeltoMappedDocument::open(temporary->path, INT64_MAX);
    if (!mapped) {
        discard();
        return Unexpected(mapped.error());
    }
    if (calls.unlink(temporary->path.c_str()) != 0) {
        // Saved first, because the clean-up calls below can overwrite errno.
        const int failure = errno;
        mapped->reset();
        discard();
        return Unexpected(VeltoMacQuickLookCaptureError::io(failure));
    }
    calls.close(temporary->descriptor);
    return std::move(*mapped);
}

} // namespace

std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure>
VeltoMacQuickLookPrefixCapture::capture(std::string_view fileSystemPath,
                                        std::optional<VeltoRecoveryBaseIdentity> expected,
                                        DocumentFileSystemCalls& calls) {
    // Non-blocking: a FIFO at the path cannot hang the caller.
    const std::string path(fileSystemPath);
    const int source = calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return Unexpected(VeltoMacQuickLookCaptureError::io(errno));

    // The steps run inside a lambda so that each early return still reaches the single close of
    // the source below.
    auto result = [&]() -> std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure> {
        const auto identity = VeltoRecoveryBaseIdentity::inspect(source, calls);
        if (!identity) return Unexpected(identity.error());
        if (expected && *expected != *identity) return changed();

        // A file that shrank or went away while it was read reads short.
        std::vector<uint8_t> bytes(std::min(VeltoMacQuickLook::maximumLiveCapturedPrefixBytes, identity->byteCount), 0);
        if (calls.readFullyAt(source, bytes, 0) != 0) return changed();

        const auto after = VeltoRecoveryBaseIdentity::inspect(source, calls);
        if (!after) return Unexpected(after.error());
        if (*after != *identity) return changed();
        // The descriptor stays on the file it opened even when another one is renamed over the
        // path, so the path needs its own check.
        if (VeltoExternalDiskState::inspect(fileSystemPath, calls) != VeltoExternalDiskState::file(*identity))
            return changed();

        auto mapped = copyToPrivateMapping(calls, bytes);
        if (!mapped) return Unexpected(mapped.error());
        return VeltoMacQuickLookPrefixCapture{std::move(*mapped), *identity};
    }();
    calls.close(source);
    return result;
}

VeltoMacQuickLookCaptureOutcome
VeltoMacQuickLookCaptureOutcome::of(std::expected<VeltoMacQuickLookPrefixCapture, VeltoMacQuickLookLiveFailure> capture) {
    if (capture) return {std::move(*capture)};
    const auto* own = std::get_if<VeltoMacQuickLookCaptureError>(&capture.error());
    // Equality covers both code and number, and get_if gives null for the other alternatives, so
    // an io error or another type's error becomes text below.
    if (own && *own == VeltoMacQuickLookCaptureError::changedDuringCapture()) return {ChangedAgain{}};
    return {Failed{message(capture.error())}};
}

} // namespace velto
