/*
 * Rewrites the end of a finished PDF through its descriptor, in two writes that come after all the
 * layout checks. finish() reads the tail, follows startxref to the cross-reference table, computes
 * where the trailer starts, and reaches the information object through its table row. It then
 * overwrites that dictionary at equal length and writes the trailer again with an identifier
 * added. placeholderTitle() has to be called before Qt writes the file, with the same title and
 * author, because its padding provides the room the replacement needs.
 */
#include "desktop/export/VeltoPDFFinisher.hpp"

#include <sys/stat.h>

#include <QString>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace velto::VeltoPDFFinisher {

namespace {

// The whole trailer has to lie within this many bytes of the end, or finish() rejects the file.
constexpr std::size_t tailBytes = 4096;
// A classic table row has a fixed width: ten offset digits, a space, five generation digits, a
// space, a letter and a two-byte line end. Rows can therefore be located by multiplication.
constexpr std::size_t xrefEntryBytes = 20;
constexpr std::string_view trailerOpening = "trailer\n<<\n";
constexpr std::string_view trailerClosing = ">>\nstartxref\n";

std::unexpected<VeltoPDFExportError> malformed() { return std::unexpected(VeltoPDFExportError::writeFailed(EINVAL)); }
std::unexpected<VeltoPDFExportError> failed(int error) { return std::unexpected(VeltoPDFExportError::writeFailed(error)); }

// The high half of each byte comes first, so 0xFE becomes "fe".
std::string hex(const uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 15];
    }
    return text;
}

// A text string as UTF-16BE hex with the byte-order mark.
std::string hexString(const std::string& utf8) {
    // Going through QString yields UTF-16 units, so a character outside the basic plane becomes
    // two units and eight digits. "A" gives "<feff0041>".
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::vector<uint8_t> bytes{0xFE, 0xFF};
    for (const QChar unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit.unicode() >> 8));
        bytes.push_back(static_cast<uint8_t>(unit.unicode() & 0xFF));
    }
    return "<" + hex(bytes.data(), bytes.size()) + ">";
}

// The string Qt writes for an ASCII text: UTF-16BE with the mark, in parentheses.
std::string qtString(std::string_view ascii) {
    // Nothing is escaped here, so the text must not contain parentheses or a backslash. The
    // placeholder's letters and "Velto" meet that.
    std::string text = "(\xFE\xFF";
    for (const char letter : ascii) {
        text += '\0';
        text += letter;
    }
    return text + ")";
}

// Ends with a newline and without the closing ">>", which finish() leaves in the file. An absent
// and an empty title give the same bytes, and so do an absent and an empty author.
std::string finalDictionary(const std::optional<std::string>& title, const std::optional<std::string>& author) {
    std::string dictionary = "<<\n";
    if (title && !title->empty()) dictionary += "/Title " + hexString(*title) + "\n";
    if (author && !author->empty()) dictionary += "/Author " + hexString(*author) + "\n";
    return dictionary + "/Creator (Velto)\n/Producer (Velto)\n/CreationDate (D:19700101000000Z)\n";
}

// The whole text must be digits: an empty string, a sign, a space or a value beyond 64 bits gives
// nullopt. Leading zeros are accepted, as table offsets have them: "0000000017" is 17.
std::optional<uint64_t> number(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<std::string, VeltoPDFExportError> readAt(StorageSystemCalls& calls, int descriptor, uint64_t offset,
                                                        std::size_t count) {
    std::string bytes(count, '\0');
    if (const int error = calls.readFullyAt(descriptor, std::span(reinterpret_cast<uint8_t*>(bytes.data()), count), offset))
        return failed(error);
    return bytes;
}

// The value after `key` up to the end of its line, in a dictionary's text.
std::optional<std::string_view> entry(std::string_view dictionary, std::string_view key) {
    // The newline before and the space after make the key match only as a whole word at the start
    // of a line. With "\n/Size 12\n" the match is at 0 and the value starts at 0 + 5 + 2 = 7,
    // giving "12".
    const std::size_t at = dictionary.find("\n" + std::string(key) + " ");
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + key.size() + 2;
    const std::size_t end = dictionary.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    return dictionary.substr(start, end - start);
}

} // namespace

std::string placeholderTitle(const std::optional<std::string>& title, const std::optional<std::string>& author,
                             int utcOffsetSeconds) {
    // Qt writes each letter as two bytes: half the final length in letters
    // always leaves room.
    constexpr std::size_t zoneLetters = 3;
    // Without title and author the final dictionary has 72 bytes, so this gives 72 / 2 + 1 = 37
    // letters, which Qt writes as 74 bytes. At UTC it gives 40 letters, and the 6 extra bytes make
    // up for the shorter date.
    const std::size_t letters = finalDictionary(title, author).size() / 2 + 1 + (utcOffsetSeconds == 0 ? zoneLetters : 0);
    return std::string(letters, 'V');
}

