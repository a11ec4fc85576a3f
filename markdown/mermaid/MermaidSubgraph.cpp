/*
 * Converts a subgraph to and from a JSON object. Encoding leaves the nested range to that type's
 * own codec. Decoding checks the object and then its fields in a fixed order and returns the first
 * failure as the error, so a caller gets either a value with all four fields read or one error.
 */
#include "markdown/mermaid/MermaidSubgraph.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "markdown/syntax/JsonFields.hpp"

namespace velto {

MermaidSubgraph::MermaidSubgraph(std::string id, std::string title, int64_t depth, MarkdownSourceRange sourceRange)
    : id(std::move(id)), title(std::move(title)), depth(depth < 0 ? 0 : depth), sourceRange(sourceRange) {}

nlohmann::json MermaidSubgraph::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id;
    json["title"] = title;
    json["depth"] = depth;
    json["sourceRange"] = sourceRange.toJson();
    return json;
}

std::expected<MermaidSubgraph, DecodingError> MermaidSubgraph::fromJson(const nlohmann::json& json) {
    if (auto object = JsonFields::requireObject(json); !object) {
        return std::unexpected(object.error());
    }
    auto id = JsonFields::requiredString(json, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto title = JsonFields::requiredString(json, "title");
    if (!title) {
        return std::unexpected(title.error());
    }
    auto depth = JsonFields::requiredInt64(json, "depth");
    if (!depth) {
        return std::unexpected(depth.error());
    }
    // `find` reports an absent key as `end()`, whereas `operator[]` on a const object requires the
    // key to exist.
    auto rangeValue = json.find("sourceRange");
    if (rangeValue == json.end()) {
        return std::unexpected(DecodingError::missingKey);
    }
    auto range = MarkdownSourceRange::fromJson(*rangeValue);
    if (!range) {
        return std::unexpected(range.error());
    }
    // Fields are assigned one by one because the four-argument constructor would turn a stored
    // depth of -2 into 0.
    MermaidSubgraph subgraph;
    subgraph.id = std::move(*id);
    subgraph.title = std::move(*title);
    subgraph.depth = *depth;
    subgraph.sourceRange = *range;
    return subgraph;
}

} // namespace velto
