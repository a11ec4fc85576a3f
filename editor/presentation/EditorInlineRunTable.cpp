/*
 * Turns the syntax spans of a band into sorted tables that later queries can search without
 * parsing again. The constructor filters the spans, pairs code markers, then walks the spans in
 * order to tie labels, destinations and sizes to the construct around them. Reference labels and
 * footnotes are resolved next, since the link styles and the lists of unresolved ranges depend on
 * the outcome. Last, the attributes are sorted and indexed. The walks expect a construct's span to
 * come before the spans of its tokens.
 */
#include "editor/presentation/EditorInlineRunTable.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <variant>

#include "markdown/base/Utf8.hpp"
#include "markdown/features/CharacterReferenceSyntax.hpp"
#include "markdown/features/FootnoteSyntax.hpp"
#include "markdown/features/LinkSyntax.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"

namespace velto {

namespace {

using Category = MarkdownKindCategory;
using Role = MarkdownTokenRole;
using Style = EditorInlineRunStyle;

// Bytes from "&" to the ";" that may still end a character reference.
constexpr uint64_t maximumReferenceSpan = CharacterReferenceSyntax::maximumNameLength + 2;

bool lessByLower(ByteRange left, ByteRange right) { return left.lowerBound < right.lowerBound; }

// Bounds may touch, so a range is inside itself.
bool inside(ByteRange inner, ByteRange outer) {
    return inner.lowerBound >= outer.lowerBound && inner.upperBound <= outer.upperBound;
}

// Takes a copy to sort. Ranges with the same lower bound keep the order they had in the spans.
std::vector<ByteRange> sortedByLower(std::vector<ByteRange> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), lessByLower);
    return ranges;
}

bool isWhiteSpace(uint8_t byte) { return byte == 0x09 || byte == 0x0A || byte == 0x0D || byte == 0x20; }

// The content without its surrounding white space, or the content itself when
// it is empty or all white space.
ByteRange visibleContent(ByteRange content, const MarkdownSource& source) {
    // Stays empty until a byte that is not white space turns up, which tells blank content from
    // content whose first such byte is at offset 0.
    std::optional<uint64_t> first;
    uint64_t last = 0;
    uint64_t cursor = content.lowerBound;
    while (cursor < content.upperBound) {
        const ByteWindow window = source.bytes({cursor, content.upperBound});
        // An empty window would leave the cursor where it is and the loop would not end.
        if (window.isEmpty()) break;
        for (std::size_t index = 0; index < window.bytes.size(); ++index) {
            if (isWhiteSpace(window.bytes[index])) continue;
            const uint64_t offset = window.range.lowerBound + index;
            if (!first) first = offset;
            last = offset;
        }
        // A window may end before the requested range does, so the next read goes on from where
        // this one stopped.
        cursor = window.range.upperBound;
    }
    if (!first) return content;
    // `last` is the offset of a byte and the upper bound is exclusive, hence the + 1. For "  a b "
    // at 10..16, first is 12 and last is 14, which gives 12..15; the inner space stays.
    return {*first, last + 1};
}

// A destination with its character references replaced, decoded as UTF-8.
std::string decodedDestination(std::span<const uint8_t> bytes) {
    // Without an "&" there is nothing to replace, and the copy below is skipped.
    if (std::find(bytes.begin(), bytes.end(), '&') == bytes.end()) return Utf8::decodeReplacingInvalid(bytes);
    std::vector<uint8_t> output;
    output.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != '&') {
            output.push_back(bytes[at++]);
            continue;
        }
        auto semicolon = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, bytes.end(), ';');
        const auto end = static_cast<std::size_t>(semicolon - bytes.begin());
        // The distance limit keeps a stray "&" from pairing with a ";" far along the destination.
        // In "b&amp;c" the "&" is at 1 and the ";" at 5, so five bytes from 1 on are resolved.
        if (semicolon != bytes.end() && end - at <= maximumReferenceSpan) {
            if (auto resolved = CharacterReferenceSyntax::resolve(bytes.subspan(at, end - at + 1))) {
                output.insert(output.end(), resolved->begin(), resolved->end());
                // Goes on after the ";", so replaced text is not read again: "&amp;lt;" becomes
                // "&lt;" and not "<".
                at = end + 1;
                continue;
            }
        }
        // Not a reference: only the "&" is copied and the search resumes at the next byte. In
        // "&x&amp;" the first "&" stays and the second one still resolves.
        output.push_back(bytes[at++]);
    }
    return Utf8::decodeReplacingInvalid(output);
}

