/*
 * Derives a filename, a link destination and an alt text for a local image, and plans the edit
 * that inserts the Markdown for it. The original name is split into stem and extension, the stem
 * is cleaned as Unicode scalars and cut to a byte budget, and the finished filename is then
 * percent-encoded. The insertion step takes such a result and replaces the selection with it.
 * Nothing here touches the disk: the caller passes the collision attempt, and impossible input
 * gives no result instead of an error.
 */
#include "editor/images/EditorLocalImageAuthoring.hpp"

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace velto::EditorLocalImageAuthoring {
namespace {

constexpr std::size_t maximumExtensionBytes = 10;

bool isAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isValidExtension(std::string_view extension) {
    return !extension.empty() && extension.size() <= maximumExtensionBytes &&
           std::ranges::all_of(extension, isAsciiAlphanumeric);
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string asciiUppercased(std::string_view text) {
    std::string raised(text);
    for (char& c : raised)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return raised;
}

// The scalars of UTF-8 text; ill-formed sequences read as U+FFFD.
std::u32string scalarsOf(std::string_view text) {
    std::u32string scalars;
    const auto bytes = Utf8::bytesOf(text);
    for (std::size_t offset = 0; offset < bytes.size();) {
        const auto decoded = Utf8::decode(bytes, offset);
        scalars.push_back(decoded.scalar);
        offset += decoded.length;
    }
    return scalars;
}

std::string utf8Of(std::u32string_view scalars) {
    std::string text;
    for (char32_t scalar : scalars) Utf8::append(text, scalar);
    return text;
}

bool isWhitespaceOrNewline(char32_t c) {
    return Unicode::generalCategory(c) == Unicode::GeneralCategory::Zs || (c >= 0x09 && c <= 0x0D) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// Besides white space, "-" and "." are stripped from the ends of a stem, so a filename never
// begins with a dot or has one directly before its extension.
bool isTrimmed(char32_t c) { return isWhitespaceOrNewline(c) || c == U'-' || c == U'.'; }

std::u32string trimmed(std::u32string_view stem) {
    std::size_t start = 0;
    std::size_t end = stem.size();
    while (start < end && isTrimmed(stem[start])) ++start;
    while (end > start && isTrimmed(stem[end - 1])) --end;
    return std::u32string(stem.substr(start, end - start));
}

bool isRemovedFromStem(char32_t c) {
    constexpr std::u32string_view unsafe = U"<>:\"/\\|?*";
    return c <= 0x1F || c == 0x7F || unsafe.find(c) != std::u32string_view::npos;
}

// Unsafe scalars become one "-" per run (none before the first kept one),
// then the ends are trimmed.
std::u32string cleanedStem(std::string_view stem) {
    std::u32string cleaned;
    bool inRemovedRun = false;
    // "a<>b" becomes "a-b" and "<a" becomes "a". The flag is reset by the next kept scalar, so a
    // later run gets its own "-".
    for (char32_t scalar : scalarsOf(stem)) {
        if (isRemovedFromStem(scalar)) {
            if (!inRemovedRun && !cleaned.empty()) cleaned.push_back(U'-');
            inRemovedRun = true;
            continue;
        }
        inRemovedRun = false;
        cleaned.push_back(scalar);
    }
    return trimmed(cleaned);
}

bool isReservedDeviceName(std::string_view stem) {
    // Raising the case first makes the comparison ignore it: "con" and "Com1" are both caught,
    // while "COM0" and "COM10" are not.
    const std::string name = asciiUppercased(stem);
    static constexpr std::array<std::string_view, 5> fixed{"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    if (std::ranges::find(fixed, name) != fixed.end()) return true;
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9';
}

// The longest prefix of whole scalars within `budget` UTF-8 bytes.
std::u32string cutToBytes(std::u32string_view stem, std::size_t budget) {
    std::size_t used = 0;
    std::size_t kept = 0;
    uint8_t encoded[4];
    for (; kept < stem.size(); ++kept) {
        const std::size_t length = Utf8::encode(stem[kept], encoded);
        // Stopping before a scalar that does not fit keeps the UTF-8 whole: two "é" of two bytes
        // each, with a budget of 3, leave one.
        if (used + length > budget) break;
        used += length;
    }
    return std::u32string(stem.substr(0, kept));
}

bool isUnreserved(unsigned char byte) {
    return isAsciiAlphanumeric(static_cast<char>(byte)) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::string percentEncoded(std::string_view name) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(name.size());
    for (unsigned char byte : name) {
        // Everything outside the unreserved set is encoded byte by byte, so "é" becomes "%C3%A9".
        // Spaces and parentheses are covered too, which lets the destination stand in Markdown
        // parentheses without further escaping.
        if (isUnreserved(byte)) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string escapedAltText(std::string_view stem) {
    std::string escaped;
    for (char c : stem) {
        // An unescaped bracket could end the alt text early; "a[1]" becomes "a\[1\]".
        if (c == '[' || c == '\\' || c == ']') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped.empty() ? std::string("Image") : escaped;
}

struct SplitName {
    std::string_view stem;
    std::optional<std::string_view> extension;
};

// The last piece of the name between "/" and "\" separators, split at its
// last "." unless that dot opens or ends it.
SplitName splitBaseName(std::string_view name) {
    std::string_view base;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        // Empty pieces are passed over, so a trailing separator does not erase the name:
        // "x/b.png/" still gives "b.png".
        if (end > start) base = name.substr(start, end - start);
        start = end + 1;
    }
    const std::size_t dot = base.rfind('.');
    // ".png" and "a." have no extension here and go whole into the stem, where trimming later
    // removes the dot.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == base.size()) return {base, std::nullopt};
    return {base.substr(0, dot), base.substr(dot + 1)};
}

} // namespace

std::optional<Reference> reference(const std::optional<std::string>& originalFilename,
                                   std::span<const std::string_view> acceptedExtensions,
                                   std::string_view canonicalExtension, std::string_view fallbackStem,
                                   int collisionAttempt) {
    if (collisionAttempt < 1 || collisionAttempt > maximumCollisionAttempts) return std::nullopt;
    if (!isValidExtension(canonicalExtension)) return std::nullopt;

    const std::string name = originalFilename.value_or("");
    const SplitName split = splitBaseName(name);
    std::set<std::string> accepted;
    for (std::string_view entry : acceptedExtensions)
        if (isValidExtension(entry)) accepted.insert(asciiLowercased(entry));
    // An accepted extension keeps its own spelling: "Photo.PNG" stays "PNG" when "png" is listed.
    // Otherwise the canonical extension replaces it, and that one need not be in the list.
    const bool keepsOwnExtension =
        split.extension && isValidExtension(*split.extension) && accepted.contains(asciiLowercased(*split.extension));
    const std::string extension(keepsOwnExtension ? *split.extension : canonicalExtension);

    std::u32string stem = cleanedStem(split.stem);
    // The fallback is cleaned like the original stem and may come out empty as well, hence the
    // fixed word after it.
    if (stem.empty()) stem = cleanedStem(fallbackStem);
    if (stem.empty()) stem = U"image";
    if (isReservedDeviceName(utf8Of(stem))) stem = U"image-" + stem;

    const std::string suffix = collisionAttempt == 1 ? std::string() : "-" + std::to_string(collisionAttempt);
    // The suffix, the dot and the extension are never cut. Attempt 12 with "png" reserves 3 + 1 +
    // 3 = 7 bytes, and the first attempt has no suffix.
    const std::size_t fixedBytes = suffix.size() + 1 + extension.size();
    // Leaves at least one byte for the stem and keeps the unsigned subtraction below from wrapping
    // around.
    if (fixedBytes > static_cast<std::size_t>(maximumFilenameBytes - 1)) return std::nullopt;
    // The cut can leave a "-", a dot or a space at the end, so the stem is trimmed again. It
    // becomes empty only when its first scalar does not fit the budget.
    stem = trimmed(cutToBytes(stem, static_cast<std::size_t>(maximumFilenameBytes) - fixedBytes));
    if (stem.empty()) stem = U"image";

    const std::string stemText = utf8Of(stem);
    Reference result;
    result.filename = stemText + suffix + "." + extension;
    // Needed because the replacement word above is not measured against the budget and may be
    // longer than it.
    if (result.filename.size() > static_cast<std::size_t>(maximumFilenameBytes)) return std::nullopt;
    result.destination = percentEncoded(result.filename);
    // Encoding can triple the length, so a filename within its own limit may still exceed that of
    // the path.
    if (result.destination.empty() || result.destination.size() > static_cast<std::size_t>(maximumRelativePathBytes))
        return std::nullopt;
    // Uses the stem without suffix and extension, so "photo-2.png" on the second attempt has the
    // alt text "photo".
    result.altText = escapedAltText(stemText);
    return result;
}

std::optional<EditPlan> insertionPlan(const Reference& reference, EditorSelection selection,
                                      const MarkdownSource& source) {
    const ByteRange range = selection.range();
    // A selection that ends past the source, for instance one taken before the text shrank, gives
    // no plan.
    if (range.upperBound > source.byteCount()) return std::nullopt;
    const std::string text = "![" + reference.altText + "](" + reference.destination + ")";
    EditPlan plan;
    plan.edits.push_back(ByteEdit{range, std::vector<uint8_t>(text.begin(), text.end())});
    // The caret lands just after the inserted text, counted in bytes from the start of the
    // replaced range: 20 bytes placed over 10 to 14 put it at 30.
    plan.selectionAfter = EditorSelection::caret(range.lowerBound + text.size());
    plan.coalescing = UndoCoalescingClass::structural;
    plan.presentationIntent = EditorEditPresentationIntent::none;
    return plan;
}

} // namespace velto::EditorLocalImageAuthoring
