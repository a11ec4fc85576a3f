/*
 * Parses a dotted version of up to three numbers, such as "10.15.7", into comparable integers.
 * Length and characters are checked first, then the text is split and each piece converted; every
 * failure gives the same error.
 */
#include "desktop/updatecore/VeltoUpdateSystemVersion.hpp"

#include <array>
#include <vector>

#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

// Decimal digits of any script pass this test; the byte check in `parse` then narrows them to
// ASCII.
bool isDigitOrFullStop(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        if (!decoded.isValid) return false;
        if (decoded.scalar != U'.' && Unicode::generalCategory(decoded.scalar) != Unicode::GeneralCategory::Nd)
            return false;
    }
    return true;
}

} // namespace

std::expected<VeltoUpdateSystemVersion, VeltoUpdateFailure> VeltoUpdateSystemVersion::parse(std::string_view text) {
    const auto malformed = std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::invalidManifest,
                                                              "The minimum system version is malformed."));
    if (text.empty() || text.size() > static_cast<std::size_t>(VeltoUpdateLimits::systemVersionBytes)) return malformed;
    if (!isDigitOrFullStop(text)) return malformed;
    std::vector<std::string_view> pieces;
    // Empty pieces are kept, so "14." splits into "14" and "" and is refused below, as is "1..2".
    for (std::size_t start = 0;;) {
        const std::size_t stop = text.find('.', start);
        pieces.push_back(text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
    // Must precede the conversion loop, which indexes an array of three.
    if (pieces.size() > 3) return malformed;
    std::array<int64_t, 3> values{};
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const std::string_view piece = pieces[index];
        // Four digits at most keep the value within 9999, so it cannot overflow. Leading zeros are
        // accepted: "0014" becomes 14, and "14" alone becomes 14, 0, 0.
        if (piece.empty() || piece.size() > 4) return malformed;
        int64_t value = 0;
        for (const char c : piece) {
            if (c < '0' || c > '9') return malformed;
            value = value * 10 + (c - '0');
        }
        values[index] = value;
    }
    return VeltoUpdateSystemVersion{values[0], values[1], values[2]};
}

} // namespace velto
