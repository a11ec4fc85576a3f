#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/tests/parse/ParseTestSupport.hpp"

namespace velto::testing {

inline std::string describe(const ParserState& state) {
    std::ostringstream out;
    for (const ParserState::OpenContainer& container : state.openContainers) {
        out << categoryName(container.kind.category()) << "(" << container.stateWord << ") ";
    }
    if (state.openLeaf) {
        out << "leaf " << categoryName(state.openLeaf->category) << "(" << state.openLeaf->stateWord << ", "
            << state.openLeaf->consumedLines << ", " << state.openLeaf->consumedBytes << ")";
    }
    return out.str();
}

// The text around `at`, for failure messages.
inline std::string excerpt(const MarkdownSource& source, uint64_t at) {
    const uint64_t lower = at > 80 ? at - 80 : 0;
    std::string before = source.readText(ByteRange{lower, at});
    std::string after = source.readText(ByteRange{at, at + 120});
    return "..." + before + "<@>" + after + "...";
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

inline ParserState withoutLeafCounters(ParserState state) {
    if (state.openLeaf) {
        state.openLeaf->consumedLines = 0;
        state.openLeaf->consumedBytes = 0;
    }
    return state;
}

// Parses the window entered at `entry` and the window from the document start
// to the same visible upper bound (both recording into `store` when given)
// and checks that they agree from the entry offset on: spans starting after
// it are equal; spans starting at it are those of the whole parse starting
// there plus those crossing it (blocks open at the entry, a text run cut
// there), which the entered parse starts at the entry.
//
// Not compared: the spans inside an HTML block open at the entry when the
// whole parse shows it by its flow spans. Those derive from the whole block,
// opening line included, so a parse entered inside it shows its remaining
// lines as plain text lines (as a block outside the flow subset is shown,
// which is compared). Nor the open leaf's line and byte counters: a checkpoint cut inside a line
// carries the counters of the whole piece it was cut from, and a structural
// restart enters a construct with nothing consumed.
//
// A window entered inside a paragraph that a later line rewrites (a setext
// underline) starts again at the paragraph's first line; it is compared from
// there.
inline ::testing::AssertionResult entryAgreesWithWholeParse(const ContainerEngine& engine,
                                                            const MarkdownSource& source, const ParseContext& entry,
                                                            uint64_t upper, CheckpointStore* store) {
    const ParsedWindow entered = engine.parse(source, ByteRange{entry.entryOffset, upper}, entry, store);
    // A parse that started again at the line that opened a paragraph (a
    // rewrite needed its earlier lines) is compared from there.
    const uint64_t at = std::min(entry.entryOffset, entered.scannedRange.lowerBound);
    const std::string context = "\nentry state: " + describe(entry.entryState) + "\ntext: " + excerpt(source, at);
    const ParsedWindow whole = engine.parse(source, ByteRange{0, upper}, ParseContext::documentStart(), store);
    if (entered.scannedRange.upperBound != whole.scannedRange.upperBound) {
        return ::testing::AssertionFailure() << "entered at " << at << " the window ends at "
                                             << entered.scannedRange.upperBound << ", from the start at "
                                             << whole.scannedRange.upperBound << context;
    }
    if (withoutLeafCounters(entered.endingState) != withoutLeafCounters(whole.endingState)) {
        return ::testing::AssertionFailure() << "ending states differ, entered at " << at << ": "
                                             << describe(entered.endingState) << " vs "
                                             << describe(whole.endingState) << context;
    }
    std::optional<SyntaxSpan> enteredHtmlBlock;
    for (const SyntaxSpan& span : whole.spans) {
        if (span.kind.category() == MarkdownKindCategory::htmlBlock && !span.role && span.range.lowerBound < at &&
            span.range.upperBound > at) {
            enteredHtmlBlock = span;
        }
    }
    if (enteredHtmlBlock) {
        const auto plainLine = [&](const SyntaxSpan& span) {
            return span.kind == MarkdownKind::text && !span.role && span.depth == enteredHtmlBlock->depth + 1;
        };
        const bool shownByFlow = std::any_of(whole.spans.begin(), whole.spans.end(), [&](const SyntaxSpan& span) {
            return span.depth > enteredHtmlBlock->depth && span.range.lowerBound >= enteredHtmlBlock->range.lowerBound &&
                   span.range.upperBound <= enteredHtmlBlock->range.upperBound && !plainLine(span);
        });
        if (!shownByFlow) {
            enteredHtmlBlock.reset();
        }
    }
    const auto insideEnteredHtmlBlock = [&](const SyntaxSpan& span) {
        return enteredHtmlBlock && span.depth > enteredHtmlBlock->depth &&
               span.range.upperBound <= enteredHtmlBlock->range.upperBound;
    };
    std::vector<std::string> enteredAt;
    std::vector<std::string> wholeAt;
    std::vector<SyntaxSpan> enteredAfter;
    std::vector<SyntaxSpan> wholeAfter;
    for (const SyntaxSpan& span : entered.spans) {
        if (span.range.lowerBound < at) {
            // The entered parse started over from the document start.
            if (entered.spans == whole.spans) {
                return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure() << "restarted parse differs, entered at " << at;
        }
        if (insideEnteredHtmlBlock(span)) {
            continue;
        }
        if (span.range.lowerBound == at) {
            enteredAt.push_back(describe(span));
        } else {
            enteredAfter.push_back(span);
        }
    }
    for (SyntaxSpan span : whole.spans) {
        if (insideEnteredHtmlBlock(span)) {
            continue;
        }
        if (span.range.lowerBound > at) {
            wholeAfter.push_back(span);
        } else if (span.range.lowerBound == at || span.range.upperBound > at) {
            span.range.lowerBound = at;
            wholeAt.push_back(describe(span));
        }
    }
    std::sort(enteredAt.begin(), enteredAt.end());
    std::sort(wholeAt.begin(), wholeAt.end());
    if (enteredAt != wholeAt) {
        return ::testing::AssertionFailure() << "spans at the entry " << at << " differ\nentered:\n"
                                             << joined(enteredAt) << "from the start:\n" << joined(wholeAt) << context;
    }
    if (enteredAfter != wholeAfter) {
        std::size_t index = 0;
        while (index < enteredAfter.size() && index < wholeAfter.size() &&
               enteredAfter[index] == wholeAfter[index]) {
            ++index;
        }
        return ::testing::AssertionFailure()
               << "spans after the entry " << at << " differ from the " << index << "th: entered "
               << (index < enteredAfter.size() ? describe(enteredAfter[index]) : "(none)") << ", from the start "
               << (index < wholeAfter.size() ? describe(wholeAfter[index]) : "(none)") << context;
    }
    return ::testing::AssertionSuccess();
}

} // namespace velto::testing
