/*
 * Fills the footnote index slice by slice and answers clicks from the resulting catalog. The first
 * slice is read at once; while more remains, a timer reads one slice per firing and rearms itself,
 * and the last firing lays the document out again. A click on a reference leaves a return anchor,
 * which a later click on the definition's label uses to go back.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <algorithm>

#include "markdown/features/FootnoteSyntax.hpp"

namespace velto {

// Footnote jumps and discovery: the document's footnote index is filled one
// budgeted window per main-queue turn; a click on a reference jumps to its
// definition and a click on a definition's label jumps back.

namespace {

constexpr double typingBackoffSeconds = 0.2;

// The end counts as inside, so a click just after the last character still hits.
bool containsInclusive(ByteRange range, uint64_t offset) {
    return range.lowerBound <= offset && offset <= range.upperBound;
}

bool isFootnoteNode(const SyntaxSpan& span) {
    if (span.role) return false;
    const MarkdownKindCategory category = span.kind.category();
    return category == MarkdownKindCategory::footnoteReference || category == MarkdownKindCategory::footnoteDefinition;
}

} // namespace

uint64_t VeltoMacCanvasView::footnoteDiscoveryUpperBound() const {
    const uint64_t count = editPath_ ? editPath_->source()->byteCount() : 0;
    // A preview is searched only as far as its prefix, or to the end of a shorter document.
    return isPreview() ? std::min(previewPrefixBytes(), count) : count;
}

bool VeltoMacCanvasView::advanceFootnoteDiscovery() {
    // Reads one slice and returns true when discovery is complete. Callers must have checked that
    // a document is present.
    return footnoteIndex_->advance(*editPath_->source(), *engine_, footnoteDiscoveryUpperBound(), seekSliceBytes);
}

void VeltoMacCanvasView::startFootnoteDiscovery() {
    if (!editPath_) return;
    if (!advanceFootnoteDiscovery()) scheduleFootnoteDiscovery(0);
}

void VeltoMacCanvasView::scheduleFootnoteDiscovery(double seconds) {
    // Cancelling first leaves at most one firing pending.
    footnoteDiscoveryTimer_->cancel();
    if (editPath_ && !footnoteIndex_->reachedEnd()) footnoteDiscoveryTimer_->arm(seconds);
}

void VeltoMacCanvasView::footnoteDiscoveryDidFire() {
    footnoteDiscoveryTimer_->cancel();
    if (!editPath_) return;
    // While markup is being typed, no slice is read and the next try comes 0.2 seconds later.
    if (editPath_->inputting()) {
        scheduleFootnoteDiscovery(typingBackoffSeconds);
        return;
    }
    if (advanceFootnoteDiscovery()) {
        relayoutAfterDiscovery(); // numbers and chips with the complete catalog
        return;
    }
    scheduleFootnoteDiscovery(0);
}

bool VeltoMacCanvasView::footnoteDiscoveryPendingForTesting() const { return footnoteDiscoveryTimer_->isArmed(); }

void VeltoMacCanvasView::finishFootnoteDiscoveryForTesting() {
    if (!editPath_) return;
    footnoteDiscoveryTimer_->cancel();
    while (!advanceFootnoteDiscovery()) {}
    reparseAndLayout();
}

bool VeltoMacCanvasView::activateFootnote(uint64_t offset) {
    if (mode_ == Mode::sourceCode || !editPath_ || !footnoteIndex_->catalog() || spans_.empty()) return false;
    const FootnoteCatalog& catalog = *footnoteIndex_->catalog();
    const MarkdownSource& source = *editPath_->source();
    // Walked backwards, so a reference listed after the definition around it is tried first.
    for (auto node = spans_.rbegin(); node != spans_.rend(); ++node) {
        if (!isFootnoteNode(*node) || !containsInclusive(node->range, offset)) continue;
        const auto label = std::ranges::find_if(spans_, [&](const SyntaxSpan& span) {
            return span.role == MarkdownTokenRole::footnoteLabel && span.range.lowerBound >= node->range.lowerBound &&
                   span.range.upperBound <= node->range.upperBound;
        });
        if (label == spans_.end()) continue;
        const std::string normalized = FootnoteSyntax::normalized(source.readBytes(label->range));
        const std::optional<FootnoteEntry> entry = catalog.entry(normalized);
        if (!entry) continue;

        if (node->kind.category() == MarkdownKindCategory::footnoteReference) {
            // Remembers which reference was clicked, so that the way back leads there.
            footnoteReturnAnchor_->label = normalized;
            footnoteReturnAnchor_->range = node->range;
            navigate(entry->definitionContentStart);
            return true;
        }
        // Only the definition itself, and only on the label and colon that open it.
        const bool isEntryDefinition = node->range.lowerBound == entry->definitionRange.lowerBound &&
                                       entry->definitionRange.upperBound >= node->range.upperBound;
        if (!isEntryDefinition || offset > entry->definitionContentStart) continue;
        uint64_t target = entry->firstReferenceRange.lowerBound;
        // With references at 10 and 50, a jump made from 50 returns to 50; without an anchor for
        // this label the target is the first one, at 10.
        if (footnoteReturnAnchor_->label == normalized && footnoteReturnAnchor_->range)
            target = footnoteReturnAnchor_->range->lowerBound;
        navigate(target);
        return true;
    }
    return false;
}

} // namespace velto
