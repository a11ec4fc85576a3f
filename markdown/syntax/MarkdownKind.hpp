/*
 * Packs a syntax node's kind into a case byte and a payload byte, so that it can be copied,
 * compared and hashed as a small value. Factories and constants are the way to a chosen kind,
 * because the constructor that takes a payload is private; this keeps the payload at 0 wherever it
 * has no meaning. Readers such as headingLevel() test the case before they interpret the payload.
 * category() goes through a lookup table whose rows must follow the order of Case, and the hash at
 * the end combines the same two bytes that equality compares.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "markdown/syntax/CalloutKind.hpp"
#include "markdown/syntax/MarkdownKindCategory.hpp"

namespace velto {

// The kind of a syntax node: one of 35 cases, three of which carry a payload
// (heading level, callout kind, hard line break flag). Kinds are equal when
// case and payload are equal. Two bytes, since every `SyntaxSpan` holds one.
//
// Payload-free kinds are constants (`MarkdownKind::paragraph`); payload kinds
// come from factories (`MarkdownKind::heading(2)`).
class MarkdownKind {
public:
    // The position of a case is its index into categoryTable, so a new or moved case needs the
    // same change there. These numbers are not the category raw values: text is 21 here but 20 in
    // MarkdownKindCategory, so casting one enum to the other would give wrong results.
    enum class Case : uint8_t {
        document,
        paragraph,
        heading,
        blockQuote,
        callout,
        orderedList,
        unorderedList,
        listItem,
        table,
        tableHeader,
        tableRow,
        tableCell,
        fencedCodeBlock,
        indentedCodeBlock,
        emphasis,
        strong,
        strikethrough,
        inlineCode,
        link,
        image,
        linkDefinition,
        text,
        lineBreak,
        thematicBreak,
        highlight,
        superscript,
        subscripted,
        underline,
        frontMatter,
        htmlComment,
        htmlBlock,
        footnoteReference,
        footnoteDefinition,
        mathInline,
        mathBlock,
    };
    // Sizes categoryTable and must equal the number of cases above. If it were too small, the
    // table's initializer would not compile; if too large, the spare rows would silently become
    // value 0, the document category.
    static constexpr std::size_t caseCount = 35;

    // The document kind.
    constexpr MarkdownKind() = default;

    // A heading of `level` (1 to 6 as parsed). The level is kept as a signed
    // byte; values outside -128...127 are clamped into it.
    static constexpr MarkdownKind heading(int level) {
        // The clamp has to come before the narrowing cast: heading(300) keeps 127, while a bare
        // cast to int8_t would wrap to 44.
        int clamped = level < -128 ? -128 : (level > 127 ? 127 : level);
        return MarkdownKind(Case::heading, static_cast<int8_t>(clamped));
    }
    static constexpr MarkdownKind callout(CalloutKind kind) {
        // Raw values run from 0 to 4, so they fit the signed byte and calloutKind() gets the same
        // kind back.
        return MarkdownKind(Case::callout, static_cast<int8_t>(rawValue(kind)));
    }
    static constexpr MarkdownKind lineBreak(bool hard) {
        return MarkdownKind(Case::lineBreak, hard ? int8_t{1} : int8_t{0});
    }

    // Only declared here, because the class is still incomplete at this point and cannot yet have
    // constexpr members of its own type. The definitions follow the class.
    static const MarkdownKind document;
    static const MarkdownKind paragraph;
    static const MarkdownKind blockQuote;
    static const MarkdownKind orderedList;
    static const MarkdownKind unorderedList;
    static const MarkdownKind listItem;
    static const MarkdownKind table;
    static const MarkdownKind tableHeader;
    static const MarkdownKind tableRow;
    static const MarkdownKind tableCell;
    static const MarkdownKind fencedCodeBlock;
    static const MarkdownKind indentedCodeBlock;
    static const MarkdownKind emphasis;
    static const MarkdownKind strong;
    static const MarkdownKind strikethrough;
    static const MarkdownKind inlineCode;
    static const MarkdownKind link;
    static const MarkdownKind image;
    static const MarkdownKind linkDefinition;
    static const MarkdownKind text;
    static const MarkdownKind thematicBreak;
    static const MarkdownKind highlight;
    static const MarkdownKind superscript;
    static const MarkdownKind subscripted;
    static const MarkdownKind underline;
    static const MarkdownKind frontMatter;
    static const MarkdownKind htmlComment;
    static const MarkdownKind htmlBlock;
    static const MarkdownKind footnoteReference;
    static const MarkdownKind footnoteDefinition;
    static const MarkdownKind mathInline;
    static const MarkdownKind mathBlock;

    constexpr Case kindCase() const { return case_; }

    // The payload-free category; heading, callout and lineBreak collapse to
    // one category whatever their payload.
    constexpr MarkdownKindCategory category() const { return categoryTable[static_cast<std::size_t>(case_)]; }

    // The payload as a word: heading level, callout kind's raw value, 1 for a
    // hard and 0 for a soft break; 0 for kinds without payload. A negative
    // level gives its two's-complement bit pattern.
    constexpr uint64_t auxiliaryWord() const { return static_cast<uint64_t>(static_cast<int64_t>(payload_)); }

    // The case test matters because the payload byte is shared: callout(CalloutKind::important)
    // also stores 2, which must not read as a level 2 heading. Other kinds give nullopt.
    constexpr std::optional<int> headingLevel() const {
        return case_ == Case::heading ? std::optional<int>(payload_) : std::nullopt;
    }
    constexpr std::optional<CalloutKind> calloutKind() const {
        return case_ == Case::callout ? std::optional<CalloutKind>(static_cast<CalloutKind>(payload_)) : std::nullopt;
    }
    // False for a soft break and also for every kind that is not a line break, so a false result
    // alone does not prove a soft break.
    constexpr bool isHardLineBreak() const { return case_ == Case::lineBreak && payload_ != 0; }

    // Compares both bytes, so heading(1) and heading(2) differ. To ask whether two nodes are
    // headings of whatever level, compare kindCase() or category() instead.
    friend constexpr bool operator==(MarkdownKind, MarkdownKind) = default;

private:
    // Takes the pair unchecked; callers inside the class must pass 0 for a case without payload,
    // or two kinds that look the same would compare unequal.
    constexpr MarkdownKind(Case kindCase, int8_t payload) : case_(kindCase), payload_(payload) {}

    using C = MarkdownKindCategory;
    // Row n belongs to the case with value n, whatever the category's own number is: row 20 holds
    // linkDefinition, whose raw value is 23. The compiler checks only that there are not too many
    // rows, not their order.
    static constexpr std::array<MarkdownKindCategory, caseCount> categoryTable{
        C::document, C::paragraph, C::heading, C::blockQuote, C::callout, C::orderedList,
        C::unorderedList, C::listItem, C::table, C::tableHeader, C::tableRow, C::tableCell,
        C::fencedCodeBlock, C::indentedCodeBlock, C::emphasis, C::strong, C::strikethrough,
        C::inlineCode, C::link, C::image, C::linkDefinition, C::text, C::lineBreak,
        C::thematicBreak, C::highlight, C::superscript, C::subscripted, C::underline,
        C::frontMatter, C::htmlComment, C::htmlBlock, C::footnoteReference,
        C::footnoteDefinition, C::mathInline, C::mathBlock,
    };

    Case case_ = Case::document;
    int8_t payload_ = 0; // 0 for kinds without payload
};

// Holds because both members are one byte wide; a wider payload or a third member would stop the
// build here.
static_assert(sizeof(MarkdownKind) == 2, "MarkdownKind is stored in every SyntaxSpan");

// Defined inline so that each source file including this header shares one object per constant,
// and constexpr so that they work in constant expressions.
inline constexpr MarkdownKind MarkdownKind::document{Case::document, 0};
inline constexpr MarkdownKind MarkdownKind::paragraph{Case::paragraph, 0};
inline constexpr MarkdownKind MarkdownKind::blockQuote{Case::blockQuote, 0};
inline constexpr MarkdownKind MarkdownKind::orderedList{Case::orderedList, 0};
inline constexpr MarkdownKind MarkdownKind::unorderedList{Case::unorderedList, 0};
inline constexpr MarkdownKind MarkdownKind::listItem{Case::listItem, 0};
inline constexpr MarkdownKind MarkdownKind::table{Case::table, 0};
inline constexpr MarkdownKind MarkdownKind::tableHeader{Case::tableHeader, 0};
inline constexpr MarkdownKind MarkdownKind::tableRow{Case::tableRow, 0};
inline constexpr MarkdownKind MarkdownKind::tableCell{Case::tableCell, 0};
inline constexpr MarkdownKind MarkdownKind::fencedCodeBlock{Case::fencedCodeBlock, 0};
inline constexpr MarkdownKind MarkdownKind::indentedCodeBlock{Case::indentedCodeBlock, 0};
inline constexpr MarkdownKind MarkdownKind::emphasis{Case::emphasis, 0};
inline constexpr MarkdownKind MarkdownKind::strong{Case::strong, 0};
inline constexpr MarkdownKind MarkdownKind::strikethrough{Case::strikethrough, 0};
inline constexpr MarkdownKind MarkdownKind::inlineCode{Case::inlineCode, 0};
inline constexpr MarkdownKind MarkdownKind::link{Case::link, 0};
inline constexpr MarkdownKind MarkdownKind::image{Case::image, 0};
inline constexpr MarkdownKind MarkdownKind::linkDefinition{Case::linkDefinition, 0};
inline constexpr MarkdownKind MarkdownKind::text{Case::text, 0};
inline constexpr MarkdownKind MarkdownKind::thematicBreak{Case::thematicBreak, 0};
inline constexpr MarkdownKind MarkdownKind::highlight{Case::highlight, 0};
inline constexpr MarkdownKind MarkdownKind::superscript{Case::superscript, 0};
inline constexpr MarkdownKind MarkdownKind::subscripted{Case::subscripted, 0};
inline constexpr MarkdownKind MarkdownKind::underline{Case::underline, 0};
inline constexpr MarkdownKind MarkdownKind::frontMatter{Case::frontMatter, 0};
inline constexpr MarkdownKind MarkdownKind::htmlComment{Case::htmlComment, 0};
inline constexpr MarkdownKind MarkdownKind::htmlBlock{Case::htmlBlock, 0};
inline constexpr MarkdownKind MarkdownKind::footnoteReference{Case::footnoteReference, 0};
inline constexpr MarkdownKind MarkdownKind::footnoteDefinition{Case::footnoteDefinition, 0};
inline constexpr MarkdownKind MarkdownKind::mathInline{Case::mathInline, 0};
inline constexpr MarkdownKind MarkdownKind::mathBlock{Case::mathBlock, 0};

} // namespace velto

// Lets kinds serve as keys in unordered containers; it has to be visible before the first such
// container is instantiated.
template <>
struct std::hash<velto::MarkdownKind> {
    std::size_t operator()(velto::MarkdownKind kind) const noexcept {
        // Case in the high byte, payload in the low byte, so different kinds never share a word:
        // heading(2) gives 0x0202. The cast to uint8_t drops the sign extension of a negative
        // level, which would otherwise overwrite the case bits; heading(-1) gives 0x02FF.
        auto word = static_cast<uint16_t>(static_cast<uint16_t>(kind.kindCase()) << 8 |
                                          static_cast<uint8_t>(kind.auxiliaryWord()));
        return std::hash<uint16_t>{}(word);
    }
};
