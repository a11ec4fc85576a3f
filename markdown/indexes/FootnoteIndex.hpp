#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "markdown/base/ByteRange.hpp"
#include "markdown/indexes/FootnoteCatalog.hpp"
#include "markdown/indexes/FootnoteScanWindow.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/storage/RangeKeyedCache.hpp"
#include "markdown/syntax/ParsedWindow.hpp"
#include "markdown/syntax/ParserState.hpp"

namespace velto {

// A resumable scan of a document for footnote references and definitions,
// one budgeted window at a time from a frontier. When it reaches its bound it
// numbers the footnotes into a catalog and is finished until the next edit.
// Each window's findings are kept: an edit starts the scan again after the
// last window that read none of the edited bytes, and once the scan meets a
// kept window past the edit in the same parser state, that window and those
// following it are taken as they are. A scan that found no '[^' in the whole document
// remembers the bytes each later edit wrote: while none of them forms a '[^'
// either, the next scan finishes at once with the same empty catalog.
//
// Invariants: `referenceIndices` maps each kept reference label to its
// position in `references`; at most `maximumDiscoveryLabels` references and
// definitions are kept; `catalog` is set exactly when `reachedEnd` is true.
class FootnoteIndex final : public RangeKeyedCache {
public:
    struct Reference {
        std::string label;
        ByteRange firstRange;
        int64_t count = 0;

        friend bool operator==(const Reference&, const Reference&) = default;
    };
    struct Definition {
        ByteRange blockRange;
        ByteRange labelRange;
        uint64_t contentStart = 0;

        friend bool operator==(const Definition&, const Definition&) = default;
    };
    // A definition whose block had not ended at the end of a window.
    struct PendingDefinition {
        std::string label;
        uint64_t blockStart = 0;
        ByteRange labelRange;
        uint64_t contentStart = 0;
        uint64_t latestEnd = 0;

        friend bool operator==(const PendingDefinition&, const PendingDefinition&) = default;
    };

    FootnoteIndex() = default;

    uint64_t frontier() const { return frontier_; }
    const ParserState& frontierState() const { return frontierState_; }
    bool reachedEnd() const { return reachedEnd_; }
    bool atCapacity() const { return atCapacity_; }
    const std::optional<FootnoteCatalog>& catalog() const { return catalog_; }

    // Parses one window of at most `budgetBytes` (at least 1) from the
    // frontier towards min(upperBound, byte count); answers true once the
    // catalog is built. A finished index does nothing until it is reset.
    bool advance(const MarkdownSource& source, const ContainerEngine& engine, std::optional<uint64_t> upperBound,
                 uint64_t budgetBytes);
    // The window `advance` parses next with that bound and budget, from the
    // frontier in `frontierState()`; none when it would parse nothing.
    std::optional<ByteRange> nextWindow(const MarkdownSource& source, std::optional<uint64_t> upperBound,
                                        uint64_t budgetBytes) const;
    // `advance` over `parsed`, the caller's parse of `nextWindow` from the
    // frontier in its state, which it need not parse again.
    bool advance(const MarkdownSource& source, const ParsedWindow& parsed, std::optional<uint64_t> upperBound);

    // After edits to a document whose last finished scan found no '[^' in
    // it: finishes with the empty catalog at once when no edited byte forms
    // one now and the bound is the whole document, answering true; otherwise
    // false, and the scan starts over from the document's start. `advance`
    // tries this first.
    bool finishWithoutMarkers(const MarkdownSource& source, std::optional<uint64_t> upperBound);

    // Back to empty, keeping no window; the arrays keep their storage.
    void reset();

    // An edit drops the catalog and the windows that read edited bytes; the
    // scan goes on from the last window before it.
    void apply(const EditShift& shift) override;

    std::size_t windowCountForTesting() const { return windows_.size(); }
    std::size_t laterWindowCountForTesting() const { return laterWindows_.size(); }

    // Debug and test builds call this after every mutation.
    void checkInvariants() const;

private:
    using Window = FootnoteScanWindow;

    // The bound of the next window, none once the catalog is built.
    std::optional<uint64_t> openWindow(const MarkdownSource& source, std::optional<uint64_t> upperBound);
    // Plays one window parsed from the frontier towards `bound`.
    bool take(const MarkdownSource& source, const ParsedWindow& parsed, uint64_t bound);
    // What a window parsed from `base` found, relative to `base`.
    std::vector<Window::Step> gather(const MarkdownSource& source, const ParsedWindow& window, uint64_t base,
                                     uint64_t bound) const;
    void play(const Window& window);
    void play(const Window::Step& step, uint64_t base);
    void clearFindings();
    void takeLaterWindows();
    void recordDefinition(const std::string& label, Definition definition);
    void recordPending();
    void finish();
    void finishScan(bool wholeDocument);

    uint64_t frontier_ = 0;
    ParserState frontierState_ = ParserState::documentStart();
    bool reachedEnd_ = false;
    bool atCapacity_ = false;
    std::optional<FootnoteCatalog> catalog_;
    std::vector<Reference> references_; // in order of first reference
    std::unordered_map<std::string, std::size_t> referenceIndices_;
    std::unordered_map<std::string, Definition> definitions_;
    std::optional<PendingDefinition> pendingDefinition_;
    bool markerSeen_ = false; // a '[^' among the bytes scanned so far
    // Set while the last finished scan saw no '[^' in the whole document:
    // the ranges an edit since then wrote, with a byte of either side.
    std::optional<std::vector<ByteRange>> editsSinceMarkerFreeScan_;
    // The windows from the start to the frontier, and windows of an earlier
    // scan lying past the edits since, both in today's offsets and in order.
    std::vector<Window> windows_;
    std::vector<Window> laterWindows_;
    // False once a scan stopped short of the document's end (a bound or a
    // stalled parse): its windows then answer for no other scan.
    bool windowsReusable_ = true;
};

} // namespace velto
