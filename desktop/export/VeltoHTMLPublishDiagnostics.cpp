/*
 * Builds the pieces of the record that a failed publish leaves behind: its error values, the text
 * of each captured stream, the UTC time stamp, and the test of whether an existing file is such a
 * record. VeltoHTMLPublisher::diagnosticRecord joins the text pieces under the header.
 * VeltoHTMLPublisher::recordFailure runs the file test before replacing anything and keeps the
 * resulting sentence or URL in a VeltoHTMLPublishFailure. Nothing here keeps state between calls.
 */
#include "desktop/export/VeltoHTMLPublishDiagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

VeltoHTMLPublishDiagnosticError diagnosticsError(int64_t code, std::string description) {
    return {std::string(VeltoHTMLPublishDiagnosticError::diagnosticsDomain), code, std::move(description)};
}

// `value` in decimal, zero-padded to `width` digits.
void appendPadded(std::string& text, int64_t value, int width) {
    // The longest int64_t takes 20 characters with its sign, so 24 leave to_chars room for every
    // value.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<int>(end - digits.data());
    // Pads but never cuts: 7 at width 2 gives "07", while a five-digit year at width 4 keeps all
    // its digits.
    if (length < width) text.append(static_cast<std::size_t>(width - length), '0');
    text.append(digits.data(), end);
}

} // namespace

VeltoHTMLPublishDiagnosticError VeltoHTMLPublishDiagnosticError::notPrivate() {
    return diagnosticsError(1, "The existing " + std::string(VeltoHTMLPublishDiagnostics::fileName) +
                                   " is not a private Velto diagnostic file.");
}

VeltoHTMLPublishDiagnosticError VeltoHTMLPublishDiagnosticError::notReplaceable() {
    return diagnosticsError(2, "The diagnostic destination is not a replaceable regular file.");
}

VeltoHTMLPublishDiagnosticError VeltoHTMLPublishDiagnosticError::tooLarge() {
    return diagnosticsError(3, "The bounded diagnostic record exceeded its " +
                                   std::to_string(VeltoHTMLPublishDiagnostics::maximumLogBytes) + "-byte limit.");
}

VeltoHTMLPublishDiagnosticError VeltoHTMLPublishDiagnosticError::posix(int32_t errorNumber) {
    // The errno itself is the code, so only the domain tells POSIX 2 from notReplaceable, which is
    // also code 2.
    return {std::string(posixDomain), errorNumber,
            "Writing publish diagnostics failed (POSIX " + std::to_string(errorNumber) + ")."};
}

std::string VeltoHTMLPublishFailure::errorDescription() const {
    std::string text = cause.errorDescription();
    // A saved record wins over a write error; with neither set, the cause's sentence stands alone.
    if (diagnosticURL) {
        text += " Diagnostics were saved to " + diagnosticURL->toLocalFile().toStdString() + ".";
    } else if (diagnosticWriteErrorDescription) {
        text += " Velto could not save publish diagnostics beside the HTML: " + *diagnosticWriteErrorDescription;
    }
    return text;
}

namespace VeltoHTMLPublishDiagnostics {

std::string section(std::string_view title, const VeltoPublishCaptureResult& capture) {
    const std::string kept = std::to_string(capture.bytes.size());
    const std::string observed = std::to_string(capture.observedBytes);
    std::string summary;
    // Truncation is tested first because a stream can be cut and still reach its end. With 10
    // bytes kept of 25 observed the summary reads "captured first 10 of 25 bytes; truncated". The
    // counts are of raw bytes, not of the decoded text.
    if (capture.bytes.size() < capture.observedBytes) {
        summary = "captured first " + kept + " of " + observed + " bytes; truncated";
    } else if (capture.reachedEOF) {
        summary = "captured all " + observed + " bytes";
    } else {
        summary = "captured " + kept + " bytes; pipe did not close";
    }
    std::string text = capture.bytes.empty() ? std::string("(empty)") : Utf8::decodeReplacingInvalid(capture.bytes);
    // Keeps the end marker on a line of its own when the output stops without a line feed.
    if (!text.ends_with('\n')) text += '\n';
    return "\n" + std::string(title) + " (" + summary + ")\n--- begin ---\n" + text + "--- end ---\n";
}

std::string timestamp(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 as well, since plain division would round toward zero. For
    // -1 ms this gives second -1, and the fraction below becomes -1 + 1000 = 999, never a negative
    // number.
    const auto seconds = static_cast<time_t>(milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000);
    tm parts{};
    gmtime_r(&seconds, &parts);
    std::string text;
    appendPadded(text, parts.tm_year + 1900, 4);
    text += '-';
    appendPadded(text, parts.tm_mon + 1, 2);
    text += '-';
    appendPadded(text, parts.tm_mday, 2);
    text += 'T';
    appendPadded(text, parts.tm_hour, 2);
    text += ':';
    appendPadded(text, parts.tm_min, 2);
    text += ':';
    appendPadded(text, parts.tm_sec, 2);
    text += '.';
    appendPadded(text, milliseconds - static_cast<int64_t>(seconds) * 1000, 3);
    text += 'Z';
    return text;
}

bool isPrivateDiagnosticFile(const std::string& path) {
    // O_NONBLOCK keeps a FIFO at this path from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link as the last component.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    // Checks the open descriptor rather than the path, so the attributes and the bytes read below
    // belong to the same file. Mode 0600 passes; 0640 fails because of its group bit.
    bool answer = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                  status.st_nlink == 1 && (status.st_mode & 077) == 0 &&
                  status.st_size >= static_cast<off_t>(header.size()) &&
                  status.st_size <= static_cast<off_t>(maximumLogBytes);
    if (answer) {
        std::array<char, header.size()> first{};
        std::size_t read = 0;
        while (read < first.size()) {
            const ssize_t count = ::pread(descriptor, first.data() + read, first.size() - read, static_cast<off_t>(read));
            // Short reads continue from where they stopped and interrupted ones are repeated; an
            // error or an early end leaves `read` short, which answers false.
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            read += static_cast<std::size_t>(count);
        }
        answer = read == first.size() && std::string_view(first.data(), first.size()) == header;
    }
    ::close(descriptor);
    return answer;
}

} // namespace VeltoHTMLPublishDiagnostics

} // namespace velto
