/*
 * Turns downloaded bytes into a checked release description and formats some of its fields for
 * display. Decoding bounds the input, parses it, copies each member into a manifest and hands that
 * to validation, which compares it with the address it came from. Validation stops at its first
 * failure, and later checks rely on earlier ones having passed. The formatters at the end are free
 * functions that keep no state.
 */
#include "desktop/updatecore/VeltoUpdateManifest.hpp"

#include <nlohmann/json.hpp>

#include "desktop/updatecore/VeltoUpdateBase64.hpp"
#include "desktop/updatecore/VeltoUpdateJson.hpp"
#include "desktop/updatecore/VeltoUpdateLimits.hpp"
#include "desktop/updatecore/VeltoUpdateSystemVersion.hpp"
#include "editor/clipboard/URIReference.hpp"
#include "markdown/base/ControlCharacters.hpp"
#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

using Result = std::expected<void, VeltoUpdateFailure>;

std::unexpected<VeltoUpdateFailure> invalid(std::string sentence) {
    return std::unexpected(VeltoUpdateFailure(VeltoUpdateFailure::Kind::invalidManifest, std::move(sentence)));
}

// The limit counts bytes, not characters: a version of 40 two-byte letters is 80 bytes and fails
// the limit of 64. With `multiLine` false the permitted set is empty; otherwise LF, CR and tab are
// allowed.
Result checkText(std::string_view value, std::string_view label, int64_t limit, bool multiLine) {
    if (value.empty() || value.size() > static_cast<std::size_t>(limit))
        return invalid("The update " + std::string(label) + " is empty or exceeds its byte limit.");
    static const std::set<char32_t> lineControls = {U'\n', U'\r', U'\t'};
    if (!textHasOnlyPermittedControlCharacters(value, multiLine ? lineControls : std::set<char32_t>{}))
        return invalid("The update " + std::string(label) + " contains control characters.");
    return {};
}

// Folds only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string asciiLowercase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// An absolute URI: one that parses and has a scheme.
std::optional<URIReference> absoluteURI(std::string_view text) {
    auto parsed = URIReference::parse(text);
    if (!parsed || !parsed->scheme) return std::nullopt;
    return parsed;
}

// A direct default-port HTTPS address: any user info, port or fragment
// fails, even an empty one.
bool isDirectHTTPS(const std::optional<URIReference>& uri) {
    return uri && asciiLowercase(*uri->scheme) == "https" && uri->host && !uri->host->empty() && !uri->userInfo &&
           !uri->port && !uri->fragment;
}

Result checkHTTPS(const std::optional<URIReference>& uri, std::string_view label) {
    if (isDirectHTTPS(uri)) return {};
    return invalid("The update " + std::string(label) + " URL must be a direct default-port HTTPS URL.");
}

