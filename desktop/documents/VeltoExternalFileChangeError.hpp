#pragma once

#include <cstdint>
#include <string>

namespace velto {

// The disk version is not the one the caller last saw: the normal answer of
// a guarded save that lost a race with another program.
enum class VeltoExternalFileChangeError : uint8_t {
    changedBeforeSave = 0,
    changedAgainBeforeReplace = 1,
    replacementCannotBeAuthorized = 2,
};

std::string description(VeltoExternalFileChangeError error);
// The same for every case: what the user can do next.
std::string recoverySuggestion(VeltoExternalFileChangeError error);

} // namespace velto
