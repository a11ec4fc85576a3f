#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "markdown/base/Hash.hpp"
#include "markdown/rich/MarkdownSourceRange.hpp"
#include "markdown/syntax/DecodingError.hpp"

namespace velto {

// A flowchart subgraph as opened by "subgraph id [title]". Two subgraphs are
// the same value only when all four fields agree, so the renderer's maps keyed
// by subgraph tell apart reopenings of the same id.
struct MermaidSubgraph {
    std::string id;
    std::string title;
    int64_t depth = 0; // subgraphs open around this one when it began
    MarkdownSourceRange sourceRange;

    MermaidSubgraph() = default;
    // A negative depth is stored as 0.
    MermaidSubgraph(std::string id, std::string title, int64_t depth, MarkdownSourceRange sourceRange);

    // Keyed form with "id", "title", "depth" and "sourceRange" (an object with
    // "location" and "length"); decoding stores the values as read, so a
    // negative depth stays negative.
    nlohmann::json toJson() const;
    static std::expected<MermaidSubgraph, DecodingError> fromJson(const nlohmann::json& json);

    friend bool operator==(const MermaidSubgraph&, const MermaidSubgraph&) = default;
};

} // namespace velto

template <>
struct std::hash<velto::MermaidSubgraph> {
    std::size_t operator()(const velto::MermaidSubgraph& subgraph) const noexcept {
        return velto::hashValues(subgraph.id, subgraph.title, subgraph.depth, subgraph.sourceRange);
    }
};
