#pragma once

#include <functional>
#include <optional>

#include "markdown/indexes/FootnoteCatalog.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Runs a fresh FootnoteIndex to its end in one call, window by window of
// `ContainerEngine::windowChunkBytes` (for export and similar callers).
class FootnoteScanner final {
public:
    FootnoteScanner() = default;

    // The catalog of the whole document.
    FootnoteCatalog catalog(const MarkdownSource& source, const ContainerEngine& engine) const;

    // The catalog up to `upperBound` (none: the document's end), asking
    // `shouldContinue` before every window; nothing when it answers false.
    std::optional<FootnoteCatalog> catalog(const MarkdownSource& source, const ContainerEngine& engine,
                                           std::optional<uint64_t> upperBound,
                                           const std::function<bool()>& shouldContinue) const;
};

} // namespace velto
