#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "markdown/parse/InlineByteSkip.hpp"
#include "markdown/parse/InlineLine.hpp"
#include "markdown/parse/MarkdownFeature.hpp"
#include "markdown/parse/ScratchSlot.hpp"
#include "markdown/source/ByteWindow.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/MarkdownKind.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

class InlineScratch;

// Turns the inline content of one leaf block into syntax spans: text runs,
// line breaks, escapes and the inline constructs its features switch on.
// Immutable after construction; calls on different blocks are independent.
class InlineEngine {
public:
    // Which inline constructs are recognised; derived from the features' kinds
    // and inline flags. A switch whose construct is not registered stays off
    // and its bytes are ordinary text.
    struct Config {
        bool emphasis = false;
        bool strikethrough = false;
        bool highlight = false;
        bool safeTags = false;
        bool comments = false;
        bool emoji = false;
        bool footnotes = false;
        bool mathInline = false;
        bool code = false;
        bool links = false;
        bool escapes = false;
        bool breaks = false;
        bool htmlFlow = false;

        static Config from(std::span<const MarkdownFeature> features);

        friend constexpr bool operator==(const Config&, const Config&) = default;
    };

    // Most delimiter runs (and, separately, simultaneously open safe tags) one
    // block records; past it the block is shown as plain text.
    static constexpr int64_t maximumDelimitersPerBlock = 16384;
    static constexpr int64_t maximumDestinationBytes = 16384;
    // A "data:" destination (an image carried inline) may run as far as a
    // block reaches: the leaf cap.
    static constexpr int64_t maximumDataDestinationBytes = 1048576;
    static constexpr int64_t maximumLabelBytes = 999;

    explicit InlineEngine(std::span<const MarkdownFeature> features);
    explicit InlineEngine(const Config& config);
    ~InlineEngine();
    InlineEngine(const InlineEngine&) = delete;
    InlineEngine& operator=(const InlineEngine&) = delete;

    const Config& config() const { return config_; }

    // Parses one block's lines and appends its spans to `into`, placed from
    // `baseDepth`. Answers true when the block reached the delimiter limit and
    // was shown as plain text.
    bool parse(const MarkdownSource& source, std::span<const InlineLine> lines, uint16_t baseDepth,
               std::optional<MarkdownKind> blockKind, std::vector<SyntaxSpan>& into) const;

    // True when no byte of from..<to (inside `window`) can begin an inline
    // construct under the configuration.
    bool isPlainText(uint64_t from, uint64_t to, const ByteWindow& window) const;

private:
    friend class ContainerEngine;
    friend class ParseRun;

    bool parse(const MarkdownSource& source, std::span<const InlineLine> lines, uint16_t baseDepth,
               std::optional<MarkdownKind> blockKind, std::vector<SyntaxSpan>& into, InlineScratch& scratch) const;
    std::unique_ptr<InlineScratch> takeScratch() const;
    void giveBackScratch(std::unique_ptr<InlineScratch> scratch) const;

    Config config_;
    std::array<bool, 256> startsConstruct_{}; // bytes `isPlainText` stops at
    std::array<bool, 256> significant_{};     // bytes the scanner must look at
    // Significant bytes that matter only where an extended autolink may start
    // (after a boundary byte), without and with the e-mail bytes.
    std::array<bool, 256> autolinkOnly_{};
    std::array<bool, 256> autolinkOnlyWithEmail_{};
    std::array<bool, 256> autolinkBoundary_{};
    InlineByteSkip skip_; // over bytes `significant_` leaves out
    ScratchSlot<InlineScratch> scratch_;
};

} // namespace velto
