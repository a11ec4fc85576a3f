/*
 * Cuts the first word out of an info string: "  swift numbered" gives "swift". The result is a
 * view into the caller's text, which must outlive it.
 */
#include "editor/clipboard/CodeLanguage.hpp"

namespace velto {

std::optional<std::string_view> codeLanguage(std::string_view infoString) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t start = infoString.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t end = infoString.find_first_of(blanks, start);
    return infoString.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace velto
