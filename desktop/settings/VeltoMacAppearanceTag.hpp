#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

class UserDefaults;
class VeltoCustomerThemeProviding;

// The tags of the appearance pop-up: "system", "system-github", the raw
// value of a built-in theme, or "customer:" + a customer theme's identifier.
namespace VeltoMacAppearanceTag {

struct Item {
    std::string_view title;
    std::string_view tag;
};

inline constexpr std::string_view system = "system";
inline constexpr std::string_view systemGitHub = "system-github";
inline constexpr std::string_view customerPrefix = "customer:";

// The seven fixed items in pop-up order.
const std::array<Item, 7>& fixedItems();
std::string customerTag(std::string_view identifier);

// The tag of the appearance stored in the defaults.
std::string currentTag(const UserDefaults& defaults);

enum class Outcome : uint8_t { stored, unchanged, refused };
// Stores the appearance a tag names. Unknown tags, and customer tags without
// a provider or a snapshot, change nothing; a snapshot the store refuses is
// `refused` and stores nothing.
Outcome apply(std::string_view tag, VeltoCustomerThemeProviding* provider, UserDefaults& defaults);

} // namespace VeltoMacAppearanceTag

} // namespace velto
