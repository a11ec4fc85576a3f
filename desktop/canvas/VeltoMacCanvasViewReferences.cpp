/*
 * Looks for the definitions of reference labels that links and images use but the index cannot yet
 * answer. collectReferenceDemand rebuilds the set of wanted labels from the spans and arms a
 * timer. Each firing scans one window, then arms the timer again, stops, or lays out anew. The
 * index's frontier records how far the source has been searched, and no scan is scheduled once it
 * reaches the upper bound or no label is wanted.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QPointer>

#include <algorithm>
#include <unordered_set>

#include "markdown/features/LinkSyntax.hpp"
#include "markdown/indexes/ReferenceDefinitionScanner.hpp"

namespace velto {

// Reference-definition discovery: the labels the band uses but the index
// cannot answer are searched for one window per main-queue turn.

namespace {

constexpr double typingBackoffSeconds = 0.2;

// True when further scanning is not needed for the label: the answer is something other than
// unknown, or it is unknown for good.
bool isSettledOrResolved(const ReferenceDefinitionIndex::Answer& answer) {
    const auto* unknown = std::get_if<ReferenceDefinitionIndex::Unknown>(&answer);
    return unknown == nullptr || unknown->settled;
}

} // namespace

// Is 0 without a document, which makes every test of the frontier against it end the search.
uint64_t VeltoMacCanvasView::referenceDiscoveryUpperBound() const {
    const uint64_t count = editPath_ ? editPath_->source()->byteCount() : 0;
    return isPreview() ? std::min(previewPrefixBytes(), count) : count;
}

void VeltoMacCanvasView::scanReferenceWindow(const std::set<std::string>& labels) {
    const std::unordered_set<std::string> wanted(labels.begin(), labels.end());
    bool first = true;
    // The callback answers true once and false from then on, which holds the scan to a single
    // window. Callers make sure that a document is present.
    ReferenceDefinitionScanner().discover(wanted, *editPath_->source(), *engine_, *referenceIndex_,
                                          checkpoints_.get(), [&first] { return std::exchange(first, false); });
}

// Taken before and after a scan, the two sets show whether the window defined a wanted label.
std::set<std::string> VeltoMacCanvasView::resolvedReferenceDemand() const {
    std::set<std::string> resolved;
    for (const std::string& label : referenceDiscoveryDemand_)
        if (std::holds_alternative<ReferenceDefinitionIndex::Definition>(referenceIndex_->lookup(label)))
            resolved.insert(label);
    return resolved;
}

void VeltoMacCanvasView::startReferenceDiscovery() {
    if (!editPath_ || referenceIndex_->frontier() >= referenceDiscoveryUpperBound()) return;
    // Scans at once, without the timer and with no labels wanted, so the index has a first window
    // before anything is asked of it.
    scanReferenceWindow({});
}

void VeltoMacCanvasView::collectReferenceDemand(std::span<const SyntaxSpan> spans) {
    if (!editPath_) return;
    // Relies on the spans being ordered by start, since the binary search below needs sorted
    // labels.
    std::vector<const SyntaxSpan*> labels;
    for (const SyntaxSpan& span : spans)
        if (span.role == MarkdownTokenRole::referenceLabel) labels.push_back(&span);
    std::set<std::string> demand;
    for (const SyntaxSpan& node : spans) {
        if (node.role) continue;
        const MarkdownKindCategory category = node.kind.category();
        if (category != MarkdownKindCategory::link && category != MarkdownKindCategory::image) continue;
        const auto label = std::ranges::lower_bound(labels, node.range.lowerBound, {},
                                                    [](const SyntaxSpan* span) { return span->range.lowerBound; });
        // The first label at or after the node's start may belong to a later link. For a node at
        // 10 to 30 and the next label at 45 to 50, the label ends beyond 30, so the node has none.
        if (label == labels.end() || (*label)->range.upperBound > node.range.upperBound) continue;
        const std::optional<std::string> normalized =
            LinkSyntax::normalizedLabel(*editPath_->source(), (*label)->range, spans);
        if (normalized && !isSettledOrResolved(referenceIndex_->lookup(*normalized))) demand.insert(*normalized);
    }
    // The old demand is replaced, not added to, so labels no longer in the spans are dropped. If
    // nothing is left, the call below just cancels a pending timer.
    referenceDiscoveryDemand_ = std::move(demand);
    scheduleReferenceDiscovery(0);
}

void VeltoMacCanvasView::scheduleReferenceDiscovery(double seconds) {
    // Cancelled before the tests, so a run armed earlier cannot fire after the demand has become
    // empty.
    if (referenceDiscoveryTimer_) referenceDiscoveryTimer_->cancel();
    if (referenceDiscoveryDemand_.empty() || !editPath_ ||
        referenceIndex_->frontier() >= referenceDiscoveryUpperBound())
        return;
    if (!referenceDiscoveryTimer_)
        referenceDiscoveryTimer_ = std::make_unique<OneShotTimer>(environment_.scheduler, [canvas = QPointer(this)] {
            if (canvas) canvas->referenceDiscoveryDidFire();
        });
    referenceDiscoveryTimer_->arm(seconds);
}

void VeltoMacCanvasView::referenceDiscoveryDidFire() {
    if (referenceDiscoveryTimer_) referenceDiscoveryTimer_->cancel();
    if (!editPath_ || referenceDiscoveryDemand_.empty()) return;
    // While text is being entered the scan is put off, and the demand is kept for the next firing.
    if (editPath_->inputting()) {
        scheduleReferenceDiscovery(typingBackoffSeconds);
        return;
    }
    const std::set<std::string> before = resolvedReferenceDemand();
    const uint64_t frontier = referenceIndex_->frontier();
    scanReferenceWindow(referenceDiscoveryDemand_);
    // Layout waits until a wanted label is resolved or the index has reached its end; windows that
    // bring nothing new only lead to the next one.
    if (resolvedReferenceDemand() == before && !referenceIndex_->reachedEnd()) {
        // A window that made no progress (the source could not be read) is
        // not retried until the next band parse asks again.
        if (referenceIndex_->frontier() != frontier) scheduleReferenceDiscovery(0);
        return;
    }
    relayoutAfterDiscovery();
}

// Runs the same scans in a loop, without the timer or the wait for typing. It stops once every
// wanted label is answered or settled, or when the frontier no longer moves, which would otherwise
// loop forever. The layout is redone even if nothing was scanned.
void VeltoMacCanvasView::finishReferenceDiscoveryForTesting() {
    if (!editPath_) return;
    if (referenceDiscoveryTimer_) referenceDiscoveryTimer_->cancel();
    while (referenceIndex_->frontier() < referenceDiscoveryUpperBound() && !referenceDiscoveryDemand_.empty()) {
        const uint64_t frontier = referenceIndex_->frontier();
        scanReferenceWindow(referenceDiscoveryDemand_);
        if (std::ranges::all_of(referenceDiscoveryDemand_, [&](const std::string& label) {
                return isSettledOrResolved(referenceIndex_->lookup(label));
            }))
            break;
        if (referenceIndex_->frontier() == frontier && !referenceIndex_->reachedEnd()) break;
    }
    reparseAndLayout();
}

bool VeltoMacCanvasView::referenceDiscoveryPendingForTesting() const {
    return referenceDiscoveryTimer_ && referenceDiscoveryTimer_->isArmed();
}

} // namespace velto
