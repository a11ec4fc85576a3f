/*
 * Checks a Mermaid source against its limits, cuts it into trimmed statements and hands them to
 * the parser for the diagram kind. The first statement kept is the header, which decides between
 * `parseSequence` and `parseFlowchart`; the rest go on without it. A single work guard tracks
 * scratch storage and stopping, and it is passed to the chosen parser, so what was spent here
 * still counts there. Each failure here returns at once with one diagnostic and no partial
 * diagram.
 */
#include "markdown/mermaid/MermaidParser.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "markdown/base/Utf8.hpp"
#include "markdown/mermaid/MermaidParserRules.hpp"

namespace velto::MermaidParser {

namespace {

// Working storage charged per statement kept, beyond its text.
constexpr int64_t statementScratchBytes = 128;

// The text runs from `range.location` up to `textEnd`, both byte offsets into the whole source.
struct Line {
    std::size_t textEnd = 0; // where the line's text stops (its terminator starts)
    MarkdownSourceRange range;
};

// Lines end at LF, at CR LF or at a lone CR; the range includes the terminator.
// An empty source has one empty line; a final terminator adds no empty line.
std::vector<Line> splitLines(std::string_view source) {
    // For "a\r\nb" the result is a line with text end 1 and range (0, 3), then one with text end 4
    // and range (3, 1).
    std::vector<Line> lines;
    std::size_t start = 0;
    const std::size_t size = source.size();
    while (start < size) {
        std::size_t end = source.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({size, MarkdownSourceRange(static_cast<int64_t>(start), static_cast<int64_t>(size - start))});
            break;
        }
        std::size_t next = end + 1;
        if (source[end] == '\r' && next < size && source[next] == '\n') {
            ++next;
        }
        lines.push_back({end, MarkdownSourceRange(static_cast<int64_t>(start), static_cast<int64_t>(next - start))});
        start = next;
    }
    // The loop does not run for an empty source, so its single line is added here.
    if (size == 0) {
        lines.push_back({0, MarkdownSourceRange::zero});
    }
    return lines;
}

// Accepts "TB" as well as "TD" for top down, which the raw values of `MermaidDirection` do not.
// Matching is by case, so "lr" gives nullopt.
std::optional<MermaidDirection> headerDirection(std::string_view word) {
    if (word == "TB" || word == "TD") {
        return MermaidDirection::topDown;
    }
    if (word == "BT") {
        return MermaidDirection::bottomUp;
    }
    if (word == "LR") {
        return MermaidDirection::leftRight;
    }
    if (word == "RL") {
        return MermaidDirection::rightLeft;
    }
    return std::nullopt;
}

} // namespace

