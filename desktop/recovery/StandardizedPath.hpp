#pragma once

#include <string>
#include <string_view>

namespace velto {

// The one written form of a file path: absolute (a relative path is taken
// from `currentFolder`, the process's working folder when empty), repeated
// "/" collapsed, "." removed, ".." resolved lexically (never above "/"), no
// trailing "/". Symbolic links are not resolved, so no file is touched.
// "/a//b/../c.md" and "/a/c.md" give the same text.
std::string standardizePath(std::string_view path, std::string_view currentFolder = {});

} // namespace velto
