/*
 * Builds the token popup's entries once in the constructor and afterwards only rewrites titles and
 * check marks in place, so an entry keeps its index. Each entry that can be chosen carries a
 * prefixed string: refresh compares it with the current state and choice parses it back into a
 * value, so both directions depend on the same prefixes. The tool tip is made from its arguments
 * alone and reads no entry.
 */
#include "desktop/window/VeltoMacTokenMenuModel.hpp"

#include <charconv>

#include "editor/tokens/TokenEstimate.hpp"

namespace velto {

namespace {

constexpr std::string_view modelPrefix = "model:";
constexpr std::string_view profilePrefix = "profile:";

// Fixed notation with two decimals, independent of any locale.
std::string twoDecimals(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

} // namespace

// The push order is the menu order. The header's entryCount and detectIndex hold only with five
// models and five profiles: 1 + 1 + 5 + 1 + 1 + 5 = 14, with "Detect" at 8.
VeltoMacTokenMenuModel::VeltoMacTokenMenuModel() {
    entries_.push_back({"~0 tokens", std::nullopt, false, false});
    entries_.push_back({{}, std::nullopt, true, false});
    for (const TokenEstimatorModel model : allTokenEstimatorModels) {
        entries_.push_back({std::string(displayName(model)), std::string(modelPrefix) + std::string(rawValue(model)), false,
                            false});
    }
    entries_.push_back({{}, std::nullopt, true, false});
    entries_.push_back({"Detect", std::string(detectObject), false, false});
    for (const TokenContentProfile profile : allTokenContentProfiles) {
        entries_.push_back({std::string(displayName(profile)), std::string(profilePrefix) + std::string(rawValue(profile)),
                            false, false});
    }
}

void VeltoMacTokenMenuModel::refresh(const std::string& readout, TokenEstimatorModel model,
                                     std::optional<TokenContentProfile> pinned, TokenContentProfile detected) {
    entries_.front().title = readout;
    for (Entry& entry : entries_) {
        // The readout and the separators have no represented object, so they never get a check
        // mark.
        if (!entry.representedObject) continue;
        const std::string& text = *entry.representedObject;
        if (text.substr(0, text.find(':')) == "model") {
            entry.checked = text == std::string(modelPrefix) + std::string(rawValue(model));
        } else if (text == detectObject) {
            // Either "Detect" or a pinned profile holds the check, not both.
            entry.checked = !pinned;
            entry.title = "Detect (" + std::string(displayName(detected)) + ")";
        } else {
            entry.checked = pinned && text == std::string(profilePrefix) + std::string(rawValue(*pinned));
        }
    }
}

std::string VeltoMacTokenMenuModel::toolTip(const std::string& readout, TokenEstimatorModel model,
                                            std::optional<TokenContentProfile> pinned, TokenContentProfile detected) {
    const std::string profileText =
        pinned ? std::string(displayName(*pinned)) : "detected " + std::string(displayName(detected));
    // Uses the same profile the text names: the pinned one, else the detected one.
    const double rate = TokenEstimate::bytesPerToken(model, pinned.value_or(detected));
    return readout + ", for " + std::string(displayName(model)) + " reading " + profileText + " at " +
           twoDecimals(rate) +
           " bytes per token. A rough figure: what the document is made of moves it much more than which model is "
           "counting.";
}

std::optional<VeltoMacTokenMenuModel::Choice> VeltoMacTokenMenuModel::choice(const std::string& representedObject) {
    // Tested first because this string also starts with the profile prefix, and "auto" would
    // otherwise be looked up as a profile.
    if (representedObject == detectObject) return Choice(Detect{});
    const auto colon = representedObject.find(':');
    const std::string value = colon == std::string::npos ? representedObject : representedObject.substr(colon + 1);
    if (representedObject.starts_with(modelPrefix)) {
        if (const auto model = tokenEstimatorModelFromRawValue(value)) return Choice(*model);
    }
    if (const auto profile = tokenContentProfileFromRawValue(value)) return Choice(*profile);
    return std::nullopt;
}

} // namespace velto