std::expected<void, VeltoPDFExportError> finish(int descriptor, const std::string& placeholder,
                                                const std::optional<std::string>& title,
                                                const std::optional<std::string>& author,
                                                const std::array<uint8_t, 16>& identifier, StorageSystemCalls& calls) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return failed(errno);
    const auto size = static_cast<uint64_t>(status.st_size);
    const uint64_t tailStart = size > tailBytes ? size - tailBytes : 0;
    const auto tail = readAt(calls, descriptor, tailStart, static_cast<std::size_t>(size - tailStart));
    if (!tail) return std::unexpected(tail.error());

    // startxref, the classic table and the trailer after it.
    const std::size_t startxref = tail->rfind("\nstartxref\n");
    if (startxref == std::string::npos) return malformed();
    const std::size_t numberEnd = tail->find('\n', startxref + 11);
    // The end-of-file marker must be the very last thing in the file, with nothing after its
    // newline.
    if (numberEnd == std::string::npos || tail->substr(numberEnd) != "\n%%EOF\n") return malformed();
    std::string_view xrefText = std::string_view(*tail).substr(startxref + 11, numberEnd - startxref - 11);
    while (xrefText.ends_with(' ')) xrefText.remove_suffix(1);
    const auto xref = number(xrefText);
    // An offset inside the file also keeps the subtraction in the next read from wrapping.
    if (!xref || *xref >= size) return malformed();
    const auto header = readAt(calls, descriptor, *xref, static_cast<std::size_t>(std::min<uint64_t>(64, size - *xref)));
    // Only a table whose first section starts at object 0 is accepted; the object count begins at
    // character 7.
    if (!header || !header->starts_with("xref\n0 ")) return malformed();
    const std::size_t headerEnd = header->find('\n', 7);
    if (headerEnd == std::string::npos) return malformed();
    const auto objects = number(std::string_view(*header).substr(7, headerEnd - 7));
    if (!objects) return malformed();
    // With the table at 9000 and the header "xref\n0 12\n", headerEnd is 9, the rows start at 9010
    // and the trailer is expected at 9010 + 12 * 20 = 9250. The check for the trailer keyword
    // below confirms that no second section follows.
    const uint64_t trailerOffset = *xref + headerEnd + 1 + *objects * xrefEntryBytes;
    if (trailerOffset < tailStart || trailerOffset >= size) return malformed();
    const std::string_view trailer = std::string_view(*tail).substr(static_cast<std::size_t>(trailerOffset - tailStart));
    const std::size_t closing = trailer.find(trailerClosing);
    if (!trailer.starts_with(trailerOpening) || closing == std::string_view::npos) return malformed();
    // Starts at the newline that ends the opening, because entry() needs a newline before the
    // first key as well.
    const std::string_view dictionary = trailer.substr(trailerOpening.size() - 1, closing - trailerOpening.size() + 1);
    const auto info = entry(dictionary, "/Info");
    // An identifier already present is refused, so a file cannot be finished twice.
    if (!entry(dictionary, "/Size") || !entry(dictionary, "/Root") || !info || entry(dictionary, "/ID")) return malformed();
    if (!info->ends_with(" 0 R")) return malformed();
    const auto infoObject = number(info->substr(0, info->size() - 4));
    // Object 0 heads the free list and is never a real object; the upper bound keeps the row
    // inside the table.
    if (!infoObject || *infoObject == 0 || *infoObject >= *objects) return malformed();

    // The information object, found through its table entry.
    const auto row = readAt(calls, descriptor, *xref + headerEnd + 1 + *infoObject * xrefEntryBytes, xrefEntryBytes);
    if (!row) return std::unexpected(row.error());
    // The row must be in use with generation 0, matching the " 0 R" reference above.
    if (row->substr(10, 10) != " 00000 n \n" && row->substr(10, 10) != " 00000 n\r\n") return malformed();
    const auto infoOffset = number(std::string_view(*row).substr(0, 10));
    if (!infoOffset || *infoOffset >= *xref) return malformed();
    const std::string opening = std::to_string(*infoObject) + " 0 obj\n";
    // Finding the exact placeholder shows that this is the dictionary Qt wrote for the given
    // title, so the caller must pass the same string it gave Qt.
    const std::string expectedStart = opening + "<<\n/Title " + qtString(placeholder) + "\n/Creator " + qtString("Velto") +
                                      "\n/Producer ";
    // Leaves 256 bytes for the producer and date, but does not read into the table.
    const std::size_t window = std::min<uint64_t>(expectedStart.size() + 256, *xref - *infoOffset);
    const auto object = readAt(calls, descriptor, *infoOffset, window);
    if (!object || !object->starts_with(expectedStart)) return malformed();
    const std::size_t end = object->find("\n>>\nendobj\n", expectedStart.size());
    if (end == std::string::npos) return malformed();
    const std::string_view rest = std::string_view(*object).substr(expectedStart.size(), end - expectedStart.size());
    const std::size_t date = rest.find("\n/CreationDate (D:");
    // The date must be the last entry, on a single line.
    if (date == std::string_view::npos || rest.find('\n', date + 1) != std::string_view::npos || !rest.ends_with(")"))
        return malformed();

    // Same length, up to the closing ">>" that stays: every table offset holds.
    const std::size_t oldLength = end + 1 - opening.size();
    std::string replacement = finalDictionary(title, author);
    if (replacement.size() > oldLength) return malformed();
    // Spaces are white space between PDF tokens, so the padding before ">>" changes nothing in the
    // dictionary.
    replacement.append(oldLength - replacement.size(), ' ');
    const auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    // The first change to the file; a failure from here on can leave it partly rewritten.
    if (const int error = calls.writeFullyAt(descriptor, bytes(replacement), *infoOffset + opening.size()))
        return failed(error);

    // The identifier twice, after the table: no offset moves.
    const std::string half = "<" + hex(identifier.data(), identifier.size()) + ">";
    // The two 34-character halves and their wrapping add 76 bytes. Everything after the insertion,
    // through the end-of-file marker, is written again behind it, and startxref stays valid
    // because the table has not moved.
    std::string newTail = std::string(trailer.substr(0, closing)) + "/ID [" + half + " " + half + "]\n" +
                          std::string(trailer.substr(closing));
    if (const int error = calls.writeFullyAt(descriptor, bytes(newTail), trailerOffset)) return failed(error);
    return {};
}

} // namespace velto::VeltoPDFFinisher
