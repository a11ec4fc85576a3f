#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "markdown/parse/InlineLine.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto::HtmlFlowSyntax {

inline constexpr uint64_t maximumBlockBytes = 65536;
inline constexpr int64_t maximumTags = 512;

// Positions are offsets into the block's byte copy.
struct Attribute {
    std::vector<uint8_t> name; // folded to lowercase
    std::optional<std::pair<int64_t, int64_t>> value; // between the quotes when quoted; absent without '='

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Tag {
    std::vector<uint8_t> name; // folded to lowercase
    bool isClose = false;
    std::vector<Attribute> attributes;
    std::pair<int64_t, int64_t> range; // from '<' through '>'

    friend bool operator==(const Tag&, const Tag&) = default;
};

// The spans of one HTML block written in the safe subset (div, center, p,
// picture, source, img, a, br and text), in the order they are produced; none
// for any block outside it, which is then shown as plain text lines.
std::optional<std::vector<SyntaxSpan>> spans(const MarkdownSource& source, std::span<const InlineLine> lines,
                                             uint16_t baseDepth);

// Whether an href or src value would run script once the value is used as a
// URL: character references decoded (numeric ones also without ';'), ASCII
// tab, LF and CR removed, leading spaces and control bytes dropped, and the
// scheme compared without regard to ASCII case.
bool isScriptUrl(std::span<const uint8_t> value);

} // namespace velto::HtmlFlowSyntax
