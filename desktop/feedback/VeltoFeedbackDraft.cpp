/*
 * Builds the text of a feedback mail and a compose link that carries it. make() turns the
 * collected facts into a recipient, a subject and a block of diagnostic lines, passing each text
 * fact through cleanedDraftValue() so that it stays on one line and within the length limit.
 * body() joins the user's message and email with those lines, and gmailURL() encodes the result
 * into a query. The functions at the end supply the system and architecture facts.
 */
#include "desktop/feedback/VeltoFeedbackDraft.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include <QString>

#include "desktop/feedback/VeltoFeedbackSubmission.hpp"
#include "markdown/base/Unicode.hpp"

#ifndef VELTO_FEEDBACK_RECIPIENT
// A definition given by the build takes precedence over this one.
#define VELTO_FEEDBACK_RECIPIENT ""
#endif

namespace velto {

namespace {

// Trimming is done on the decoded text, so Unicode white space counts as blank too, not just ASCII
// spaces.
bool isBlank(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return string.trimmed().isEmpty();
}

std::string percentEncoded(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    // Works on UTF-8 bytes, so one character can give several escapes: a space becomes "%20" and
    // "é" becomes "%C3%A9". The unsigned type keeps the table index below from going negative for
    // bytes above 127.
    for (const unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 0xF];
        }
    }
    return result;
}

std::string scaleText(double scale) {
    char buffer[32];
    // Two significant digits with trailing zeros dropped, whatever the locale: 2.0 gives "2", 1.5
    // gives "1.5" and 1.75 gives "1.8".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, scale, std::chars_format::general, 2);
    if (error != std::errc()) return "?";
    return std::string(buffer, end);
}

} // namespace

std::string_view VeltoFeedbackDraft::defaultRecipient() { return VELTO_FEEDBACK_RECIPIENT; }

std::string cleanedDraftValue(std::string_view value) {
    std::string flat(value);
    // Each character is replaced separately, so a "\r\n" pair becomes two spaces.
    for (char& c : flat)
        if (c == '\r' || c == '\n') c = ' ';
    const std::u32string scalars = QString::fromUtf8(flat.data(), static_cast<qsizetype>(flat.size())).toStdU32String();
    const std::vector<size_t> boundaries = Unicode::graphemeBoundaries(scalars);
    // The boundaries include both the start and the end of the text, hence one more boundary than
    // characters.
    const std::size_t characters = boundaries.empty() ? 0 : boundaries.size() - 1;
    if (characters <= VeltoFeedbackDraft::maximumValueCharacters) return flat;
    // For 200 characters, boundaries[159] is where the 160th begins, so 159 are kept and the
    // ellipsis makes 160. Cutting at a boundary never splits a combined character such as an
    // accented letter or a joined emoji.
    const std::u32string kept =
        scalars.substr(0, boundaries[VeltoFeedbackDraft::maximumValueCharacters - 1]) + U"\u2026";
    return QString::fromStdU32String(kept).toStdString();
}

VeltoFeedbackDraft VeltoFeedbackDraft::make(const Facts& facts) {
    VeltoFeedbackDraft draft;
    draft.recipient = cleanedDraftValue(facts.recipient);
    const std::string version = cleanedDraftValue(facts.appVersion);
    draft.subject = "Velto Beta Feedback — " + version;
    std::string lines = "Velto: " + version + " (build " + cleanedDraftValue(facts.build) + ")";
    lines += "\n" + cleanedDraftValue(facts.operatingSystem);
    lines += "\nArchitecture: " + cleanedDraftValue(facts.architecture);
    lines += "\nTheme: " + cleanedDraftValue(facts.theme);
    lines += std::string("\nFollow System Appearance: ") + (facts.followsSystemAppearance ? "On" : "Off");
    // The three document facts count only together; if one is absent, the draft reports no
    // document.
    if (facts.documentMode && facts.documentEdited && facts.documentByteCount) {
        lines += "\nDocument mode: " + cleanedDraftValue(*facts.documentMode);
        lines += std::string("\nUnsaved changes: ") + (*facts.documentEdited ? "Yes" : "No");
        lines += "\nDocument bytes: " + std::to_string(*facts.documentByteCount);
    } else {
        lines += "\nDocument: None";
    }
    // The window line also needs all of its facts, but is left out entirely when one is missing.
    if (facts.windowWidth && facts.windowHeight && facts.displayScale)
        lines += "\nWindow: " + std::to_string(*facts.windowWidth) + " × " + std::to_string(*facts.windowHeight) +
                 " pt @ " + scaleText(*facts.displayScale) + "x";
    draft.diagnostics = std::move(lines);
    return draft;
}

std::string VeltoFeedbackDraft::body(std::string_view message, std::string_view email,
                                     bool includingDiagnostics) const {
    std::string text;
    const std::string normalized = normalizedLineEnds(message);
    if (isBlank(normalized)) {
        text = "Tell us what happened or what would make Velto better.\n";
    } else {
        text = normalized;
        // Ensures that the separator below comes after exactly one added blank line when the
        // message lacks a final newline.
        if (!text.ends_with('\n')) text += '\n';
    }
    const std::string normalizedEmail = normalizedLineEnds(email);
    text += "\n---\nEmail: " + (normalizedEmail.empty() ? std::string("not provided") : normalizedEmail) + "\n";
    if (includingDiagnostics) text += "\nVelto diagnostics\n" + diagnostics + "\n";
    return text;
}

std::string VeltoFeedbackDraft::gmailURL(std::string_view message, std::string_view email,
                                         bool includingDiagnostics) const {
    // Encoding each value keeps a "&", "#" or line end in the message from ending its parameter
    // early.
    return "https://" + std::string(gmailHost) + "/mail/?view=cm&fs=1&to=" + percentEncoded(recipient) +
           "&su=" + percentEncoded(subject) + "&body=" + percentEncoded(body(message, email, includingDiagnostics));
}

std::string operatingSystemDescription(const std::optional<std::string>& osRelease, std::string_view kernelRelease) {
    std::string name = "Linux";
    if (osRelease) {
        std::istringstream lines(*osRelease);
        for (std::string line; std::getline(lines, line);) {
            // Only the first matching line is used; the loop stops after it even when its value is
            // empty, and the name then stays "Linux".
            if (!line.starts_with("PRETTY_NAME=")) continue;
            std::string value = line.substr(12);
            // Strips one pair of matching quotes, so "Example Linux" loses them. The size check
            // keeps a lone quote from counting as its own pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) name = value;
            break;
        }
    }
    return "Linux: " + name + " (kernel " + std::string(kernelRelease) + ")";
}

std::string currentOperatingSystemDescription() {
    std::optional<std::string> osRelease;
    // If the file cannot be opened, osRelease stays empty and the name falls back to "Linux".
    if (std::ifstream file("/etc/os-release"); file) {
        std::ostringstream text;
        text << file.rdbuf();
        osRelease = text.str();
    }
    utsname names{};
    const std::string release = ::uname(&names) == 0 ? names.release : "unknown";
    return operatingSystemDescription(osRelease, release);
}

std::string_view buildArchitecture() {
#if defined(__aarch64__)
    return "arm64";
#else
    return "x86_64";
#endif
}

} // namespace velto
