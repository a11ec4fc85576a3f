/*
 * Turns raw panel input into a checked submission and then into the JSON body. `make` normalises
 * line ends before it tests anything, so limits apply to the text that is really sent, and it
 * stops at the first failing field. `encodedRequest` applies a further limit to the encoded size.
 */
#include "desktop/feedback/VeltoFeedbackSubmission.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

#include "markdown/base/ControlCharacters.hpp"

namespace velto {

namespace {

VeltoFeedbackRelayFailure invalid(std::string text) {
    return {VeltoFeedbackRelayFailure::Kind::invalidSubmission, std::move(text)};
}

// Only white space and line ends.
bool isBlank(std::string_view text) {
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, length, scalar);
        // Malformed UTF-8 gives a negative scalar and counts as content, so it is not reported as
        // a blank message. Empty text never enters the loop and is blank.
        if (scalar < 0 || !u_isUWhiteSpace(scalar)) return false;
    }
    return true;
}

std::optional<VeltoFeedbackRelayFailure> checkField(std::string_view field, std::size_t limit, std::string_view name) {
    if (field.size() > limit) {
        // 4096 becomes "4 KiB" and 512 becomes "512 bytes". The division drops remainders, so a
        // limit of 1536 would read "1 KiB".
        const std::string limitText =
            limit >= 1024 ? std::to_string(limit / 1024) + " KiB" : std::to_string(limit) + " bytes";
        return invalid("The feedback " + std::string(name) + " exceeds the " + limitText + " limit.");
    }
    if (!textHasOnlyPermittedControlCharacters(field, {U'\n', U'\t'}))
        return invalid("The feedback " + std::string(name) + " contains unsupported control characters.");
    return std::nullopt;
}

} // namespace

std::string normalizedLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\r') {
            result += text[index];
            continue;
        }
        result += '\n';
        // Skipping the LF after a CR keeps the pair from giving two line ends: "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
    }
    return result;
}

std::expected<VeltoFeedbackSubmission, VeltoFeedbackRelayFailure>
VeltoFeedbackSubmission::make(std::string_view message, std::string_view email,
                              const std::optional<std::string>& diagnostics) {
    std::string normalizedMessage = normalizedLineEnds(message);
    std::string normalizedEmail = normalizedLineEnds(email);
    // Omitted diagnostics become an empty string, so the body carries the key either way.
    std::string normalizedDiagnostics = normalizedLineEnds(diagnostics.value_or(""));
    if (isBlank(normalizedMessage)) return std::unexpected(invalid(VeltoFeedbackRelayText::blankMessage));
    if (auto failure = checkField(normalizedMessage, maximumMessageBytes, "message")) return std::unexpected(*failure);
    if (auto failure = checkField(normalizedEmail, maximumEmailBytes, "optional email")) return std::unexpected(*failure);
    if (auto failure = checkField(normalizedDiagnostics, maximumDiagnosticsBytes, "diagnostic details"))
        return std::unexpected(*failure);
    return VeltoFeedbackSubmission(std::move(normalizedMessage), std::move(normalizedEmail),
                                   std::move(normalizedDiagnostics));
}

std::expected<std::string, VeltoFeedbackRelayFailure> VeltoFeedbackSubmission::encodedRequest() const {
    std::string body;
    try {
        const nlohmann::json object = {{"message", message_}, {"email", email_}, {"diagnostics", diagnostics_}};
        // `dump` throws on invalid UTF-8, which the field checks do not look for by name; the
        // handler turns that into a failure.
        body = object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(invalid(VeltoFeedbackRelayText::cannotEncode));
    }
    // Fields within their limits can still fail here, because escaping adds bytes: 4096 quotation
    // marks in both message and diagnostics take 16384 bytes, over 12288.
    if (body.size() > maximumRequestBytes) return std::unexpected(invalid(VeltoFeedbackRelayText::requestTooLarge));
    return body;
}

} // namespace velto
