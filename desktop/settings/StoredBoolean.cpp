/*
 * Reads a preference as a Boolean, treating a value of another type like a missing one.
 */
#include "desktop/settings/StoredBoolean.hpp"

#include "platform/defaults/UserDefaults.hpp"

namespace velto {

bool storedBoolean(const UserDefaults& defaults, std::string_view key, bool absent) {
    const auto value = defaults.object(key);
    if (!value || !value->isBoolean()) return absent;
    return *value->boolean();
}

} // namespace velto
