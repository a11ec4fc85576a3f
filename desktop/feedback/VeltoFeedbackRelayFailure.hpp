/*
 * Describes a failed delivery as a kind plus the sentence to show, and keeps the fixed sentences
 * together. Code that reports a failure picks a kind and copies a sentence into `text`; code that
 * displays it calls `userMessage`, which supplies the cancellation sentence itself.
 */
#pragma once

#include <cstdint>
#include <string>

namespace velto {

// Why feedback was not delivered, with the sentence the user sees.
struct VeltoFeedbackRelayFailure {
    enum class Kind : uint8_t { unavailable, invalidSubmission, network, rejected, invalidResponse, cancelled };
    // A default-constructed failure equals `cancelled()`, since both have this kind and an empty
    // text.
    Kind kind = Kind::cancelled;
    std::string text; // empty for `cancelled`

    static VeltoFeedbackRelayFailure cancelled() { return {Kind::cancelled, {}}; }
    std::string userMessage() const;

    // Compares the text as well as the kind, so two `invalidSubmission` failures with different
    // sentences are unequal.
    friend bool operator==(const VeltoFeedbackRelayFailure&, const VeltoFeedbackRelayFailure&) = default;
};

// The sentences of the relay.
namespace VeltoFeedbackRelayText {
inline constexpr const char* notConfigured =
    "Direct feedback is not configured in this build. Use Open in Gmail instead.";
inline constexpr const char* buildRefused = "This Velto build cannot use direct feedback. Use an email option instead.";
inline constexpr const char* blankMessage = "Write a short message before sending feedback.";
inline constexpr const char* cannotEncode = "Velto could not encode that feedback.";
// The figure repeats `VeltoFeedbackSubmission::maximumRequestBytes`, 12288 / 1024 = 12, and must
// change with it.
inline constexpr const char* requestTooLarge = "That feedback exceeds Velto's 12 KiB request limit.";
inline constexpr const char* cannotPrepare = "Velto could not prepare that feedback.";
inline constexpr const char* tooLarge = "That feedback is too large. Shorten it or use an email option instead.";
inline constexpr const char* unconfirmed = "Velto could not confirm feedback delivery. Try again or use an email option.";
inline constexpr const char* tooMany = "Too many feedback attempts. Try again in a minute or use an email option.";
inline constexpr const char* invalidResponse =
    "Velto's feedback relay returned an invalid response. Use an email option instead.";
inline constexpr const char* responseTooLarge =
    "Velto's feedback relay exceeded its response limit. Use an email option instead.";
inline constexpr const char* redirected = "Velto's feedback relay redirected the request. Use an email option instead.";
inline constexpr const char* noResponse = "Velto's feedback relay returned no response. Use an email option instead.";
inline constexpr const char* invalidReceipt =
    "Velto's feedback relay returned an invalid receipt. Use an email option instead.";
// `userMessage` returns this for the `cancelled` kind, ignoring any text stored there.
inline constexpr const char* cancelled = "Feedback sending was cancelled.";
} // namespace VeltoFeedbackRelayText

} // namespace velto