bool isLineSeparator(char32_t scalar) {
    switch (scalar) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

std::expected<VeltoUpdateManifest, VeltoUpdateFailure> VeltoUpdateManifest::decode(std::span<const uint8_t> bytes,
                                                                                   std::string_view origin) {
    // Checked before parsing, so an oversized body never reaches the JSON parser; 65536 bytes
    // still pass.
    if (bytes.size() > static_cast<std::size_t>(VeltoUpdateLimits::manifestBytes))
        return invalid("The update manifest exceeds 64 KiB.");
    const auto object = VeltoUpdateJson::parseObject(Utf8::textOf(bytes));
    VeltoUpdateManifest manifest;
    using namespace VeltoUpdateJson;
    // The chain stops at the first member that cannot be read, and every such case gets the same
    // sentence as broken JSON. A `url` that is not an absolute URI also ends here, before the more
    // specific archive message in `validate` can apply.
    if (!object || !readInteger(*object, "schema", manifest.schema) || !readInteger(*object, "build", manifest.build) ||
        !readText(*object, "version", manifest.version) ||
        !readText(*object, "minimumSystemVersion", manifest.minimumSystemVersion) ||
        !readText(*object, "url", manifest.url) || !absoluteURI(manifest.url) ||
        !readText(*object, "signature", manifest.signature) || !readInteger(*object, "size", manifest.size) ||
        !readInteger(*object, "uncompressedSize", manifest.uncompressedSize) ||
        !readText(*object, "notes", manifest.notes))
        return invalid("The update manifest is not valid JSON.");
    if (auto valid = manifest.validate(origin); !valid) return std::unexpected(valid.error());
    return manifest;
}

Result VeltoUpdateManifest::validate(std::string_view origin) const {
    if (schema != 1) return invalid("This update manifest schema is unsupported.");
    if (build == 0) return invalid("The update build must be a positive integer.");
    if (auto text = checkText(version, "version", VeltoUpdateLimits::versionBytes, false); !text) return text;
    // Only whether the text parses matters here; the parsed value is dropped and the member stays
    // a string.
    if (auto parsed = VeltoUpdateSystemVersion::parse(minimumSystemVersion); !parsed)
        return std::unexpected(parsed.error());
    const auto originURI = absoluteURI(origin);
    if (auto https = checkHTTPS(originURI, "manifest"); !https) return https;
    const auto archiveURI = absoluteURI(url);
    if (auto https = checkHTTPS(archiveURI, "archive"); !https) return https;
    // Both dereferences depend on the two HTTPS checks above, which guarantee a URI with a host.
    // As those checks also fix the scheme and rule out a port, equal hosts mean equal origins. A
    // subdomain of the manifest's host does not match.
    if (asciiLowercase(*archiveURI->host) != asciiLowercase(*originURI->host))
        return invalid("The update archive must use the manifest's HTTPS origin.");
    if (url.size() > static_cast<std::size_t>(VeltoUpdateLimits::archiveURLBytes))
        return invalid("The update archive URL exceeds 4 KiB.");
    const auto decoded = VeltoUpdateBase64::decode(signature);
    // 64 bytes are 21 groups of three and one byte over, so the last Base64 digit carries four
    // unused bits and several texts could stand for the same bytes. Encoding again and comparing
    // admits just the encoder's own spelling. This settles the form only, not whether the
    // signature matches an archive.
    if (!decoded || decoded->size() != 64 || VeltoUpdateBase64::encode(*decoded) != signature)
        return invalid("The update archive signature is malformed.");
    // Both ends are inclusive: 1 and 268435456 pass, 0 and 268435457 fail.
    if (size < 1 || size > VeltoUpdateLimits::archiveBytes)
        return invalid("The update archive size is outside Velto's 256 MiB limit.");
    if (uncompressedSize < 1 || uncompressedSize > VeltoUpdateLimits::extractedBytes)
        return invalid("The extracted update size is outside Velto's 1 GiB limit.");
    return checkText(notes, "release notes", VeltoUpdateLimits::notesBytes, true);
}

// On a manifest that passed `validate` this has 64 bytes; the empty fallback matters for one
// filled in by hand.
std::vector<uint8_t> VeltoUpdateManifest::signatureData() const {
    return VeltoUpdateBase64::decode(signature).value_or(std::vector<uint8_t>{});
}

std::string VeltoUpdateManifest::formattedSize() const { return formattedByteCount(size); }

std::string VeltoUpdateManifest::firstNoteLine() const { return firstNonEmptyLine(notes); }

// The keys must stay the same as those `decode` reads. Each inner list is a pair starting with a
// string, which makes the library build an object and not an array.
nlohmann::json VeltoUpdateManifest::json() const {
    return {{"schema", schema}, {"build", build},           {"version", version},
            {"minimumSystemVersion", minimumSystemVersion}, {"url", url},
            {"signature", signature}, {"size", size}, {"uncompressedSize", uncompressedSize}, {"notes", notes}};
}

std::string formattedByteCount(uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    struct Unit {
        const char* name;
        // 128 bits wide because `bytes * scale * 2` can exceed 64 bits for large counts.
        unsigned __int128 size;
        int decimals;
    };
    // 12345678 bytes come to 12346 KB, too many for that unit, then to 123 tenths of a MB, giving
    // "12.3 MB".
    static constexpr Unit units[] = {{"KB", 1000, 0}, {"MB", 1000000, 1}, {"GB", 1000000000, 2}};
    for (std::size_t index = 0;; ++index) {
        const Unit& unit = units[index];
        unsigned __int128 scale = 1;
        for (int digit = 0; digit < unit.decimals; ++digit) scale *= 10;
        // Half up, in units of the last decimal.
        const unsigned __int128 scaled = (static_cast<unsigned __int128>(bytes) * scale * 2 + unit.size) / (unit.size * 2);
        // The rounded value decides the unit, so "1000 KB" is never printed: 999499 gives "999
        // KB", while 999500 rounds to 1000 and becomes "1 MB". The last unit takes whatever
        // remains, which ends the loop.
        if (scaled >= 1000 * scale && index + 1 < std::size(units)) continue;
        std::string whole = std::to_string(static_cast<uint64_t>(scaled / scale));
        std::string fraction = std::to_string(static_cast<uint64_t>(scaled % scale));
        // Restores leading zeros lost in the number: 1050000000 bytes are 105 hundredths of a GB,
        // whose remainder 5 must read "05" to give "1.05 GB". The `min` keeps the unsigned
        // subtraction from wrapping for KB, which has no decimals but a fraction text of "0".
        fraction.insert(0, static_cast<std::size_t>(unit.decimals) - std::min<std::size_t>(fraction.size(), unit.decimals), '0');
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        return whole + (fraction.empty() ? "" : "." + fraction) + " " + unit.name;
    }
}

std::string firstNonEmptyLine(std::string_view text) {
    const auto bytes = Utf8::bytesOf(text);
    std::size_t lineStart = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        // Stepping by grapheme cluster makes CR LF one separator. In "\n\nFix\nMore" the first two
        // breaks only move `lineStart`, and the third returns "Fix".
        const std::size_t next = Unicode::nextGraphemeBoundary(text, offset);
        if (isLineSeparator(Utf8::decode(bytes, offset).scalar)) {
            if (offset > lineStart) return std::string(text.substr(lineStart, offset - lineStart));
            lineStart = next;
        }
        offset = next;
    }
    // Takes a last line that has no terminator; text that is empty or all separators falls through
    // to the final return.
    if (text.size() > lineStart) return std::string(text.substr(lineStart));
    return std::string(text);
}

} // namespace velto
