/*
 * Reads a stretch of HTML as a small subset of tags and text and answers syntax spans for it, or
 * nothing if a part falls outside the subset. spans() loads the bytes in one piece and gives them
 * to a Recognizer, whose run() alternates between tags, read by readTag() and applied by
 * interpretTag(), and the text between them, handled by interpretText(). These share the open
 * paragraph, link and picture, which decide the depth of new spans. isScriptUrl() is consulted
 * while attributes are read, and a match turns down the whole stretch.
 */
#include "markdown/features/HtmlFlowSyntax.hpp"

#include <array>
#include <string_view>

#include "markdown/base/AsciiBytes.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"

namespace velto::HtmlFlowSyntax {

namespace {

using Position = int64_t;

using AsciiBytes::isLetter;
using AsciiBytes::isDigit;
constexpr bool isWhitespace(uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }
constexpr uint8_t lower(uint8_t byte) { return byte >= 'A' && byte <= 'Z' ? byte + 32 : byte; }

// An exact comparison: it relies on readTag() having folded the names and on lowercase literals.
bool nameIs(const std::vector<uint8_t>& name, std::string_view literal) {
    return name.size() == literal.size() && std::equal(name.begin(), name.end(), literal.begin());
}

// The subset's tag names, in their fixed order.
constexpr std::array<std::string_view, 8> subsetNames{"div", "center", "p", "picture", "source", "img", "a", "br"};

bool beginsFolded(std::span<const uint8_t> bytes, std::string_view literal) {
    if (bytes.size() < literal.size()) {
        return false;
    }
    for (std::size_t index = 0; index < literal.size(); ++index) {
        if (lower(bytes[index]) != static_cast<uint8_t>(literal[index])) {
            return false;
        }
    }
    return true;
}

std::span<const uint8_t> skipLeadingWhitespace(std::span<const uint8_t> bytes) {
    std::size_t index = 0;
    while (index < bytes.size() && isWhitespace(bytes[index])) {
        ++index;
    }
    return bytes.subspan(index);
}

// Works for one run() per object, since run() moves the collected spans out. Positions inside the
// class are signed offsets into bytes_.
class Recognizer {
public:
    Recognizer(std::vector<uint8_t> bytes, uint64_t base, uint16_t baseDepth)
        : bytes_(std::move(bytes)), base_(base), d0_(baseDepth) {}

    std::optional<std::vector<SyntaxSpan>> run();

private:
    // A paragraph opened by "<p>". hasContent keeps an empty one, such as "<p></p>", from yielding
    // a paragraph span.
    struct ExplicitParagraph {
        Position start = 0;
        bool centred = false;
        bool hasContent = false;
    };
    // A paragraph begun by loose text or an inline tag. Its end moves forward as content arrives,
    // so blank lines after the last content stay outside.
    struct ImplicitParagraph {
        Position start = 0;
        Position end = 0;
    };

    Position size() const { return static_cast<Position>(bytes_.size()); }
    uint8_t at(Position position) const { return bytes_[static_cast<std::size_t>(position)]; }
    uint16_t d1() const { return static_cast<uint16_t>(d0_ + 1); }
    // Depth for inline content: with d0_ at 2 it is 3 in a paragraph and 4 inside a link.
    uint16_t d1Plus() const { return static_cast<uint16_t>(d0_ + 1 + (openLink_ ? 1 : 0)); }

    // Shifts local positions to source offsets and drops empty ranges, so callers may pass cuts of
    // no length.
    void add(Position from, Position to, MarkdownKind kind, std::optional<MarkdownTokenRole> role, uint16_t depth) {
        if (from < to) {
            spans_.push_back(SyntaxSpan{ByteRange{base_ + static_cast<uint64_t>(from), base_ + static_cast<uint64_t>(to)},
                                        kind, role, depth});
        }
    }
    void addTag(Position from, Position to, MarkdownTokenRole role, uint16_t depth) {
        add(from, to, MarkdownKind::htmlBlock, role, depth);
    }

