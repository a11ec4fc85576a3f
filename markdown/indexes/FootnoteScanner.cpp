/*
 * Runs a fresh footnote index over a document in one call, window by window, until its catalog is
 * built.
 */
#include "markdown/indexes/FootnoteScanner.hpp"

#include "markdown/indexes/FootnoteIndex.hpp"

namespace velto {

FootnoteCatalog FootnoteScanner::catalog(const MarkdownSource& source, const ContainerEngine& engine) const {
    // The dereference holds because a callback that never declines leaves no path to an empty
    // result.
    return *catalog(source, engine, std::nullopt, [] { return true; });
}

std::optional<FootnoteCatalog> FootnoteScanner::catalog(const MarkdownSource& source, const ContainerEngine& engine,
                                                        std::optional<uint64_t> upperBound,
                                                        const std::function<bool()>& shouldContinue) const {
    FootnoteIndex index;
    while (!index.reachedEnd()) {
        // Asked before each window; stopping discards the partial findings.
        if (!shouldContinue()) {
            return std::nullopt;
        }
        index.advance(source, engine, upperBound, ContainerEngine::windowChunkBytes);
    }
    return index.catalog();
}

} // namespace velto
