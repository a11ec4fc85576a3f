/*
 * Folds, compares and shortens theme names as Unicode text. A private helper turns UTF-8 into
 * scalars for the key and the identifier comparison, while shortening works on the bytes directly.
 * The functions keep no state.
 */
#include "app/studio/VeltoCustomerThemeNames.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::VeltoCustomerThemeNames {

namespace {

std::u32string scalars(std::string_view text) {
    std::u32string result;
    std::span<const uint8_t> bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        result.push_back(decoded.scalar);
        offset += decoded.length;
    }
    return result;
}

} // namespace

// Decomposing comes before the filter because a composed é is one scalar that is not itself a
// mark. Folding comes first since it can produce marks too.
std::string key(std::string_view name) {
    std::u32string folded;
    for (char32_t scalar : scalars(name)) {
        Unicode::appendCaseFold(folded, scalar);
    }
    std::u32string unmarked;
    for (char32_t scalar : Unicode::nfd(folded)) {
        if (Unicode::generalCategory(scalar) != Unicode::GeneralCategory::Mn) {
            unmarked.push_back(scalar);
        }
    }
    std::string result;
    for (char32_t scalar : Unicode::nfc(unmarked)) {
        Utf8::append(result, scalar);
    }
    return result;
}

// Simple folding maps one scalar to one scalar, so unequal counts settle it: ß and ss differ here,
// though their keys match.
bool identifiersMatch(std::string_view first, std::string_view second) {
    std::u32string left = scalars(first);
    std::u32string right = scalars(second);
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (Unicode::simpleCaseFold(left[index]) != Unicode::simpleCaseFold(right[index])) {
            return false;
        }
    }
    return true;
}

// A limit of 4 cuts the 5-byte Café to Caf; a first character longer than the limit leaves an
// empty string.
std::string shortened(std::string_view name, std::size_t bytes) {
    std::size_t end = name.size();
    while (end > bytes) {
        end = Unicode::previousGraphemeBoundary(name.substr(0, end), end);
    }
    return std::string(name.substr(0, end));
}

} // namespace velto::VeltoCustomerThemeNames
