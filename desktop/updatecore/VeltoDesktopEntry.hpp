#pragma once

#include <string>
#include <string_view>

namespace velto {

// Desktop Entry files that name a program by its absolute path: the
// application's entry and the thumbnailer's registration.
namespace VeltoDesktopEntry {

inline constexpr std::size_t maximumPathBytes = 4096;

// At most 4096 bytes of UTF-8 without any control character: a value of a
// desktop file stands on one line of UTF-8 text.
bool isUsablePath(std::string_view path);

// A value of the string type: every backslash doubled.
std::string escapedString(std::string_view value);
// An argument of an Exec key: quoted, with `"`, `` ` ``, `$` and `\`
// escaped inside the quotes and `%` doubled, then escaped as a string.
std::string execArgument(std::string_view argument);

// The template with the Exec and TryExec keys of its first group naming
// `program`: Exec keeps the template's arguments after its program, and a
// TryExec line follows Exec when the template has none.
std::string naming(std::string_view templateText, std::string_view program);

} // namespace VeltoDesktopEntry

} // namespace velto