MermaidParseResult parse(std::string_view source, const MarkdownLimits& limits, int64_t scratchByteLimit,
                         std::chrono::duration<double> timeLimit, std::function<bool()> isCancelled,
                         MonotonicClock clock) {
    const MarkdownLimits clamped = limits.clampedToNonnegative();
    const int64_t length = byteLength(source);
    // Tested before any splitting or copying, so an oversized source costs almost nothing. A
    // source exactly at the limit passes.
    if (length > clamped.maximumMermaidBytes) {
        return failureResult(RichContentDiagnostic{sourceLimitCode, "Mermaid source exceeds the byte limit",
                                                   MarkdownSourceRange(0, length), length,
                                                   clamped.maximumMermaidBytes});
    }

    // The opening charge is twice the source length, so 500 bytes charge 1000. On overflow the
    // builtin stores a wrapped number, which is replaced by the maximum to keep the reported
    // amount meaningful.
    int64_t initialScratch = 0;
    const bool overflowed = __builtin_mul_overflow(length, int64_t{2}, &initialScratch);
    if (overflowed) {
        initialScratch = std::numeric_limits<int64_t>::max();
    }
    // `isCancelled` and `clock` are moved into the guard, so from here on they may be reached only
    // through `work`.
    RichContentWorkGuard work(initialScratch, scratchByteLimit, timeLimit, std::move(isCancelled), std::move(clock));
    // The overflow flag is tested on its own because the capped amount would not exceed a budget
    // that is itself the maximum. A negative budget counts as 0, which only an empty source can
    // meet.
    if (overflowed || initialScratch > std::max<int64_t>(scratchByteLimit, 0)) {
        return failureResult(limitFailure("Mermaid scratch storage exceeds the render budget",
                                          MarkdownSourceRange::zero, initialScratch,
                                          std::max<int64_t>(scratchByteLimit, 0)));
    }
    if (work.shouldStop()) {
        return failureResult(deadlineFailure(MarkdownSourceRange::zero));
    }

    std::vector<SourceLine> statements;
    // Stopping is checked for every line, blank and comment lines included, so a long source
    // without statements can still be interrupted.
    for (const Line& line : splitLines(source)) {
        if (work.shouldStop()) {
            return failureResult(deadlineFailure(line.range));
        }
        std::string_view raw = source.substr(static_cast<std::size_t>(line.range.location),
                                             line.textEnd - static_cast<std::size_t>(line.range.location));
        // Invalid bytes are replaced line by line before the text is examined. Diagnostics use
        // `line.range`, which was measured on the original source, so replacements that change the
        // length do not shift reported positions.
        std::string decoded = Utf8::isValid(raw) ? std::string(raw) : Utf8::decodeReplacingInvalid(Utf8::bytesOf(raw));
        MermaidText text(decoded);
        Span trimmed = text.trimmed(text.all());
        if (trimmed.isEmpty()) {
            continue;
        }
        // Must come before the comment test below: a line starting with "%%{" also starts with
        // "%%" and would otherwise be skipped silently.
        if (text.hasPrefix(trimmed, "%%{")) {
            return failureResult(
                syntaxFailure("Mermaid initialization and configuration directives are not supported", line.range));
        }
        if (text.hasPrefix(trimmed, "%%")) {
            continue;
        }
        // The header counts as a statement, blank lines and comments do not. With a limit of 3, a
        // header and two statements pass, and the next statement fails with a reported count of 4.
        const int64_t kept = static_cast<int64_t>(statements.size());
        if (kept >= clamped.maximumMermaidStatements) {
            return failureResult(limitFailure("Mermaid statement count exceeds the limit", line.range, kept + 1,
                                              clamped.maximumMermaidStatements));
        }
        // A statement of trimmed size 7 is charged 128 + 7 = 135, and this is reserved before the
        // statement is stored.
        const int64_t charge = saturatingAdd(statementScratchBytes, static_cast<int64_t>(trimmed.size()));
        if (!work.reserveScratch(charge)) {
            return failureResult(scratchFailure(work, charge, line.range));
        }
        // Stores its own string because `decoded` ends with this iteration.
        statements.push_back({std::string(text.view(trimmed)), line.range});
    }

    // Reached when the source holds only blank lines and comments; it also guards the `front` call
    // below.
    if (statements.empty()) {
        return failureResult(syntaxFailure("Mermaid diagram is empty", MarkdownSourceRange::zero));
    }
    // Copied rather than referenced, because `erase` moves the following statement into the front
    // slot.
    const SourceLine header = statements.front();
    statements.erase(statements.begin());
    // The whole trimmed statement must match. With extra words it falls through to the checks
    // below and is reported as an unsupported kind.
    if (header.text == "sequenceDiagram") {
        return parseSequence(statements, clamped, work);
    }
    MermaidText headerText(header.text);
    std::vector<Span> words = headerText.words(headerText.all());
    if (words.empty()) {
        return failureResult(syntaxFailure("Mermaid diagram is empty", header.range));
    }
    std::string_view kind = headerText.view(words.front());
    // Tested before the direction, so an unknown kind is reported as such and not as a missing
    // direction.
    if (kind != "flowchart" && kind != "graph") {
        return failureResult(
            RichContentDiagnostic{kindCode, "Mermaid diagram kind not supported in 1.0", header.range, std::nullopt,
                                  std::nullopt});
    }
    // Exactly two words are required. "graph" alone, "graph LR x" and "graph XY" all end in the
    // syntax failure below.
    if (words.size() == 2) {
        if (std::optional<MermaidDirection> direction = headerDirection(headerText.view(words[1]))) {
            return parseFlowchart(statements, *direction, clamped, work);
        }
    }
    return failureResult(syntaxFailure("Flowcharts require one of TB, TD, BT, LR, or RL", header.range));
}

} // namespace velto::MermaidParser
