#include "markdown/base/DecimalText.hpp"

#include <array>
#include <charconv>

namespace velto {

std::string trimmedDecimalText(double value, int fractionDigits) {
    // to_chars ignores the locale: a point and no grouping, always.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, fractionDigits);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

} // namespace velto
