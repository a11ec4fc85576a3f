/*
 * Walks the text scalar by scalar and stops at the first control or format character missing from
 * the caller's set.
 */
#include "markdown/base/ControlCharacters.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

bool textHasOnlyPermittedControlCharacters(std::string_view text, const std::set<char32_t>& permitted) {
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        // Advances before the validity test, so that skipping an ill-formed sequence still moves
        // on by its decoded length.
        offset += decoded.length;
        if (!decoded.isValid) continue;
        const auto category = Unicode::generalCategory(decoded.scalar);
        if ((category == Unicode::GeneralCategory::Cc || category == Unicode::GeneralCategory::Cf) &&
            !permitted.contains(decoded.scalar))
            return false;
    }
    return true;
}

} // namespace velto
