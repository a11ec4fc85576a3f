/*
 * Records how an install ended and carries that to and from JSON. make() trims the two long texts,
 * each in its own way: cut notes may end in a replacement character, while a cut message loses a
 * split character whole. fromJSON() demands the members json() writes and a known outcome name,
 * but applies neither the limits nor a schema check.
 */
#include "desktop/updatecore/VeltoUpdateInstallResult.hpp"

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoUpdateJson.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

// The first `limit` bytes, a character split at the end becoming one U+FFFD.
std::string cut(std::string_view text, int64_t limit) {
    if (text.size() <= static_cast<std::size_t>(limit)) return std::string(text);
    return Utf8::decodeReplacingInvalid(Utf8::bytesOf(text.substr(0, static_cast<std::size_t>(limit))));
}

// The first `limit` bytes without a character that the cut would split.
std::string cutAtCharacter(std::string_view text, int64_t limit) {
    if (text.size() <= static_cast<std::size_t>(limit)) return std::string(text);
    std::string prefix(text.substr(0, static_cast<std::size_t>(limit)));
    // Steps back over at most three continuation bytes, so `lead - 1` lands on the byte that
    // starts the last character. With a limit of 5, "abc€" (six bytes) leaves "abc" and two bytes
    // of the sign; `lead` goes from 5 to 4.
    std::size_t lead = prefix.size();
    while (lead > 0 && prefix.size() - lead < 3 && Utf8::isContinuation(static_cast<uint8_t>(prefix[lead - 1]))) --lead;
    // In that example the sign starts at 3 and needs 3 bytes, and 6 is more than 5, so the prefix
    // shrinks to "abc". A last character that fits whole is kept.
    if (lead > 0 && lead - 1 + Utf8::sequenceLength(static_cast<uint8_t>(prefix[lead - 1])) > prefix.size())
        prefix.resize(lead - 1);
    return prefix;
}

// json() writes these names and fromJSON() compares against them, so both follow a change made
// here.
std::string_view outcomeName(VeltoUpdateInstallResult::Outcome outcome) {
    return outcome == VeltoUpdateInstallResult::Outcome::installed ? "installed" : "failed";
}

} // namespace

VeltoUpdateInstallResult VeltoUpdateInstallResult::make(Outcome outcome, uint64_t build, std::string version,
                                                        std::string firstNoteLine, std::string_view notes,
                                                        std::string_view message) {
    // A replacement character made by the cut would end the message shown
    // to the user, so a split character goes whole.
    std::string cutMessage = cutAtCharacter(message, VeltoUpdateLimits::resultMessageBytes);
    while (cutMessage.size() > static_cast<std::size_t>(VeltoUpdateLimits::resultMessageBytes))
        cutMessage.resize(Unicode::previousGraphemeBoundary(cutMessage, cutMessage.size()));
    return {1, outcome, build, std::move(version), std::move(firstNoteLine), cut(notes, VeltoUpdateLimits::notesBytes),
            std::move(cutMessage)};
}

nlohmann::json VeltoUpdateInstallResult::json() const {
    return {{"schema", schema}, {"outcome", outcomeName(outcome)}, {"build", build},    {"version", version},
            {"firstNoteLine", firstNoteLine}, {"notes", notes},    {"message", message}};
}

std::optional<VeltoUpdateInstallResult> VeltoUpdateInstallResult::fromJSON(const nlohmann::json& object) {
    using namespace VeltoUpdateJson;
    VeltoUpdateInstallResult result;
    std::string outcome;
    if (!object.is_object() || !readInteger(object, "schema", result.schema) || !readText(object, "outcome", outcome) ||
        !readInteger(object, "build", result.build) || !readText(object, "version", result.version) ||
        !readText(object, "firstNoteLine", result.firstNoteLine) || !readText(object, "notes", result.notes) ||
        !readText(object, "message", result.message))
        return std::nullopt;
    // An unknown name gives no result at all; it must not pass as the default `failed`.
    if (outcome == outcomeName(Outcome::installed)) {
        result.outcome = Outcome::installed;
    } else if (outcome == outcomeName(Outcome::failed)) {
        result.outcome = Outcome::failed;
    } else {
        return std::nullopt;
    }
    return result;
}

} // namespace velto
