#pragma once

#include <string>
#include <vector>

namespace velto {

// Whether a delivery is the command line's open requests: there are
// arguments and every one is a URL with the scheme "velto".
bool isCommandLineBatch(const std::vector<std::string>& arguments);

// The files a delivery of arguments opens: plain paths (relative ones
// against `workingDirectory`) and "file:" URLs. An argument naming an
// existing file is a path even when it looks like a URL; other URLs are
// ignored. An empty result asks for an untitled document.
std::vector<std::string> filePathsToOpen(const std::vector<std::string>& arguments,
                                         const std::string& workingDirectory);

} // namespace velto