// The flag a category gives by itself. Links and images are not listed because theirs depends on a
// known destination, and footnotes get theirs from the catalog.
std::optional<Style> styleFlag(Category category) {
    switch (category) {
    case Category::emphasis: return Style::italic;
    case Category::strong: return Style::bold;
    case Category::strikethrough: return Style::strikethrough;
    case Category::inlineCode: return Style::code;
    case Category::highlight: return Style::highlight;
    case Category::superscript: return Style::superscript;
    case Category::subscripted: return Style::subscripted;
    case Category::underline: return Style::underline;
    case Category::mathInline: return Style::math;
    default: return std::nullopt;
    }
}

struct FootnoteRecord {
    ByteRange range;
    Category category;
};

// A label token with a copy of the footnote it was found in and its normalized text, the key for
// the catalog lookup.
struct FootnoteLabel {
    ByteRange token;
    FootnoteRecord footnote;
    std::string label;
};

// A link or image together with the label token that names its definition. The construct is what
// gets marked unresolved, the label is what gets looked up.
struct ReferencePair {
    ByteRange construct;
    ByteRange label;
};

} // namespace

// The order of the steps matters: `unresolved` has to be complete before links are styled, and all
// attributes have to be in place before they are sorted and indexed.
EditorInlineRunTable::EditorInlineRunTable(std::span<const SyntaxSpan> allSpans, const MarkdownSource* source,
                                           const FootnoteCatalog* footnotes,
                                           const ReferenceDefinitionIndex* references,
                                           std::optional<ByteRange> window) {
    // A span outside the band (or past the text) is none of this table's business.
    std::vector<SyntaxSpan> kept;
    // With neither a window nor a source there is nothing to check, and the caller's spans are
    // used without a copy.
    const bool filters = window.has_value() || source != nullptr;
    if (filters) {
        kept.reserve(allSpans.size());
        for (const SyntaxSpan& span : allSpans) {
            // A span that only partly overlaps the window is dropped too.
            if (window && !inside(span.range, *window)) continue;
            if (source && span.range.upperBound > source->byteCount()) continue;
            kept.push_back(span);
        }
    }
    // May view `kept`, which therefore has to stay alive and unchanged for the rest of the
    // constructor.
    const std::span<const SyntaxSpan> spans = filters ? std::span<const SyntaxSpan>(kept) : allSpans;
    // Reads through `source` without a null check. The steps that call it only have work when
    // readsBytes was true.
    auto bytesOf = [&](ByteRange range) { return source->readBytes(range); };

    // 1-2. Links, code spans and code markers in order.
    std::vector<ByteRange> links;
    std::vector<ByteRange> codes;
    std::vector<ByteRange> markers;
    for (const SyntaxSpan& span : spans) {
        const Category category = span.kind.category();
        // A span without a role is a whole construct; one with a role is a token within a
        // construct.
        if (!span.role && category == Category::link) links.push_back(span.range);
        if (!span.role && category == Category::inlineCode) codes.push_back(span.range);
        if (span.role == Role::codeSpanMarker) markers.push_back(span.range);
    }
    links = sortedByLower(std::move(links));
    codes = sortedByLower(std::move(codes));
    markers = sortedByLower(std::move(markers));

    // 3-4. Code chips.
    std::size_t cursor = 0;
    // Codes and markers are both sorted, so one cursor moves forward through the markers and no
    // code starts again from the first one.
    for (ByteRange code : codes) {
        while (cursor < markers.size() && markers[cursor].upperBound <= code.lowerBound) ++cursor;
        std::optional<ByteRange> opening;
        std::optional<ByteRange> closing;
        std::size_t scan = cursor;
        while (scan < markers.size() && markers[scan].lowerBound < code.upperBound) {
            if (inside(markers[scan], code)) {
                // The first marker inside the code opens it. `closing` is overwritten by each
                // later one, so it ends up as the last.
                if (!opening) opening = markers[scan];
                closing = markers[scan];
            }
            ++scan;
        }
        cursor = scan;
        // With a single marker, opening and closing are the same and the code gets no chip;
        // overlapping markers are skipped too. Markers that touch pass and give empty content.
        if (!opening || *opening == *closing || opening->upperBound > closing->lowerBound) continue;
        // For a code at 10..17 with markers 10..12 and 15..17 the content is 12..15.
        const ByteRange content{opening->upperBound, closing->lowerBound};
        const ByteRange visible = source ? visibleContent(content, *source) : content;
        inlineCodePresentations_.push_back(EditorInlineCodePresentation(code, *opening, content, visible, *closing));
    }

    // 5. Link, image and definition contexts.
    std::vector<ReferencePair> linkReferences;
    std::vector<ReferencePair> imageReferences;
    std::unordered_set<ByteRange> linksWithDestination;
    std::unordered_map<std::string, std::string> bandDefinitions;
    std::vector<std::pair<ByteRange, std::string>> imageDestinations;
    std::map<uint64_t, EditorImageSizeHint> hints;
    std::vector<FootnoteRecord> footnoteRecords;
    std::vector<FootnoteLabel> footnoteLabels;
    const bool readsBytes = source && !spans.empty();
    if (readsBytes) {
        // The latest construct of each sort seen so far. They are not cleared when the construct
        // ends; the inside() tests below turn away tokens that lie past it.
        std::optional<ByteRange> definition;
        std::optional<ByteRange> link;
        std::optional<ByteRange> image;
        bool imageOpen = false;
        for (const SyntaxSpan& span : spans) {
            const Category category = span.kind.category();
            if (!span.role) {
                if (category == Category::linkDefinition) {
                    definition = span.range;
                } else if (category == Category::link) {
                    link = span.range;
                } else if (category == Category::image) {
                    image = span.range;
                    // The image still waits for its destination. The first one found closes it.
                    imageOpen = true;
                }
                continue;
            }
            const ByteRange token = span.range;
            switch (*span.role) {
            case Role::referenceLabel:
                if (definition && inside(token, *definition)) {
                    // A definition's label: the band's definitions are read below.
                } else if (image && imageOpen && inside(token, *image)) {
                    imageReferences.push_back({*image, token});
                    // A label right after the "![" is also the text the reader sees, so it must
                    // not be concealed. In "![alt]" at 20 the label starts at 22 and counts; in
                    // "![alt][ref]" it starts at 27 and does not.
                    if (token.lowerBound == image->lowerBound + 2) visibleReferenceLabelRanges_.insert(token);
                } else if (link && inside(token, *link)) {
                    linkReferences.push_back({*link, token});
                    // The same for a link, whose opening bracket is one byte: "[ref]" at 10 has
                    // its label at 11, while in "[text][ref]" it is at 17.
                    if (token.lowerBound == link->lowerBound + 1) visibleReferenceLabelRanges_.insert(token);
                }
                break;
            case Role::linkDestination:
                if (definition && inside(token, *definition)) {
                    // A definition's destination, read below.
                } else if (image && imageOpen && inside(token, *image)) {
                    imageDestinations.emplace_back(*image, decodedDestination(bytesOf(token)));
                    // In "[![a](x)](y)" the image 1..8 takes x at 6 and is closed; y at 10 lies
                    // outside it and goes to the link 0..12.
                    imageOpen = false;
                } else if (link && inside(token, *link)) {
                    linksWithDestination.insert(*link);
                }
                break;
            case Role::htmlImageWidth:
            case Role::htmlImageHeight:
                // Does not ask for imageOpen, so a size is accepted after the destination as well
                // as before it.
                if (image && inside(token, *image)) {
                    if (auto points = EditorImageSizeHint::points(bytesOf(token))) {
                        // Creates the entry on the first usable width or height, and the other one
                        // then joins it. A value that gives no points leaves no entry behind.
                        EditorImageSizeHint& hint = hints[image->lowerBound];
                        (*span.role == Role::htmlImageWidth ? hint.width : hint.height) = points;
                    }
                }
                break;
            default: break;
            }
        }

        if (!references) {
            for (const ReferenceDefinitionIndex::Definition& found : ReferenceDefinitionScanner::definitions(*source, spans)) {
                // try_emplace keeps the first definition of a label; later ones with the same
                // label are ignored.
                bandDefinitions.try_emplace(found.label, decodedDestination(bytesOf(found.destination)));
            }
        }

        // 6. Footnotes and their labels.
        std::optional<FootnoteRecord> current;
        for (const SyntaxSpan& span : spans) {
            // A footnote ends at its upper bound, so a span starting there no longer belongs to
            // it.
            if (current && span.range.lowerBound >= current->range.upperBound) current.reset();
            const Category category = span.kind.category();
            if (!span.role &&
                (category == Category::footnoteReference || category == Category::footnoteDefinition)) {
                footnoteRecords.push_back({span.range, category});
                // A footnote inside another replaces it as the current one and the outer one does
                // not come back. A definition's own label therefore has to precede the references
                // in its text.
                current = footnoteRecords.back();
            } else if (span.role == Role::footnoteLabel && current && inside(span.range, current->range)) {
                footnoteLabels.push_back({span.range, *current, FootnoteSyntax::normalized(bytesOf(span.range))});
            }
        }
    }

    // 7-8. Reference links and images.
    std::unordered_set<ByteRange> unresolved;
    // The one place that chooses between the index and the band's own definitions. With an index
    // given, the band is not asked, even when the index has no answer.
    auto resolve = [&](const std::string& label) -> std::optional<std::string> {
        if (references) {
            const auto answer = references->lookup(label);
            if (const auto* found = std::get_if<ReferenceDefinitionIndex::Definition>(&answer)) {
                return decodedDestination(bytesOf(found->destination));
            }
            return std::nullopt;
        }
        auto found = bandDefinitions.find(label);
        if (found == bandDefinitions.end()) return std::nullopt;
        return found->second;
    };
    // A label is matched on its content, without the container prefixes of
    // the lines it runs over.
    auto labelOf = [&](ByteRange token) { return LinkSyntax::normalizedLabel(*source, token, spans).value_or(""); };
    for (const ReferencePair& pair : linkReferences) {
        // An inline destination settles the link, so a label inside it cannot make it unresolved.
        if (linksWithDestination.contains(pair.construct)) continue;
        if (!resolve(labelOf(pair.label))) unresolved.insert(pair.construct);
    }
    for (const ReferencePair& pair : imageReferences) {
        if (auto destination = resolve(labelOf(pair.label))) {
            // From here on an image found by reference is treated like one with an inline
            // destination. These come after the inline ones, so the list is not in text order.
            imageDestinations.emplace_back(pair.construct, std::move(*destination));
        } else {
            unresolved.insert(pair.construct);
        }
    }

    // 9. Images with their destinations and hints.
    for (const auto& [range, destination] : imageDestinations) {
        // Hints were stored under the image's lower bound, so they are found by it here.
        auto hint = hints.find(range.lowerBound);
        imageRanges_.push_back(
            {range, destination, hint == hints.end() ? std::nullopt : std::optional<EditorImageSizeHint>(hint->second)});
    }

    // 10. Footnotes resolved against the catalog.
    std::unordered_set<ByteRange> unresolvedFootnotes;
    // Every footnote starts as unresolved and is taken out once the catalog knows it. Without a
    // catalog they all stay.
    for (const FootnoteRecord& record : footnoteRecords) unresolvedFootnotes.insert(record.range);
    if (footnotes) {
        for (const FootnoteRecord& record : footnoteRecords) {
            if (record.category != Category::footnoteDefinition) continue;
            for (const FootnoteEntry& entry : footnotes->entries) {
                // Decided by position alone, so a definition counts as rendered even if no label
                // token was recorded for it.
                if (!inside(record.range, entry.definitionRange)) continue;
                unresolvedFootnotes.erase(record.range);
                renderedFootnoteDefinitions_.insert(record.range);
                break;
            }
        }
        for (const FootnoteLabel& label : footnoteLabels) {
            auto entry = footnotes->entry(label.label);
            if (!entry) continue;
            const std::string number = std::to_string(entry->number);
            if (label.footnote.category == Category::footnoteDefinition) {
                // The catalog's entry must start where this definition does and reach at least as
                // far. With an entry at 40..60, a definition at 40..55 gets its number, while a
                // second one with the same label at 80 gets none.
                if (entry->definitionRange.lowerBound != label.footnote.range.lowerBound ||
                    entry->definitionRange.upperBound < label.footnote.range.upperBound) {
                    continue;
                }
                unresolvedFootnotes.erase(label.footnote.range);
                renderedFootnoteDefinitions_.insert(label.footnote.range);
                // A definition's label shows its number and a return arrow; a reference, below,
                // shows the number alone.
                attributes_.push_back({label.token, Style{Style::footnoteChip, Style::link},
                                       Substitution::literal(number + " \xE2\x86\xA9"), std::nullopt});
            } else {
                unresolvedFootnotes.erase(label.footnote.range);
                attributes_.push_back({label.token, Style{Style::link, Style::footnoteChip},
                                       Substitution::literal(number), std::nullopt});
            }
        }
    }

    // 11. Images.
    for (const auto& [range, destination] : imageDestinations) {
        // The destination travels as the attachment. An image without a known destination is not
        // in this list and gets no image style.
        attributes_.push_back({range, Style::image, std::nullopt, destination});
    }

    // 12. Styles and substitutions of the spans.
    for (const SyntaxSpan& span : spans) {
        const Category category = span.kind.category();
        if (span.role) {
            if (*span.role == Role::characterReference) {
                // Only the kind is stored; the character is looked up when runs are asked for, so
                // this step needs no bytes and works without a source.
                attributes_.push_back({span.range, Style{}, Substitution::entity(), std::nullopt});
            } else if (*span.role == Role::emojiShortcode) {
                attributes_.push_back({span.range, Style{}, Substitution::emoji(), std::nullopt});
            }
            // Other tokens add no attribute of their own.
            continue;
        }
        if (category == Category::lineBreak) {
            attributes_.push_back({span.range, Style{}, Substitution::lineBreak(), std::nullopt});
        } else if (category == Category::link) {
            // An unresolved link gets no style and reads as plain text. Without a source no label
            // was checked, so each link is styled.
            if (!unresolved.contains(span.range)) attributes_.push_back({span.range, Style::link, {}, {}});
        } else if (auto flag = styleFlag(category)) {
            attributes_.push_back({span.range, *flag, std::nullopt, std::nullopt});
        }
    }

    // 13. Sorted tables.
    std::stable_sort(attributes_.begin(), attributes_.end(), [](const Attribute& left, const Attribute& right) {
        // Compares lower bounds only. The stable sort keeps build order for equal ones: footnote
        // labels, then images, then the spans' own styles.
        return left.range.lowerBound < right.range.lowerBound;
    });
    starts_.reserve(attributes_.size());
    maxUpper_.reserve(attributes_.size());
    uint64_t running = 0;
    for (const Attribute& attribute : attributes_) {
        starts_.push_back(attribute.range.lowerBound);
        // The highest upper bound so far lets a backward search stop early. Attributes 0..20, 5..8
        // and 30..35 give starts 0, 5, 30 and maxUpper 20, 20, 35.
        running = std::max(running, attribute.range.upperBound);
        maxUpper_.push_back(running);
    }
    // A hash set has no fixed order. Sorting by both bounds makes equal tables compare equal and
    // allows binary search.
    auto sortedSet = [](const std::unordered_set<ByteRange>& set) {
        std::vector<ByteRange> ranges(set.begin(), set.end());
        std::sort(ranges.begin(), ranges.end(), [](ByteRange left, ByteRange right) {
            return std::pair(left.lowerBound, left.upperBound) < std::pair(right.lowerBound, right.upperBound);
        });
        return ranges;
    };
    unresolvedLinkRanges_ = sortedSet(unresolved);
    for (ByteRange link : links) {
        // `links` is already sorted, so this list is too, as the link queries need.
        if (!unresolved.contains(link)) renderedLinkRanges_.push_back(link);
    }
    unresolvedFootnoteRanges_ = sortedSet(unresolvedFootnotes);

    // The quote markers and list indentation on the lines an unresolved
    // construct runs over belong to the lines, not to its literal text.
    auto insideSorted = [](ByteRange range, const std::vector<ByteRange>& sorted) {
        auto after = std::upper_bound(sorted.begin(), sorted.end(), range.lowerBound,
                                      [](uint64_t at, ByteRange outer) { return at < outer.lowerBound; });
        return after != sorted.begin() && inside(range, *std::prev(after));
    };
    if (!unresolvedLinkRanges_.empty() || !unresolvedFootnoteRanges_.empty()) {
        for (const SyntaxSpan& span : spans) {
            if (LinkSyntax::isContainerPrefix(span) && (insideSorted(span.range, unresolvedLinkRanges_) ||
                                                        insideSorted(span.range, unresolvedFootnoteRanges_))) {
                // Stored as a whole range, because insideLiteralFallback looks it up by equality.
                prefixesInFallbacks_.insert(span.range);
            }
        }
    }
}

} // namespace velto
