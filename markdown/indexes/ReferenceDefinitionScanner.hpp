#pragma once

#include <functional>
#include <string>
#include <span>
#include <unordered_set>
#include <vector>

#include "markdown/incremental/CheckpointStore.hpp"
#include "markdown/indexes/ReferenceDefinitionIndex.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"

namespace velto {

// Advances a ReferenceDefinitionIndex's frontier window by window of
// `ContainerEngine::windowChunkBytes`, collecting the link reference
// definitions of each window. Holds no state.
class ReferenceDefinitionScanner final {
public:
    ReferenceDefinitionScanner() = default;

    // Discovers until every label of `labels` (normalized) is defined, or to
    // the end of the document when `labels` is empty. Asks `shouldContinue`
    // before every window and answers false when it stopped discovery; the
    // index then keeps what was gathered and a later call resumes. Records
    // checkpoints into `checkpoints` when given, and restarts from them after
    // an edit pulled the frontier back.
    bool discover(const std::unordered_set<std::string>& labels, const MarkdownSource& source,
                  const ContainerEngine& engine, ReferenceDefinitionIndex& index, CheckpointStore* checkpoints,
                  const std::function<bool()>& shouldContinue) const;

    // One discovery window that the caller parsed from the index's frontier
    // in its state, with a bound: the definitions whose blocks start before
    // `upperBound` are recorded and the frontier moves to the window's end.
    // False, changing nothing, when the window does not start at the
    // frontier, made no progress or ends inside a definition.
    bool discover(const MarkdownSource& source, const ParsedWindow& window, uint64_t upperBound,
                  ReferenceDefinitionIndex& index) const;

    // The link reference definitions among one parsed window's `spans`
    // (span order), in source order, their labels normalized.
    static std::vector<ReferenceDefinitionIndex::Definition> definitions(const MarkdownSource& source,
                                                                         std::span<const SyntaxSpan> spans);
};

} // namespace velto
