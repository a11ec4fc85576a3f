/*
 * Maps each text-checking choice to its fixed strings and reads or writes its state as a Boolean
 * in the user defaults. The raw value is the root of the rest: the storage key and the
 * accessibility identifier are built from it, and the reverse lookup compares against it. Changing
 * a raw value therefore also moves the setting to another key, and the state stored under the old
 * one is no longer read.
 */
#include "desktop/canvas/textchecking/VeltoMacTextCheckingPreferences.hpp"

#include <cctype>
#include <utility>

#include "platform/defaults/StoredBoolean.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

std::string_view VeltoMacTextCheckingPreferences::rawValue(Choice choice) {
    switch (choice) {
    case Choice::spelling: return "spelling";
    case Choice::grammar: return "grammar";
    case Choice::automaticCorrection: return "automaticCorrection";
    case Choice::smartQuotes: return "smartQuotes";
    case Choice::smartDashes: return "smartDashes";
    case Choice::textReplacement: return "textReplacement";
    }
    // Reached only for a value outside the enumeration, since each of the six choices returns
    // above.
    return {};
}

std::optional<VeltoMacTextCheckingPreferences::Choice> VeltoMacTextCheckingPreferences::fromRawValue(
    std::string_view raw) {
    // Searching through rawValue avoids a second table, but a choice missing from allChoices would
    // never be found.
    for (const Choice choice : allChoices)
        if (rawValue(choice) == raw) return choice;
    return std::nullopt;
}

std::optional<VeltoMacTextCheckingPreferences::Choice> VeltoMacTextCheckingPreferences::toggledBy(
    std::string_view action) {
    // Names are compared whole, trailing colon included, so "toggleGrammarChecking" without it
    // toggles nothing.
    static constexpr std::pair<std::string_view, Choice> toggles[] = {
        {"toggleContinuousSpellChecking:", Choice::spelling},
        {"toggleGrammarChecking:", Choice::grammar},
        {"toggleAutomaticSpellingCorrection:", Choice::automaticCorrection},
        {"toggleAutomaticQuoteSubstitution:", Choice::smartQuotes},
        {"toggleAutomaticDashSubstitution:", Choice::smartDashes},
        {"toggleAutomaticTextReplacement:", Choice::textReplacement},
    };
    for (const auto& [name, choice] : toggles)
        if (name == action) return choice;
    return std::nullopt;
}

std::string_view VeltoMacTextCheckingPreferences::title(Choice choice) {
    switch (choice) {
    case Choice::spelling: return "Check spelling while typing";
    case Choice::grammar: return "Check grammar with spelling";
    case Choice::automaticCorrection: return "Correct spelling automatically";
    case Choice::smartQuotes: return "Smart quotes";
    case Choice::smartDashes: return "Smart dashes";
    case Choice::textReplacement: return "Text replacement";
    }
    return {};
}

std::string VeltoMacTextCheckingPreferences::accessibilityIdentifier(Choice choice) {
    std::string raw(rawValue(choice));
    // front() needs a non-empty raw value, which each choice has. The cast to unsigned char
    // matters because toupper is undefined for negative values. For example, smartQuotes gives
    // "VeltoSettingsTextCheckingSmartQuotes".
    raw.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(raw.front())));
    return "VeltoSettingsTextChecking" + raw;
}

std::string VeltoMacTextCheckingPreferences::key(Choice choice) {
    return "Velto.TextChecking." + std::string(rawValue(choice));
}

bool VeltoMacTextCheckingPreferences::isEnabled(Choice choice, const UserDefaults& defaults) {
    return storedBoolean(defaults, key(choice), false);
}

void VeltoMacTextCheckingPreferences::setEnabled(bool enabled, Choice choice, UserDefaults& defaults) {
    // Turning a choice off stores an explicit false and keeps the key.
    defaults.set(key(choice), PropertyList(enabled));
}

} // namespace velto
