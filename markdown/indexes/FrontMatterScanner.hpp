#pragma once

#include <optional>

#include "markdown/indexes/FrontMatterMetadata.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Reads a document's front matter into fields. Holds no state; the block is
// found by parsing the first `FrontMatterSyntax::maximumInspectedBytes` bytes
// with the caller's engine, so it is recognised exactly where the parse
// recognises it.
class FrontMatterScanner final {
public:
    FrontMatterScanner() = default;

    // Nothing when the document is empty or does not open with front matter.
    std::optional<FrontMatterMetadata> metadata(const MarkdownSource& source, const ContainerEngine& engine) const;
};

} // namespace velto
