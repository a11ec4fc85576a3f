/*
 * Maps image formats to file extensions and platform type identifiers through one table, and
 * recognises a raster format from the first bytes of its data. The enum's value is the row index,
 * and the search by identifier casts the index back. Sniffing tries the plain signatures first and
 * then the ISO media box, whose brands must be read. SVG has no signature here, so sniffing does
 * not return it.
 */
#include "desktop/images/MarkdownImageContainer.hpp"

#include <array>
#include <utility>

namespace velto {

namespace {

struct ContainerInfo {
    std::string_view preferred;
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> typeIdentifiers;
};

// Rows must stand in the order of the enum's values; one moved alone would give a format another's
// extensions. The views and spans handed out point into this static table.
const std::array<ContainerInfo, 8>& table() {
    static const std::array<ContainerInfo, 8> rows = {{
        {"png", {"png"}, {"public.png"}},
        {"jpg", {"jpg", "jpeg", "jpe"}, {"public.jpeg"}},
        {"gif", {"gif"}, {"com.compuserve.gif"}},
        {"tiff", {"tif", "tiff"}, {"public.tiff"}},
        {"heic", {"heic"}, {"public.heic"}},
        {"heif", {"heif"}, {"public.heif"}},
        {"webp", {"webp"}, {"org.webmproject.webp", "public.webp"}},
        {"svg", {"svg"}, {}},
    }};
    return rows;
}

const ContainerInfo& info(MarkdownImageContainer container) { return table()[std::to_underlying(container)]; }

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix, std::size_t offset = 0) {
    // Bytes that end before the prefix does count as no match, so callers can test short input
    // directly.
    if (bytes.size() < offset + prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index)
        if (bytes[offset + index] != static_cast<uint8_t>(prefix[index])) return false;
    return true;
}

// The caller must have checked that four bytes exist at the offset.
uint32_t bigEndian32(std::span<const uint8_t> bytes, std::size_t offset) {
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 | uint32_t{bytes[offset + 2]} << 8 |
           bytes[offset + 3];
}

// HEIC or HEIF from an ISO media "ftyp" box at the start.
std::optional<MarkdownImageContainer> isoMediaContainer(std::span<const uint8_t> bytes) {
    if (!startsWith(bytes, "ftyp", 4) || bytes.size() < 16) return std::nullopt;
    const uint32_t boxSize = bigEndian32(bytes, 0);
    // The whole box must lie within the bytes given, which bounds the brand loop below. A size of
    // 24 leaves two compatible brands, at 16 and 20.
    if (boxSize < 16 || boxSize > bytes.size() || boxSize % 4 != 0) return std::nullopt;
    if (startsWith(bytes, "heic", 8) || startsWith(bytes, "heix", 8)) return MarkdownImageContainer::heic;
    // This major brand does not settle the codec, so files that also list an AVIF brand are turned
    // away below.
    if (!startsWith(bytes, "mif1", 8)) return std::nullopt;
    // Compatible brands follow the major brand and the minor version.
    for (std::size_t offset = 16; offset + 4 <= boxSize; offset += 4)
        if (startsWith(bytes, "avif", offset) || startsWith(bytes, "avis", offset)) return std::nullopt;
    return MarkdownImageContainer::heif;
}

} // namespace

std::string_view preferredFileExtension(MarkdownImageContainer container) { return info(container).preferred; }

std::span<const std::string_view> fileExtensions(MarkdownImageContainer container) {
    return info(container).extensions;
}

std::optional<MarkdownImageContainer> containerForTypeIdentifier(std::string_view identifier) {
    for (std::size_t index = 0; index < table().size(); ++index)
        for (const std::string_view candidate : table()[index].typeIdentifiers)
            if (candidate == identifier) return static_cast<MarkdownImageContainer>(index);
    return std::nullopt;
}

std::optional<MarkdownImageContainer> sniffedRasterContainer(std::span<const uint8_t> bytes) {
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n"sv)) return MarkdownImageContainer::png;
    if (startsWith(bytes, "\xFF\xD8\xFF"sv)) return MarkdownImageContainer::jpeg;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return MarkdownImageContainer::gif;
    // The sv suffix keeps the NUL inside the signature; as a plain literal the second would shrink
    // to "MM" and match far too much.
    if (startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv)) return MarkdownImageContainer::tiff;
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return MarkdownImageContainer::webp;
    return isoMediaContainer(bytes);
}

} // namespace velto
