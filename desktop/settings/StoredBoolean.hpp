#pragma once

#include <string_view>

namespace velto {

class UserDefaults;

// The Boolean stored under a key; `absent` when the key holds none.
bool storedBoolean(const UserDefaults& defaults, std::string_view key, bool absent);

} // namespace velto
