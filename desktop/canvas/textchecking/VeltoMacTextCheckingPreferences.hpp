#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

class UserDefaults;

// The six text-checking choices, each a Boolean under "Velto.TextChecking."
// and the choice's raw value, false when absent.
struct VeltoMacTextCheckingPreferences {
    enum class Choice : uint8_t { spelling, grammar, automaticCorrection, smartQuotes, smartDashes, textReplacement };
    static constexpr std::array<Choice, 6> allChoices{Choice::spelling,    Choice::grammar,
                                                      Choice::automaticCorrection, Choice::smartQuotes,
                                                      Choice::smartDashes, Choice::textReplacement};

    static std::string_view rawValue(Choice choice);
    // The choice of exactly that raw value (case-sensitive), else none.
    static std::optional<Choice> fromRawValue(std::string_view raw);
    // The choice a menu action ("toggleGrammarChecking:") toggles, else none.
    static std::optional<Choice> toggledBy(std::string_view action);
    static std::string_view title(Choice choice);
    // "VeltoSettingsTextChecking" + the raw value with its first letter upper-cased.
    static std::string accessibilityIdentifier(Choice choice);
    static std::string key(Choice choice);

    static bool isEnabled(Choice choice, const UserDefaults& defaults);
    static void setEnabled(bool enabled, Choice choice, UserDefaults& defaults);
};

} // namespace velto
