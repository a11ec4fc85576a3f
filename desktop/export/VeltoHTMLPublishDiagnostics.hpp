#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QUrl>

#include "desktop/export/VeltoBoundedPublishCapture.hpp"
#include "desktop/export/VeltoHTMLPublishCommand.hpp"

namespace velto {

// Why a diagnostics record could not be written: a domain, a code and the
// sentence.
struct VeltoHTMLPublishDiagnosticError {
    static constexpr std::string_view diagnosticsDomain = "VeltoHTMLPublishDiagnostics";
    static constexpr std::string_view posixDomain = "POSIX";

    std::string domain;
    int64_t code = 0;
    std::string description;

    static VeltoHTMLPublishDiagnosticError notPrivate();      // code 1
    static VeltoHTMLPublishDiagnosticError notReplaceable();  // code 2
    static VeltoHTMLPublishDiagnosticError tooLarge();        // code 3
    static VeltoHTMLPublishDiagnosticError posix(int32_t errorNumber);

    friend bool operator==(const VeltoHTMLPublishDiagnosticError&, const VeltoHTMLPublishDiagnosticError&) = default;
};

// A failed publish: its cause, and either where its diagnostics record was
// saved or why it could not be.
struct VeltoHTMLPublishFailure {
    VeltoHTMLPublishError cause = VeltoHTMLPublishError::couldNotLaunch();
    std::optional<QUrl> diagnosticURL;
    std::optional<std::string> diagnosticWriteErrorDescription;

    std::string errorDescription() const;
    friend bool operator==(const VeltoHTMLPublishFailure&, const VeltoHTMLPublishFailure&) = default;
};

// The private plain-text record a failed publish leaves beside its page.
namespace VeltoHTMLPublishDiagnostics {

inline constexpr std::string_view fileName = "velto_diag.log";
inline constexpr std::size_t maximumCapturedBytesPerStream = VeltoBoundedPublishCapture::maximumBytes;
inline constexpr std::size_t maximumLogBytes = 524288;
// The first line with its line feed: what marks a file as a record.
inline constexpr std::string_view header = "Velto HTML publish diagnostic\n";

// One captured stream as text, starting with an empty line.
std::string section(std::string_view title, const VeltoPublishCaptureResult& capture);
// "YYYY-MM-DDTHH:MM:SS.sssZ", in UTC.
std::string timestamp(std::chrono::system_clock::time_point time);
// Whether the existing file at `path` is a record this user may replace:
// a regular file of the effective user with one link, private to the owner,
// within the size limit and beginning with the header.
bool isPrivateDiagnosticFile(const std::string& path);

} // namespace VeltoHTMLPublishDiagnostics

} // namespace velto
