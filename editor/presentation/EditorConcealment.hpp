#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/presentation/EditorFeatureBindings.hpp"
#include "markdown/base/ByteRange.hpp"
#include "markdown/syntax/SyntaxSpan.hpp"

namespace velto {

// Which markup of a parsed band the rendered canvas hides: the tokens whose
// roles the role table names for their category, except those overlapping
// the range being typed.
namespace EditorConcealment {

// The most ranges one result holds; markup past it stays visible.
inline constexpr std::size_t maximumConcealedRanges = 16384;

struct Result {
    std::vector<ByteRange> concealed; // in span order
    bool truncated = false;

    friend bool operator==(const Result&, const Result&) = default;
};

// The role table flattened to one bit per role for each category, so a pass
// over spans tests a bit instead of probing two hash tables per span.
using RoleMasks = std::array<uint64_t, markdownKindCategoryCount>;

RoleMasks roleMasks(const EditorConcealmentRoleTable& roleTable);

// Whether the table the masks were made from hides tokens of the role in
// spans of the category.
bool hides(const RoleMasks& masks, MarkdownKindCategory category, MarkdownTokenRole role);

Result concealedRanges(std::span<const SyntaxSpan> spans, std::optional<ByteRange> inputting,
                       const EditorConcealmentRoleTable& roleTable);

// Sorted by lower bound with overlapping and touching ranges joined.
std::vector<ByteRange> merged(std::vector<ByteRange> ranges);

} // namespace EditorConcealment

} // namespace velto
