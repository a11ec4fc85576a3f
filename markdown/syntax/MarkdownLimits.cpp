/*
 * Supplies the parser and renderer limits as three presets and handles them generically. A table
 * pairs each field's JSON key with a pointer to that member, and clamping, encoding, decoding and
 * hashing all loop over it, so none of them lists the fields again. Compile-time checks tie the
 * table to the struct. The quickLook and thumbnail presets start as copies of the standard one and
 * replace selected values, so a change to standard() reaches them wherever they set no value of
 * their own.
 */
#include "markdown/syntax/MarkdownLimits.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "markdown/base/Hash.hpp"
#include "markdown/syntax/JsonFields.hpp"

namespace velto {

namespace {

using Field = int64_t MarkdownLimits::*;

// The member pointer is applied with .* or ->*, which lets one loop read or write a field in
// whichever limits object it is given.
struct NamedField {
    std::string_view name;
    Field field;
};

// Every field with its key, in declaration order.
constexpr std::array<NamedField, MarkdownLimits::fieldCount> namedFields{{
    {"maximumDocumentBytes", &MarkdownLimits::maximumDocumentBytes},
    {"maximumLineBytes", &MarkdownLimits::maximumLineBytes},
    {"maximumLines", &MarkdownLimits::maximumLines},
    {"maximumNestingDepth", &MarkdownLimits::maximumNestingDepth},
    {"maximumNodes", &MarkdownLimits::maximumNodes},
    {"maximumDiagnostics", &MarkdownLimits::maximumDiagnostics},
    {"maximumOutlineEntries", &MarkdownLimits::maximumOutlineEntries},
    {"maximumSearchMatches", &MarkdownLimits::maximumSearchMatches},
    {"maximumSearchQueryBytes", &MarkdownLimits::maximumSearchQueryBytes},
    {"maximumInlineDelimitersPerBlock", &MarkdownLimits::maximumInlineDelimitersPerBlock},
    {"maximumReferenceDefinitions", &MarkdownLimits::maximumReferenceDefinitions},
    {"maximumTableColumns", &MarkdownLimits::maximumTableColumns},
    {"maximumTableRows", &MarkdownLimits::maximumTableRows},
    {"maximumTableCells", &MarkdownLimits::maximumTableCells},
    {"maximumTableCellBytes", &MarkdownLimits::maximumTableCellBytes},
    {"maximumCodeBlockBytes", &MarkdownLimits::maximumCodeBlockBytes},
    {"maximumCodeBlockLines", &MarkdownLimits::maximumCodeBlockLines},
    {"maximumAttachments", &MarkdownLimits::maximumAttachments},
    {"maximumAssetPathBytes", &MarkdownLimits::maximumAssetPathBytes},
    {"maximumMermaidBytes", &MarkdownLimits::maximumMermaidBytes},
    {"maximumMermaidStatements", &MarkdownLimits::maximumMermaidStatements},
    {"maximumMermaidNodes", &MarkdownLimits::maximumMermaidNodes},
    {"maximumMermaidEdges", &MarkdownLimits::maximumMermaidEdges},
    {"maximumMermaidNestingDepth", &MarkdownLimits::maximumMermaidNestingDepth},
    {"maximumMermaidIdentifierBytes", &MarkdownLimits::maximumMermaidIdentifierBytes},
    {"maximumMermaidLabelBytes", &MarkdownLimits::maximumMermaidLabelBytes},
    {"maximumMermaidPrimitives", &MarkdownLimits::maximumMermaidPrimitives},
    {"maximumLaTeXBytes", &MarkdownLimits::maximumLaTeXBytes},
    {"maximumMathNodes", &MarkdownLimits::maximumMathNodes},
    {"maximumMathGlyphs", &MarkdownLimits::maximumMathGlyphs},
    {"maximumMathMatrixRows", &MarkdownLimits::maximumMathMatrixRows},
    {"maximumMathMatrixColumns", &MarkdownLimits::maximumMathMatrixColumns},
    {"maximumMathMatrixCells", &MarkdownLimits::maximumMathMatrixCells},
    {"maximumLinkBytes", &MarkdownLimits::maximumLinkBytes},
}};

// The table names every field exactly once: a field added to the struct but
// not to the table, or a table row left empty, fails to compile.
constexpr bool namesEveryFieldOnce() {
    // Compares each row with the rows after it, 561 pairs for 34 fields. This runs in the compiler
    // only and costs nothing at run time.
    for (std::size_t i = 0; i < namedFields.size(); ++i) {
        // With fewer rows than fieldCount, the remaining array elements are zero-initialized,
        // which shows up here as a null pointer and an empty name.
        if (namedFields[i].field == nullptr || namedFields[i].name.empty()) {
            return false;
        }
        for (std::size_t j = i + 1; j < namedFields.size(); ++j) {
            // Catches a copied row in which only the key or only the member was changed; either
            // slip would leave one field unread or two fields under one key.
            if (namedFields[i].field == namedFields[j].field || namedFields[i].name == namedFields[j].name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(namesEveryFieldOnce());
// Complements the check above: a new int64_t member makes the struct 8 bytes larger than
// fieldCount allows, so the count must be raised, and that in turn leaves an empty table row until
// one is added.
static_assert(sizeof(MarkdownLimits) == MarkdownLimits::fieldCount * sizeof(int64_t));

// Typed as int64_t so that products are computed in 64 bits; 16 * MiB is 16,777,216.
constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * KiB;

} // namespace

const MarkdownLimits& MarkdownLimits::standard() {
    // Built once on the first call, with initialization that is safe across threads, and the
    // returned reference stays valid until the program ends. Designated initializers must keep the
    // declaration order of the struct.
    static const MarkdownLimits limits{
        .maximumDocumentBytes = 16 * MiB,
        .maximumLineBytes = 1 * MiB,
        .maximumLines = 500'000,
        .maximumNestingDepth = 64,
        .maximumNodes = 131'072,
        .maximumDiagnostics = 1'024,
        .maximumOutlineEntries = 4'096,
        .maximumSearchMatches = 10'000,
        .maximumSearchQueryBytes = 4 * KiB,
        .maximumInlineDelimitersPerBlock = 16'384,
        .maximumReferenceDefinitions = 16'384,
        .maximumTableColumns = 128,
        .maximumTableRows = 4'096,
        .maximumTableCells = 65'536,
        .maximumTableCellBytes = 64 * KiB,
        .maximumCodeBlockBytes = 2 * MiB,
        .maximumCodeBlockLines = 131'072,
        .maximumAttachments = 2'048,
        .maximumAssetPathBytes = 4 * KiB,
        .maximumMermaidBytes = 64 * KiB,
        .maximumMermaidStatements = 8'192,
        .maximumMermaidNodes = 2'048,
        .maximumMermaidEdges = 4'096,
        .maximumMermaidNestingDepth = 16,
        .maximumMermaidIdentifierBytes = 128,
        .maximumMermaidLabelBytes = 4 * KiB,
        .maximumMermaidPrimitives = 65'536,
        .maximumLaTeXBytes = 64 * KiB,
        .maximumMathNodes = 32'768,
        .maximumMathGlyphs = 16'384,
        .maximumMathMatrixRows = 128,
        .maximumMathMatrixColumns = 64,
        .maximumMathMatrixCells = 4'096,
        .maximumLinkBytes = 16 * KiB,
    };
    return limits;
}

const MarkdownLimits& MarkdownLimits::quickLook() {
    static const MarkdownLimits limits = [] {
        // Fields not assigned below keep the standard value; maximumLineBytes, for one, stays at 1
        // MiB.
        MarkdownLimits preset = standard();
        preset.maximumDocumentBytes = 8 * MiB;
        preset.maximumNestingDepth = 48;
        preset.maximumNodes = 65'536;
        preset.maximumDiagnostics = 256;
        preset.maximumOutlineEntries = 2'048;
        preset.maximumSearchMatches = 0;
        preset.maximumInlineDelimitersPerBlock = 8'192;
        preset.maximumReferenceDefinitions = 8'192;
        preset.maximumAttachments = 512;
        return preset;
    }();
    return limits;
}

const MarkdownLimits& MarkdownLimits::thumbnail() {
    static const MarkdownLimits limits = [] {
        // Copies standard(), not quickLook(), so a change to the Quick Look values does not carry
        // over. maximumNodes goes from 131,072 in standard() to 65,536 there and 16,384 here.
        MarkdownLimits preset = standard();
        preset.maximumDocumentBytes = 2 * MiB;
        preset.maximumNestingDepth = 32;
        preset.maximumNodes = 16'384;
        preset.maximumDiagnostics = 64;
        preset.maximumOutlineEntries = 256;
        preset.maximumSearchMatches = 0;
        preset.maximumInlineDelimitersPerBlock = 4'096;
        preset.maximumReferenceDefinitions = 2'048;
        preset.maximumAttachments = 64;
        return preset;
    }();
    return limits;
}

// Works on a copy and treats each field alone: -5 becomes 0, while 0 and positive values stay as
// they are. Decoding does not do this, so limits read from JSON can still be negative until this
// is called.
MarkdownLimits MarkdownLimits::clampedToNonnegative() const {
    MarkdownLimits clamped = *this;
    for (const NamedField& named : namedFields) {
        if (clamped.*named.field < 0) {
            clamped.*named.field = 0;
        }
    }
    return clamped;
}

nlohmann::json MarkdownLimits::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    for (const NamedField& named : namedFields) {
        // The keys come from the same table that fromJson reads, so the output decodes back to
        // equal limits, negative values included.
        json[std::string(named.name)] = this->*named.field;
    }
    return json;
}

std::expected<MarkdownLimits, DecodingError> MarkdownLimits::fromJson(const nlohmann::json& json) {
    // Tested first, because a keyed lookup in an array or a number would otherwise be reported as
    // a missing key.
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    MarkdownLimits limits;
    for (const NamedField& named : namedFields) {
        // Each key is required, with no fallback to a preset: an absent key gives missingKey, a
        // null or 1.5 gives typeMismatch. The first failure in table order ends the loop, and keys
        // outside the table are ignored.
        auto value = JsonFields::requiredInt64(json, named.name);
        if (!value) {
            return std::unexpected(value.error());
        }
        limits.*named.field = *value;
    }
    // Reached only after the loop has overwritten each field, so no initial value of limits
    // survives into the result.
    return limits;
}

std::size_t MarkdownLimits::hashValue() const {
    std::size_t seed = 0;
    for (const NamedField& named : namedFields) {
        // The seed is carried from field to field in table order, so equal limits feed hashCombine
        // the same sequence of values.
        hashCombine(seed, this->*named.field);
    }
    return seed;
}

} // namespace velto
