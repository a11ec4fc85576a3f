#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/LineFacts.hpp"
#include "markdown/syntax/RawValue.hpp"

namespace velto::HtmlBlockSyntax {

inline constexpr int64_t maximumIndentColumns = 3;

// The start conditions of an HTML block; the raw value is the open block's
// leaf state word. Comments (2) are a feature of their own.
enum class Condition : uint64_t {
    rawText = 1,               // script, pre, style, textarea: ends at their closing tag
    processingInstruction = 3, // "<?": ends at "?>"
    declaration = 4,           // "<!" and a letter: ends at ">"
    cdata = 5,                 // "<![CDATA[": ends at "]]>"
    blockTag = 6,              // a block tag name: ends before a blank line
    completeTag = 7,           // one complete tag alone on its line: ends before a blank line
};

constexpr uint64_t rawValue(Condition condition) { return static_cast<uint64_t>(condition); }

struct Opening {
    Condition condition;
    bool mayInterruptParagraph = false; // false for completeTag only
    friend constexpr bool operator==(Opening, Opening) = default;
};

// The 62 block tag names, lowercase; built once.
const std::unordered_set<std::string>& blockTagNames();

// The start condition of a line, or none.
std::optional<Opening> opens(const LineFacts& facts, const ByteWindow& window);

// Whether the line ends a block opened under `condition`.
bool closes(Condition condition, const LineFacts& facts, const ByteWindow& window);

// The end (after '>') of a complete opening or closing tag starting with the
// '<' at `at`, which must fit before `lineEnd`; or none.
std::optional<uint64_t> completeTagEnd(const ByteWindow& window, uint64_t at, uint64_t lineEnd);

} // namespace velto::HtmlBlockSyntax

namespace velto {

template <>
struct RawValues<HtmlBlockSyntax::Condition> {
    using Raw = uint64_t;
    static constexpr std::optional<HtmlBlockSyntax::Condition> fromRaw(Raw raw) {
        switch (raw) {
        case 1: case 3: case 4: case 5: case 6: case 7:
            return static_cast<HtmlBlockSyntax::Condition>(raw);
        default:
            return std::nullopt;
        }
    }
};

} // namespace velto
