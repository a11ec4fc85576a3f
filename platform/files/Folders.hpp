#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velto {

// The user's folders. The home folder comes from the user database entry of
// the effective user, never from $HOME. The XDG folders come from their
// variables when those hold absolute paths, else from the defaults under
// that home (none when there is no home either).
namespace Folders {

// Looks up one environment variable; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The home folder of the effective user from the user database; none when
// the user has no entry or the entry has no home.
using HomeLookup = std::function<std::optional<std::string>()>;

std::optional<std::string> processEnvironment(const char* name);
std::optional<std::string> userDatabaseHome();

struct Sources {
    EnvironmentLookup environment = processEnvironment;
    HomeLookup home = userDatabaseHome;
};

std::optional<std::string> home(const Sources& sources = {});
std::optional<std::string> config(const Sources& sources = {});  // $XDG_CONFIG_HOME, ~/.config
std::optional<std::string> data(const Sources& sources = {});    // $XDG_DATA_HOME, ~/.local/share
std::optional<std::string> state(const Sources& sources = {});   // $XDG_STATE_HOME, ~/.local/state
std::optional<std::string> cache(const Sources& sources = {});   // $XDG_CACHE_HOME, ~/.cache
std::string temporary(const Sources& sources = {});              // $TMPDIR when set and not empty, else /tmp

} // namespace Folders

} // namespace velto
