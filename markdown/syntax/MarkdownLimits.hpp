#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// The configurable limits of the document model: 34 signed counts, in this
// declaration order. A value of 0 allows nothing of that kind; negative
// values have no meaning and are clamped by `clampedToNonnegative()` (math
// and Mermaid clamp the limits they are given). Each operation that reads a
// field says how it applies it. Built memberwise with all 34 fields.
struct MarkdownLimits {
    int64_t maximumDocumentBytes = 0;
    int64_t maximumLineBytes = 0;
    int64_t maximumLines = 0;
    int64_t maximumNestingDepth = 0;
    int64_t maximumNodes = 0;
    int64_t maximumDiagnostics = 0;
    int64_t maximumOutlineEntries = 0;
    int64_t maximumSearchMatches = 0;
    int64_t maximumSearchQueryBytes = 0;
    int64_t maximumInlineDelimitersPerBlock = 0;
    int64_t maximumReferenceDefinitions = 0;
    int64_t maximumTableColumns = 0;
    int64_t maximumTableRows = 0;
    int64_t maximumTableCells = 0;
    int64_t maximumTableCellBytes = 0;
    int64_t maximumCodeBlockBytes = 0;
    int64_t maximumCodeBlockLines = 0;
    int64_t maximumAttachments = 0;
    int64_t maximumAssetPathBytes = 0;
    int64_t maximumMermaidBytes = 0;
    int64_t maximumMermaidStatements = 0;
    int64_t maximumMermaidNodes = 0;
    int64_t maximumMermaidEdges = 0;
    int64_t maximumMermaidNestingDepth = 0;
    int64_t maximumMermaidIdentifierBytes = 0;
    int64_t maximumMermaidLabelBytes = 0;
    int64_t maximumMermaidPrimitives = 0;
    int64_t maximumLaTeXBytes = 0;
    int64_t maximumMathNodes = 0;
    int64_t maximumMathGlyphs = 0;
    int64_t maximumMathMatrixRows = 0;
    int64_t maximumMathMatrixColumns = 0;
    int64_t maximumMathMatrixCells = 0;
    int64_t maximumLinkBytes = 0;

    static constexpr std::size_t fieldCount = 34;

    // Presets, each built once: the system default, Quick Look previews and
    // thumbnails.
    static const MarkdownLimits& standard();
    static const MarkdownLimits& quickLook();
    static const MarkdownLimits& thumbnail();

    // A copy in which every negative field is 0.
    MarkdownLimits clampedToNonnegative() const;

    // Keyed form: an object with the 34 field names as keys. Decoding needs
    // every key with an integer value (exact names; other keys are ignored)
    // and produces nothing on any failure.
    nlohmann::json toJson() const;
    static std::expected<MarkdownLimits, DecodingError> fromJson(const nlohmann::json& json);

    // Hash of all 34 fields in declaration order.
    std::size_t hashValue() const;

    friend bool operator==(const MarkdownLimits&, const MarkdownLimits&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MarkdownLimits> {
    std::size_t operator()(const velto::MarkdownLimits& limits) const noexcept { return limits.hashValue(); }
};
