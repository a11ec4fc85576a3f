#pragma once

#include <string>

namespace velto {

// `value` written with a point and at most `fractionDigits` decimals, in any
// locale, without trailing zeros or a trailing point; "-0" is "0".
std::string trimmedDecimalText(double value, int fractionDigits);

} // namespace velto