    std::optional<Tag> readTag(Position& position);
    bool interpretText(Position from, Position to);
    void textLine(Position from, Position to);
    bool interpretTag(const Tag& tag);
    void content(Position at);
    void closeImplicit();
    void closeExplicit(Position end);
    void tagPieces(const Tag& tag, std::string_view primary, std::string_view secondary, MarkdownKind kind,
                   uint16_t depth);
    bool isCentred(const Tag& tag) const;
    std::span<const uint8_t> valueBytes(const Attribute& attribute) const {
        return std::span<const uint8_t>(bytes_).subspan(static_cast<std::size_t>(attribute.value->first),
                                                        static_cast<std::size_t>(attribute.value->second -
                                                                                 attribute.value->first));
    }

    std::vector<uint8_t> bytes_;
    uint64_t base_;
    uint16_t d0_;
    // Not sorted by position: a paragraph or link is added after its contents, once its end is
    // known.
    std::vector<SyntaxSpan> spans_;
    int64_t tagCount_ = 0;
    // At most one of the two paragraphs is set at a time: "<p>" closes the implicit one first, and
    // an implicit one starts only when neither is open.
    std::optional<ExplicitParagraph> explicitParagraph_;
    std::optional<ImplicitParagraph> implicitParagraph_;
    std::optional<Position> openLink_;
    bool openPicture_ = false;
};

std::optional<std::vector<SyntaxSpan>> Recognizer::run() {
    Position position = 0;
    while (position < size()) {
        // A '<' counts as a tag only before a letter or '/'; in "a < b" it stays text.
        const bool startsTag = at(position) == '<' && position + 1 < size() &&
                               (isLetter(at(position + 1)) || at(position + 1) == '/');
        if (startsTag) {
            const auto tag = readTag(position);
            // The limit is tested before the tag is counted, so exactly maximumTags tags are still
            // accepted.
            if (!tag || tagCount_ >= maximumTags) {
                return std::nullopt;
            }
            ++tagCount_;
            if (!interpretTag(*tag)) {
                return std::nullopt;
            }
            continue;
        }
        // The search starts one byte on, so a lone '<' at position is taken as text and the loop
        // still advances.
        Position end = position + 1;
        while (end < size() && !(at(end) == '<' && end + 1 < size() && (isLetter(at(end + 1)) || at(end + 1) == '/'))) {
            ++end;
        }
        if (!interpretText(position, end)) {
            return std::nullopt;
        }
        position = end;
    }
    // Links and pictures must be closed by the end of the input, whereas an open "<p>" is simply
    // ended there.
    if (openLink_ || openPicture_) {
        return std::nullopt;
    }
    closeImplicit();
    closeExplicit(size());
    return std::move(spans_);
}

// Needs position on a '<' with at least one byte after it, as run() checks. position moves only
// when a whole tag was read.
std::optional<Tag> Recognizer::readTag(Position& position) {
    Tag tag;
    tag.range.first = position;
    Position p = position + 1;
    if (at(p) == '/') {
        tag.isClose = true;
        ++p;
    }
    while (p < size() && (isLetter(at(p)) || isDigit(at(p)) || at(p) == '_' || at(p) == '-')) {
        tag.name.push_back(lower(at(p)));
        ++p;
    }
    bool known = false;
    for (std::string_view name : subsetNames) {
        known = known || nameIs(tag.name, name);
    }
    if (!known) {
        return std::nullopt;
    }
    while (true) {
        // A '/' is skipped like whitespace, so "<br/>", "<br />" and "<br>" read alike.
        while (p < size() && (isWhitespace(at(p)) || at(p) == '/')) {
            ++p;
        }
        if (p >= size()) {
            return std::nullopt;
        }
        if (at(p) == '>') {
            tag.range.second = p + 1;
            position = p + 1;
            return tag;
        }
        if (tag.isClose) {
            return std::nullopt;
        }
        Attribute attribute;
        while (p < size() && !isWhitespace(at(p)) && at(p) != '/' && at(p) != '=' && at(p) != '>') {
            attribute.name.push_back(lower(at(p)));
            ++p;
        }
        // Two cases end the recognition: a missing name, as in "<img =x>", and a name that begins
        // with "on". Names are already lowercase here, so "onClick" is included.
        if (attribute.name.empty() || (attribute.name.size() >= 2 && attribute.name[0] == 'o' && attribute.name[1] == 'n')) {
            return std::nullopt;
        }
        while (p < size() && isWhitespace(at(p))) {
            ++p;
        }
        if (p < size() && at(p) == '=') {
            ++p;
            while (p < size() && isWhitespace(at(p))) {
                ++p;
            }
            if (p >= size()) {
                return std::nullopt;
            }
            const uint8_t quote = at(p);
            if (quote == '"' || quote == '\'') {
                // The range leaves out the quotes and may run across line ends, since only the
                // matching quote stops it.
                const Position valueStart = p + 1;
                Position close = valueStart;
                while (close < size() && at(close) != quote) {
                    ++close;
                }
                if (close >= size()) {
                    return std::nullopt;
                }
                attribute.value = std::pair{valueStart, close};
                p = close + 1;
            } else {
                // Without quotes only whitespace or '>' ends the value, so "href=a/b/>" gives
                // "a/b/", the last '/' included.
                const Position valueStart = p;
                while (p < size() && !isWhitespace(at(p)) && at(p) != '>') {
                    ++p;
                }
                attribute.value = std::pair{valueStart, p};
            }
            if ((nameIs(attribute.name, "href") || nameIs(attribute.name, "src")) &&
                isScriptUrl(valueBytes(attribute))) {
                return std::nullopt;
            }
        }
        tag.attributes.push_back(std::move(attribute));
    }
}

bool Recognizer::interpretText(Position from, Position to) {
    Position firstContent = -1;
    Position lastContentLineEnd = -1;
    for (Position p = from; p < to; ++p) {
        if (!isWhitespace(at(p))) {
            firstContent = p;
            break;
        }
    }
    const bool hasContent = firstContent >= 0;
    if (!hasContent && !explicitParagraph_ && !implicitParagraph_) {
        return true; // whitespace between blocks
    }
    if (hasContent) {
        if (explicitParagraph_) {
            explicitParagraph_->hasContent = true;
        } else if (!implicitParagraph_) {
            // Start and end are equal at first; the end is set below, once the last line with
            // content is known.
            implicitParagraph_ = ImplicitParagraph{firstContent, firstContent};
        }
    }
    Position lineStart = from;
    while (true) {
        Position lineEnd = lineStart;
        while (lineEnd < to && at(lineEnd) != '\n') {
            ++lineEnd;
        }
        const bool hasTerminator = lineEnd < to;
        // In a CR LF pair the CR belongs to the break, not to the text.
        Position textEnd = lineEnd;
        if (hasTerminator && textEnd > lineStart && at(textEnd - 1) == '\r') {
            --textEnd;
        }
        textLine(lineStart, textEnd);
        for (Position p = lineStart; p < textEnd; ++p) {
            if (!isWhitespace(at(p))) {
                lastContentLineEnd = textEnd;
                break;
            }
        }
        if (!hasTerminator) {
            break;
        }
        // The break takes in the next line's indentation: in "a\r\n  b" the text is 0..1 and the
        // break 1..5.
        Position next = lineEnd + 1;
        while (next < to && (at(next) == ' ' || at(next) == '\t')) {
            ++next;
        }
        add(textEnd, next, MarkdownKind::lineBreak(false), std::nullopt, d1Plus());
        lineStart = next;
    }
    // The end goes to the last line that holds content: for "Hi\n\n" at offset 0 the paragraph
    // ends at 2.
    if (hasContent && implicitParagraph_ && !explicitParagraph_) {
        implicitParagraph_->end = lastContentLineEnd;
    }
    return true;
}

// Splits one line at its character references: "a&amp;b" gives text 0..1, a reference 1..6 and
// text 6..7. An '&' that starts no reference stays in the text around it.
void Recognizer::textLine(Position from, Position to) {
    const auto byte = [&](uint64_t offset) { return at(static_cast<Position>(offset)); };
    Position textStart = from;
    for (Position p = from; p < to; ++p) {
        if (at(p) != CharacterReferenceSyntax::ampersand) {
            continue;
        }
        const auto end = CharacterReferenceSyntax::matchEnd(static_cast<uint64_t>(p), static_cast<uint64_t>(to), byte);
        if (!end) {
            continue;
        }
        add(textStart, p, MarkdownKind::text, std::nullopt, d1Plus());
        add(p, static_cast<Position>(*end), MarkdownKind::text, MarkdownTokenRole::characterReference, d1Plus());
        textStart = static_cast<Position>(*end);
        // The loop's ++p then lands on the first byte after the reference.
        p = textStart - 1;
    }
    add(textStart, to, MarkdownKind::text, std::nullopt, d1Plus());
}

// Lets an inline tag count as content, so that "<br>" alone also starts a paragraph. A new
// implicit paragraph is empty until interpretTag() moves its end.
void Recognizer::content(Position position) {
    if (explicitParagraph_) {
        explicitParagraph_->hasContent = true;
    } else if (!implicitParagraph_) {
        implicitParagraph_ = ImplicitParagraph{position, position};
    }
}

void Recognizer::closeImplicit() {
    if (implicitParagraph_ && implicitParagraph_->start < implicitParagraph_->end) {
        add(implicitParagraph_->start, implicitParagraph_->end, MarkdownKind::paragraph, std::nullopt, d0_);
    }
    implicitParagraph_.reset();
}

// `end` is the offset after "</p>" when that tag closes the paragraph, otherwise the start of the
// tag that forces it shut or the end of the input.
void Recognizer::closeExplicit(Position end) {
    if (explicitParagraph_ && explicitParagraph_->hasContent) {
        add(explicitParagraph_->start, end, MarkdownKind::paragraph, std::nullopt, d0_);
    }
    explicitParagraph_.reset();
}

bool Recognizer::isCentred(const Tag& tag) const {
    for (const Attribute& attribute : tag.attributes) {
        if (!nameIs(attribute.name, "align") || !attribute.value) {
            continue;
        }
        // Only the start of the value is compared, so " Center" and "centered" both count. An
        // align that does not match lets the search go on to a later one.
        const auto value = skipLeadingWhitespace(valueBytes(attribute));
        if (value.size() >= 6 && beginsFolded(value, "center")) {
            return true;
        }
    }
    return false;
}

// Cuts a tag into adjoining pieces that cover it without gaps. <img src="a.png" alt="x"> at offset
// 0 gives markers 0..10, 15..22 and 23..25, the destination 10..15 and the alt text 22..23.
void Recognizer::tagPieces(const Tag& tag, std::string_view primary, std::string_view secondary, MarkdownKind kind,
                           uint16_t depth) {
    Position cursor = tag.range.first;
    bool primarySeen = false;
    for (const Attribute& attribute : tag.attributes) {
        if (!attribute.value || attribute.value->first < cursor) {
            continue;
        }
        const auto [valueStart, valueEnd] = *attribute.value;
        if (nameIs(attribute.name, primary)) {
            // A repeated primary attribute is left inside the marker piece, so one tag has one
            // destination.
            if (primarySeen) {
                continue;
            }
            primarySeen = true;
            addTag(cursor, valueStart, MarkdownTokenRole::htmlTagMarker, depth);
            add(valueStart, valueEnd, kind, MarkdownTokenRole::linkDestination, depth);
        } else if (!secondary.empty() && nameIs(attribute.name, secondary)) {
            addTag(cursor, valueStart, MarkdownTokenRole::htmlTagMarker, depth);
            add(valueStart, valueEnd, MarkdownKind::text, std::nullopt, depth);
        } else if (kind == MarkdownKind::image && (nameIs(attribute.name, "width") || nameIs(attribute.name, "height"))) {
            addTag(cursor, valueStart, MarkdownTokenRole::htmlTagMarker, depth);
            addTag(valueStart, valueEnd,
                   nameIs(attribute.name, "width") ? MarkdownTokenRole::htmlImageWidth
                                                   : MarkdownTokenRole::htmlImageHeight,
                   depth);
        } else {
            continue;
        }
        cursor = valueEnd;
    }
    addTag(cursor, tag.range.second, MarkdownTokenRole::htmlTagMarker, depth);
}

// Applies one tag to the open state and adds its spans; false means the tag cannot stand here,
// which ends run() without a result.
bool Recognizer::interpretTag(const Tag& tag) {
    const auto [start, end] = tag.range;
    if (nameIs(tag.name, "div") || nameIs(tag.name, "center")) {
        if (openLink_ || openPicture_) {
            return false;
        }
        // A region tag, opening or closing, ends whichever paragraph is open, before its own '<'.
        // Nesting of regions is not tracked.
        closeImplicit();
        closeExplicit(start);
        MarkdownTokenRole role = MarkdownTokenRole::htmlRegionClose;
        if (!tag.isClose) {
            role = nameIs(tag.name, "center") || isCentred(tag) ? MarkdownTokenRole::htmlCenteredRegionOpen
                                                                : MarkdownTokenRole::htmlRegionOpen;
        }
        addTag(start, end, role, d0_);
        return true;
    }
    if (nameIs(tag.name, "p")) {
        if (openLink_ || openPicture_) {
            return false;
        }
        if (!tag.isClose) {
            // A new "<p>" also ends an earlier one that was never closed.
            closeImplicit();
            closeExplicit(start);
            const bool centred = isCentred(tag);
            explicitParagraph_ = ExplicitParagraph{start, centred, false};
            addTag(start, end, centred ? MarkdownTokenRole::htmlCenteredTag : MarkdownTokenRole::htmlTagMarker, d1());
            return true;
        }
        if (!explicitParagraph_) {
            return false;
        }
        closeImplicit();
        // The paragraph ends after the closing tag, so the tag lies inside it, one level deeper.
        addTag(start, end, MarkdownTokenRole::htmlTagMarker, d1());
        closeExplicit(end);
        return true;
    }
    if (nameIs(tag.name, "br")) {
        if (tag.isClose) {
            return false;
        }
        // Must come before the end is moved below, because it opens the implicit paragraph if none
        // is there. An explicit one gets its end when it closes.
        content(start);
        add(start, end, MarkdownKind::lineBreak(true), std::nullopt, d1Plus());
        addTag(start, end, MarkdownTokenRole::htmlTagMarker, d1Plus());
        if (implicitParagraph_) {
            implicitParagraph_->end = end;
        }
        return true;
    }
    if (nameIs(tag.name, "img")) {
        if (tag.isClose) {
            return false;
        }
        content(start);
        // The image span covers the whole tag, and its pieces sit one level below.
        add(start, end, MarkdownKind::image, std::nullopt, d1Plus());
        tagPieces(tag, "src", "alt", MarkdownKind::image, static_cast<uint16_t>(d1Plus() + 1));
        if (implicitParagraph_) {
            implicitParagraph_->end = end;
        }
        return true;
    }
    if (nameIs(tag.name, "a")) {
        if (!tag.isClose) {
            // Links do not nest: a second "<a>" before "</a>" is refused.
            if (openLink_) {
                return false;
            }
            content(start);
            openLink_ = start;
            // d0_ + 2 equals d1Plus() while the link is open, so the tag's pieces and the link's
            // contents share a level.
            tagPieces(tag, "href", {}, MarkdownKind::link, static_cast<uint16_t>(d0_ + 2));
            return true;
        }
        if (!openLink_) {
            return false;
        }
        addTag(start, end, MarkdownTokenRole::htmlTagMarker, static_cast<uint16_t>(d0_ + 2));
        // Covers both tags and what lies between them, one level above the contents.
        add(*openLink_, end, MarkdownKind::link, std::nullopt, d1());
        openLink_.reset();
        if (implicitParagraph_) {
            implicitParagraph_->end = end;
        }
        return true;
    }
    // Neither picture nor source starts a paragraph, so outside one their tags stand at region
    // level.
    const uint16_t pictureDepth = explicitParagraph_ || implicitParagraph_ ? d1Plus() : d0_;
    if (nameIs(tag.name, "picture")) {
        if (tag.isClose != openPicture_) {
            return false; // an opening tag inside a picture, or a closing one outside
        }
        openPicture_ = !tag.isClose;
        addTag(start, end, MarkdownTokenRole::htmlTagMarker, pictureDepth);
        return true;
    }
    // "source"
    if (tag.isClose) {
        return false;
    }
    addTag(start, end, MarkdownTokenRole::htmlTagMarker, pictureDepth);
    return true;
}

// A numeric reference as an HTML attribute value decodes it: digits without
// a length limit and an optional ';'. Answers the scalar and the offset after it.
std::optional<std::pair<uint32_t, std::size_t>> numericReference(std::span<const uint8_t> bytes, std::size_t at) {
    std::size_t p = at + 2; // after "&#"
    bool hex = false;
    if (p < bytes.size() && (bytes[p] == 'x' || bytes[p] == 'X')) {
        hex = true;
        ++p;
    }
    const std::size_t digitsStart = p;
    uint32_t value = 0;
    while (p < bytes.size() && (hex ? CharacterReferenceSyntax::isHexDigit(bytes[p]) : isDigit(bytes[p]))) {
        const uint8_t digit = bytes[p];
        const uint32_t digitValue = isDigit(digit) ? digit - '0' : (lower(digit) - 'a' + 10);
        // Saturates: past 0x10FFFF the next digit sets 0x110000, and the value stays there. The
        // largest step, 0x10FFFF * 16 + 15, fits 32 bits, so a long run of digits cannot wrap
        // round to a small scalar.
        value = value > 0x10FFFF ? 0x110000 : value * (hex ? 16 : 10) + digitValue;
        ++p;
    }
    // Without digits, as in "&#;", it is no reference and the caller takes the '&' literally.
    if (p == digitsStart) {
        return std::nullopt;
    }
    if (p < bytes.size() && bytes[p] == ';') {
        ++p;
    }
    return std::pair{value, p};
}

} // namespace

bool isScriptUrl(std::span<const uint8_t> value) {
    // Decode just enough of the value to see its scheme, as a browser would:
    // references first, then tab, LF and CR removed and leading spaces and
    // control bytes dropped. Only ASCII results matter, the scheme being ASCII.
    constexpr std::string_view scheme = "javascript:";
    std::vector<uint8_t> decoded;
    // Works on decoded bytes, so a space written as a reference is dropped at the front just like
    // a plain one; a later space is kept.
    auto push = [&](uint8_t byte) {
        if (byte == '\t' || byte == '\n' || byte == '\r' || (decoded.empty() && byte <= 0x20)) {
            return;
        }
        decoded.push_back(byte);
    };
    std::size_t index = 0;
    // The scheme has 11 bytes, so decoding more than that could not change the answer.
    while (index < value.size() && decoded.size() < scheme.size()) {
        const uint8_t byte = value[index];
        if (byte == '&' && index + 1 < value.size() && value[index + 1] == '#') {
            if (const auto reference = numericReference(value, index)) {
                const uint32_t scalar = reference->first;
                // 0x80 takes the place of zero and of non-ASCII scalars: it matches no byte of the
                // scheme but keeps its neighbours from joining up.
                push(scalar >= 1 && scalar < 0x80 ? static_cast<uint8_t>(scalar) : uint8_t{0x80});
                index = reference->second;
                continue;
            }
        } else if (byte == '&') {
            const auto byteAt = [&](uint64_t offset) { return value[offset]; };
            if (const auto end = CharacterReferenceSyntax::matchEnd(index, value.size(), byteAt)) {
                for (char c : CharacterReferenceSyntax::resolve(value.subspan(index, *end - index)).value_or("")) {
                    push(static_cast<uint8_t>(c));
                }
                index = *end;
                continue;
            }
        }
        push(byte);
        ++index;
    }
    // "java&#10;script:" matches, since the decoded line feed was dropped; "xjavascript:" does
    // not, as the comparison starts at the first decoded byte.
    return beginsFolded(decoded, scheme);
}

std::optional<std::vector<SyntaxSpan>> spans(const MarkdownSource& source, std::span<const InlineLine> lines,
                                             uint16_t baseDepth) {
    if (lines.empty()) {
        return std::nullopt;
    }
    // The region runs through the line ends between the first and last line, so tags and quoted
    // values may cross lines.
    const ByteRange region{lines.front().content.lowerBound, lines.back().content.upperBound};
    if (region.upperBound <= region.lowerBound || region.count() > maximumBlockBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes = source.readBytes(region);
    // A short read would leave part of the region unexamined, so it gives no result.
    if (bytes.size() < region.count()) {
        return std::nullopt;
    }
    return Recognizer(std::move(bytes), region.lowerBound, baseDepth).run();
}

} // namespace velto::HtmlFlowSyntax
