#pragma once

#include <string>
#include <vector>

namespace velto {

// The files a delivery of arguments opens: plain paths (relative ones
// against `workingDirectory`) and "file:" URLs. An argument naming an
// existing file is a path even when it looks like a URL; other URLs are
// ignored. An empty result asks for an untitled document.
std::vector<std::string> filePathsToOpen(const std::vector<std::string>& arguments,
                                         const std::string& workingDirectory);

} // namespace velto
