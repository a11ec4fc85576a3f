/*
 * Translates between the pop-up's string tags and the stored appearance. `currentTag` derives a
 * tag from the defaults, and `apply` writes the settings a tag stands for. A followed system
 * appearance is stored as a theme name plus a flag, so the name's family decides which of the two
 * system tags is read back.
 */
#include "desktop/settings/VeltoMacAppearanceTag.hpp"

#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/settings/VeltoCustomerThemeProviding.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto::VeltoMacAppearanceTag {

namespace {
using Preference = VeltoMacCanvasPreference;
}

const std::array<Item, 7>& fixedItems() {
    static constexpr std::array<Item, 7> items{{
        {"Follow System (VeltoDark / VeltoLight)", system},
        {"Follow System (GitHub Light / Dark)", systemGitHub},
        {"VeltoDark", "VeltoDark"},
        {"VeltoLight", "VeltoLight"},
        {"GitHub Light", "GitHubLight"},
        {"GitHub Dark", "GitHubDark"},
        {"Tessarwick", "Tessarwick"},
    }};
    return items;
}

std::string customerTag(std::string_view identifier) { return std::string(customerPrefix) + std::string(identifier); }

std::string currentTag(const UserDefaults& defaults) {
    // An active custom theme wins over the built-in name and the follow flag.
    if (const auto custom = Preference::activeCustomTheme(defaults)) return customerTag(custom->identifier);
    const VeltoThemeName name = Preference::themeName(defaults);
    if (Preference::followsSystemAppearance(defaults)) {
        switch (name) {
        case VeltoThemeName::veltoDark:
        case VeltoThemeName::veltoLight: return std::string(system);
        case VeltoThemeName::githubLight:
        case VeltoThemeName::githubDark: return std::string(systemGitHub);
        // This theme belongs to neither system pair, so its own raw value is returned even while
        // the follow flag is set.
        case VeltoThemeName::tessarwick: break;
        }
    }
    return std::string(rawValue(name));
}

Outcome apply(std::string_view tag, VeltoCustomerThemeProviding* provider, UserDefaults& defaults) {
    if (tag == system || tag == systemGitHub) {
        // The dark name stands for its whole family here: `currentTag` maps either member back to
        // the same system tag.
        Preference::setThemeName(tag == system ? VeltoThemeName::veltoDark : VeltoThemeName::githubDark, defaults);
        Preference::setFollowsSystemAppearance(true, defaults);
        return Outcome::stored;
    }
    if (const auto name = veltoThemeNameFromRawValue(tag)) {
        Preference::setThemeName(*name, defaults);
        Preference::setFollowsSystemAppearance(false, defaults);
        return Outcome::stored;
    }
    // The prefix is stripped before the lookup, so "customer:abc" asks the provider for "abc".
    if (tag.starts_with(customerPrefix)) {
        if (provider == nullptr) return Outcome::unchanged;
        const auto snapshot = provider->customerThemeSnapshot(std::string(tag.substr(customerPrefix.size())));
        if (!snapshot) return Outcome::unchanged;
        if (!Preference::setActiveCustomTheme(*snapshot, defaults)) return Outcome::refused;
        return Outcome::stored;
    }
    return Outcome::unchanged;
}

} // namespace velto::VeltoMacAppearanceTag
