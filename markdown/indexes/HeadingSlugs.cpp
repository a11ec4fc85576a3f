/*
 * Derives anchor slugs from heading text. The span stream is first reduced to one title per
 * heading, each title is then folded into a slug, and repeats are numbered in document order.
 * Since numbering depends on the headings before, a slug from `slugs` can differ from what `slug`
 * gives for the same title alone.
 */
#include "markdown/indexes/HeadingSlugs.hpp"

#include <optional>
#include <unordered_map>

#include "markdown/base/Unicode.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto::HeadingSlugs {

namespace {

// The heading whose title is being gathered.
struct PendingTitle {
    uint64_t end = 0;
    uint16_t depth = 0;
    std::vector<uint8_t> bytes;
};

// The heading titles in document order: the heading's text spans (at any
// depth below it) with a space for each line break.
std::vector<std::string> titles(const MarkdownSource& source, const ContainerEngine& engine) {
    std::vector<std::string> result;
    std::optional<PendingTitle> pending;
    // A heading without text is stored as an empty title, so titles stay in step with the
    // headings. Calling this with nothing pending does nothing.
    const auto finish = [&] {
        if (pending) {
            result.push_back(Utf8::decodeReplacingInvalid(pending->bytes));
            pending.reset();
        }
    };

    engine.stream(source, 0, ParserState::documentStart(), nullptr, [&](const ParsedWindow& window) {
        for (const SyntaxSpan& span : window.spans) {
            if (span.role) {
                continue;
            }
            if (pending && span.range.lowerBound >= pending->end) {
                finish();
            }
            if (span.kind.headingLevel()) {
                finish();
                pending = PendingTitle{span.range.upperBound, span.depth, {}};
                continue;
            }
            // Text counts only when it lies deeper than the heading and ends within it.
            if (!pending || span.depth <= pending->depth || span.range.upperBound > pending->end) {
                continue;
            }
            if (span.kind.category() == MarkdownKindCategory::text) {
                const std::vector<uint8_t> bytes = source.readBytes(span.range.clamped(window.scannedRange));
                pending->bytes.insert(pending->bytes.end(), bytes.begin(), bytes.end());
            } else if (span.kind.category() == MarkdownKindCategory::lineBreak) {
                pending->bytes.push_back(' ');
            }
        }
        // The last heading of a window may have no later span to close it, so it is stored here.
        finish();
        // Tested between windows: 4096 titles still let the stream go on, 4097 stop it.
        return result.size() <= maximumTitles;
    });
    return result;
}

} // namespace

std::string slug(std::string_view title) {
    // Composing first makes a letter with a separate combining accent and its precomposed form
    // give the same slug.
    const std::string composed = Unicode::nfcUtf8(title);
    const auto bytes = Utf8::bytesOf(composed);
    std::string result;
    // Lowercasing maps each scalar on its own (full mapping, no context or
    // locale), as label normalization does: a final capital sigma becomes
    // U+03C3, never the final form U+03C2.
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8::DecodedScalar decoded = Utf8::decode(bytes, offset);
        offset += decoded.length;
        // One scalar may lowercase to several, and each is filtered on its own. Other characters
        // vanish without a hyphen, so "C++ & Go" becomes "c--go": both spaces remain as hyphens
        // and the signs between them are dropped.
        for (const char32_t scalar : Unicode::lowercase(decoded.scalar)) {
            if (scalar == U'_' || scalar == U'-') {
                result.push_back(static_cast<char>(scalar));
            } else if (scalar == U' ') {
                result.push_back('-');
            } else if (Unicode::isAlphabetic(scalar) || Unicode::numericType(scalar) != Unicode::NumericType::none) {
                Utf8::append(result, scalar);
            }
        }
    }
    return result;
}

std::vector<std::string> slugs(const MarkdownSource& source, const ContainerEngine& engine) {
    std::vector<std::string> result;
    std::unordered_map<std::string, int64_t> counts; // per base slug
    for (const std::string& title : titles(source, engine)) {
        std::string base = slug(title);
        // The count is the number of earlier headings with this base: three headings "Intro" give
        // "intro", "intro-1" and "intro-2". A title of punctuation alone has an empty base, so a
        // second one gives "-1".
        int64_t& count = counts[base];
        if (count == 0) {
            result.push_back(std::move(base));
        } else {
            result.push_back(base + "-" + std::to_string(count));
        }
        ++count;
    }
    return result;
}

} // namespace velto::HeadingSlugs
