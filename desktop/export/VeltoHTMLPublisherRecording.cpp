/*
 * Composes the diagnostics record of a failed publish and saves it beside the page.
 * recordFailure() finds the path, has diagnosticRecord() build the whole text in memory, checks
 * its size and what already lies at the destination, and only then hands writeAll() to the guarded
 * writer. Trouble on the way becomes a sentence in the returned failure, so the publish's own
 * cause is kept whatever happens to the record. The disk state inspected before the checks is the
 * one passed to the write.
 */
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "desktop/documents/VeltoMacGuardedSave.hpp"
#include "desktop/export/VeltoHTMLPublisher.hpp"
#include "desktop/recovery/StandardizedPath.hpp"

namespace velto {

namespace {

std::string outcome(const VeltoHTMLPublishError& cause) {
    // Three kinds below give this number different meanings: seconds, a signal or an exit status.
    // Thus 9 may read "terminated by signal 9" or "exited with status 9".
    const std::string number = std::to_string(cause.value());
    switch (cause.kind()) {
    case VeltoHTMLPublishError::Kind::timedOut: return "timed out after " + number + " seconds";
    case VeltoHTMLPublishError::Kind::terminated: return "terminated by signal " + number;
    case VeltoHTMLPublishError::Kind::failed: return "exited with status " + number;
    case VeltoHTMLPublishError::Kind::publishAlreadyInProgress:
        return "not started because another publish command was active";
    case VeltoHTMLPublishError::Kind::couldNotLaunch: return "login shell launch failed";
    // Kinds that need no special wording in the record use their own sentence.
    default: return cause.errorDescription();
    }
}

// Writes all of `bytes`, retrying interruptions.
std::expected<void, VeltoSaveContentsError> writeAll(int descriptor, std::string_view bytes) {
    const auto failure = [](int32_t number) {
        return std::unexpected(VeltoSaveContentsError{number, VeltoHTMLPublishDiagnosticError::posix(number).description});
    };
    // Set before the first byte, so the contents are never in the file under wider permissions.
    // fchmod ignores the umask, and a mode without group or other bits is what
    // isPrivateDiagnosticFile demands when a later failure wants to replace this record.
    if (::fchmod(descriptor, 0600) != 0) return failure(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the data: if 4096 of 5000 bytes go out, the next call
        // starts at offset 4096 with 904 left.
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failure(errno);
        // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO.
        if (count == 0) return failure(EIO);
        written += static_cast<std::size_t>(count);
    }
    return {};
}

} // namespace

std::string VeltoHTMLPublisher::diagnosticRecord(const VeltoHTMLPublishError& cause, const std::string& templateText,
                                                 const std::string& workingDirectory,
                                                 const VeltoPublishCaptureResult& standardOutput,
                                                 const VeltoPublishCaptureResult& standardError) const {
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    // The header must stay first, because isPrivateDiagnosticFile compares the opening bytes with
    // it; text put before it would make later records refuse to replace this one.
    std::string record(VeltoHTMLPublishDiagnostics::header);
    record += "Recorded: " + VeltoHTMLPublishDiagnostics::timestamp(now) + "\n";
    record += "Shell: " + standardizePath(shellPath_) + " -l -c\n";
    record += "Working directory: " + workingDirectory + "\n";
    // Only the template's length is recorded, never its text. The captured output below is not
    // redacted.
    record += "Command: user-authored template (" + std::to_string(templateText.size()) +
              " UTF-8 bytes); @filename substituted as one quoted absolute-path word; contents redacted\n";
    record += "Outcome: " + outcome(cause) + "\n";
    record += VeltoHTMLPublishDiagnostics::section("Standard output", standardOutput);
    record += VeltoHTMLPublishDiagnostics::section("Standard error", standardError);
    return record;
}

VeltoHTMLPublishFailure VeltoHTMLPublisher::recordFailure(const VeltoHTMLPublishError& cause,
                                                          const std::string& templateText,
                                                          const std::string& workingDirectory,
                                                          const VeltoPublishCaptureResult& standardOutput,
                                                          const VeltoPublishCaptureResult& standardError,
                                                          const QUrl& page) const {
    // Starts with neither a URL nor a write error; every return below has set exactly one of them.
    VeltoHTMLPublishFailure failure{cause, std::nullopt, std::nullopt};
    const auto pagePath = veltoLocalFilePath(page);
    if (!pagePath) {
        failure.diagnosticWriteErrorDescription = VeltoHTMLPublishError::invalidDestination().errorDescription();
        return failure;
    }
    const std::string path = veltoFolderOfPath(*pagePath) + "/" + std::string(VeltoHTMLPublishDiagnostics::fileName);
    const std::string record = diagnosticRecord(cause, templateText, workingDirectory, standardOutput, standardError);
    // Checked before the disk is touched. A record of exactly maximumLogBytes passes, matching the
    // upper bound in isPrivateDiagnosticFile, so a record written here is not too large to be
    // replaced later.
    if (record.size() > VeltoHTMLPublishDiagnostics::maximumLogBytes) {
        failure.diagnosticWriteErrorDescription = VeltoHTMLPublishDiagnosticError::tooLarge().description;
        return failure;
    }
    // Inspected before the privacy test, so the guarded writer receives the state from before that
    // test rather than a newer one.
    const VeltoExternalDiskState state = VeltoExternalDiskState::inspect(path);
    // Only an existing file has to prove it is a record; a missing one skips this test. A user's
    // own file of the same name is left alone.
    if (state.kind() == VeltoExternalDiskState::Kind::file && !VeltoHTMLPublishDiagnostics::isPrivateDiagnosticFile(path)) {
        failure.diagnosticWriteErrorDescription = VeltoHTMLPublishDiagnosticError::notPrivate().description;
        return failure;
    }
    if (!state.isReplaceable()) {
        failure.diagnosticWriteErrorDescription = VeltoHTMLPublishDiagnosticError::notReplaceable().description;
        return failure;
    }
    // The third argument tells the writer whether a file is being replaced. The callback borrows
    // `record`, which outlives this call.
    const auto written = VeltoMacGuardedSave::write(path, state, state.kind() == VeltoExternalDiskState::Kind::file,
                                                    0600, false,
                                                    [&record](int32_t descriptor) { return writeAll(descriptor, record); });
    if (!written) {
        failure.diagnosticWriteErrorDescription = written.error().message();
        return failure;
    }
    // Set only after the write succeeded, so errorDescription() never names a record that was not
    // saved.
    failure.diagnosticURL = QUrl::fromLocalFile(QString::fromStdString(path));
    return failure;
}

} // namespace velto
