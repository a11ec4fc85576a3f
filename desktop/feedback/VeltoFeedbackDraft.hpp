#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The feedback draft: the compose recipient, the subject and the diagnostic
// lines (build, system, appearance, front document and window; never a file
// name, path, selection or document content).
struct VeltoFeedbackDraft {
    static constexpr std::size_t maximumValueCharacters = 160;
    static constexpr std::string_view gmailHost = "mail.google.com";

    // The product's feedback address (VELTO_FEEDBACK_RECIPIENT).
    static std::string_view defaultRecipient();

    struct Facts {
        std::string recipient;
        std::string appVersion;
        std::string build;
        std::string operatingSystem; // "Linux: …" line's text
        std::string architecture;
        std::string theme;
        bool followsSystemAppearance = true;
        std::optional<std::string> documentMode;
        std::optional<bool> documentEdited;
        std::optional<uint64_t> documentByteCount;
        std::optional<int64_t> windowWidth;
        std::optional<int64_t> windowHeight;
        std::optional<double> displayScale;
    };

    std::string recipient;
    std::string subject;
    std::string diagnostics;

    static VeltoFeedbackDraft make(const Facts& facts);

    // The mail body: the message (or the prompt when blank), the email, and
    // the diagnostics when included.
    std::string body(std::string_view message, std::string_view email, bool includingDiagnostics) const;
    // The Gmail compose link; each query value keeps only the unreserved
    // characters bare.
    std::string gmailURL(std::string_view message, std::string_view email, bool includingDiagnostics) const;

    friend bool operator==(const VeltoFeedbackDraft&, const VeltoFeedbackDraft&) = default;
};

// A draft value: line ends become spaces; more than 160 user-perceived
// characters become the first 159 and "…".
std::string cleanedDraftValue(std::string_view value);

// "Linux: " + PRETTY_NAME (else "Linux") + " (kernel " + release + ")", from
// the text of an os-release file and the kernel release.
std::string operatingSystemDescription(const std::optional<std::string>& osRelease, std::string_view kernelRelease);
// The running system's description, read from /etc/os-release and uname.
std::string currentOperatingSystemDescription();
// "x86_64" or "arm64" for the architecture this was built for.
std::string_view buildArchitecture();

} // namespace velto
