#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velto {

// The names in an open folder, hidden ones included, without "." and "..";
// none when it cannot be listed. The descriptor stays open and unchanged.
std::optional<std::vector<std::string>> namesInFolder(int folder);

} // namespace velto
