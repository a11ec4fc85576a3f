/*
 * Turns a document's front matter block into fields. The engine parses a bounded prefix, the
 * block's span is picked out, its bytes are read, and each line is classed as delimiter, blank,
 * field, list item or unparsed. A field with an empty value is held back, because only the lines
 * after it show which items it owns; flushPending hands it to the collector once the next field or
 * the end of the walk is reached. The collector then decides which fields are kept.
 */
#include "markdown/indexes/FrontMatterScanner.hpp"

#include <algorithm>
#include <unordered_set>

#include "markdown/base/Utf8.hpp"
#include "markdown/features/FrontMatterSyntax.hpp"
#include "markdown/source/ByteScanner.hpp"

namespace velto {

namespace {

// The fields gathered while walking the block.
class FieldCollector {
public:
    void add(FrontMatterField field) {
        if (keys_.contains(field.key)) {
            return; // the first field of a key wins
        }
        // Tested after the duplicate check, so repeating a stored key is not counted as ignored,
        // while a new key beyond the maximum is counted at each occurrence.
        if (static_cast<int64_t>(fields_.size()) >= FrontMatterSyntax::maximumFields) {
            ++ignored_;
            return;
        }
        keys_.insert(field.key);
        fields_.push_back(std::move(field));
    }

    std::vector<FrontMatterField> takeFields() { return std::move(fields_); }
    int64_t ignored() const { return ignored_; }

private:
    std::vector<FrontMatterField> fields_;
    std::unordered_set<std::string> keys_;
    int64_t ignored_ = 0;
};

std::string textOf(const ByteWindow& window, ByteRange range) {
    // Ranges are document offsets, so the window's start is taken off first: with a window
    // starting at 10, the range 14 to 18 is read from index 4.
    return Utf8::decodeReplacingInvalid(window.bytes.subspan(range.lowerBound - window.range.lowerBound, range.count()));
}

} // namespace

std::optional<FrontMatterMetadata> FrontMatterScanner::metadata(const MarkdownSource& source,
                                                                const ContainerEngine& engine) const {
    const uint64_t byteCount = source.byteCount();
    if (byteCount == 0) {
        return std::nullopt;
    }
    const ParsedWindow parsed =
        engine.parse(source, ByteRange{0, std::min(byteCount, FrontMatterSyntax::maximumInspectedBytes)},
                     ParseContext::documentStart());
    const auto block = std::find_if(parsed.spans.begin(), parsed.spans.end(), [](const SyntaxSpan& span) {
        return !span.role && span.kind.category() == MarkdownKindCategory::frontMatter;
    });
    if (block == parsed.spans.end()) {
        return std::nullopt;
    }
    const ByteRange range = block->range;
    const std::vector<uint8_t> bytes = source.readBytes(range);
    const ByteWindow window{ByteRange{range.lowerBound, range.lowerBound + bytes.size()}, std::span(bytes), 0};

    FieldCollector collector;
    int64_t unparsed = 0;
    std::optional<std::string> pendingKey;
    std::vector<std::string> pendingItems;
    // A pending key without items still gets a list, an empty one, which keeps it apart from a
    // simple field whose `items` is absent.
    const auto flushPending = [&] {
        if (pendingKey) {
            collector.add(FrontMatterField{std::move(*pendingKey), {}, std::move(pendingItems)});
            pendingKey.reset();
            pendingItems = {};
        }
    };

    bool openingSeen = false;
    uint64_t offset = window.range.lowerBound;
    while (offset < window.range.upperBound) {
        const std::optional<PhysicalLine> line = ByteScanner::physicalLine(window, offset, window.range.upperBound);
        if (!line) {
            break;
        }
        const LineFacts facts = ByteScanner::segmentFacts(window, *line, offset, 0);
        if (FrontMatterSyntax::isDelimiterLine(facts, window)) {
            if (openingSeen) {
                break;
            }
            openingSeen = true;
        } else if (facts.isBlank()) {
            // passed over
        } else if (const auto field = FrontMatterSyntax::fieldLine(facts, window)) {
            // Must come before the length check: even a field refused as too long ends the earlier
            // list, so the items below it cannot attach to the wrong key.
            flushPending();
            if (field->value.count() > FrontMatterSyntax::maximumValueBytes) {
                ++unparsed;
            } else {
                std::string key = textOf(window, field->key);
                std::string value = textOf(window, field->value);
                if (auto items = FrontMatterSyntax::flowListItems(value)) {
                    collector.add(FrontMatterField{std::move(key), {}, std::move(*items)});
                } else if (value.empty()) {
                    // Not collected yet: the items may follow on later lines.
                    pendingKey = std::move(key);
                } else {
                    collector.add(FrontMatterField{std::move(key), FrontMatterSyntax::unquoted(value), std::nullopt});
                }
            }
        } else if (const auto item = pendingKey ? FrontMatterSyntax::listItemLine(facts, window) : std::nullopt;
                   item && static_cast<int64_t>(pendingItems.size()) < FrontMatterSyntax::maximumListItems) {
            pendingItems.push_back(FrontMatterSyntax::unquoted(textOf(window, *item)));
        } else {
            ++unparsed; // the pending list, if any, survives
        }
        // A line that does not advance the offset would keep the loop running forever.
        if (line->nextLineStart() <= offset) {
            break;
        }
        offset = line->nextLineStart();
    }
    // A list that runs up to the closing delimiter has no later field to flush it.
    flushPending();
    return FrontMatterMetadata{range, collector.takeFields(), collector.ignored(), unparsed};
}

} // namespace velto
