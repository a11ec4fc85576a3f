/*
 * Answers the canvas's text questions in source bytes and tells assistive clients when layout or
 * selection changes. Requests arrive as a signed location and length, are clamped to the source's
 * byte count, and are read through visibleText, which outside source mode drops concealed markup
 * and applies substitutions. Line numbers and frames are looked up in layoutResult_, so a line
 * number counts the lines of the current layout. Without an edit path the text queries give an
 * empty, zero or absent result. Events leave through one sender, which a hook can replace.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QAccessible>

#include <algorithm>
#include <limits>

#include "desktop/canvas/accessibility/VeltoMacAccessibilityCache.hpp"
#include "desktop/canvas/accessibility/VeltoMacAccessibilityRuns.hpp"
#include "editor/layout/EditorAccessibility.hpp"

namespace velto {

// Accessibility elements and the text interface.

namespace {

constexpr uint64_t maxSigned = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// Saturates instead of wrapping, so a value above the signed maximum cannot turn into a negative
// offset.
int64_t signedOffset(uint64_t value) { return static_cast<int64_t>(std::min(value, maxSigned)); }

// lower = min(location, count), upper = min(count, lower + max(length, 0)),
// without overflowing for a huge length.
ByteRange clampedRequest(int64_t location, int64_t length, uint64_t count) {
    // A negative location counts as 0 here; callers that want to refuse one test for it first.
    const uint64_t lower = std::min(static_cast<uint64_t>(std::max<int64_t>(location, 0)), count);
    const uint64_t extent = static_cast<uint64_t>(std::max<int64_t>(length, 0));
    // Comparing with the room left avoids adding a huge length to lower. With count 10, location 4
    // and the largest length, the room is 6, so upper becomes 10; with length 3 it becomes 7.
    const uint64_t upper = extent > count - lower ? count : lower + extent;
    return {lower, upper};
}

// The upper bound counts as inside so that a caret at the very end of a line, or on an empty line,
// still finds it. Adjacent lines can therefore both hold one index, and searches take the first.
bool holdsInclusive(ByteRange range, uint64_t index) {
    return range.lowerBound <= index && index <= range.upperBound;
}

} // namespace

std::string VeltoMacCanvasView::sourceText(ByteRange range) const {
    if (!editPath_) return {};
    return editPath_->source()->readText(range);
}

std::string VeltoMacCanvasView::visibleText(ByteRange range) const {
    // Empty ranges leave before the concealed ranges are collected and sorted. Callers with many
    // ranges should sort once and use the overload that takes the sorted list.
    if (!editPath_ || range.lowerBound >= range.upperBound) return {};
    return visibleText(range, VeltoMacAccessibilityRuns::sortedConcealed(concealedRanges()));
}

std::string VeltoMacCanvasView::accessibilityLabel() const {
    const QWidget* top = window();
    // A canvas that is its own window, or one in a window without a title, falls back to a fixed
    // name.
    if (top == this || top->windowTitle().isEmpty()) return "Markdown";
    return top->windowTitle().toStdString();
}

int64_t VeltoMacCanvasView::accessibilityNumberOfCharacters() const {
    return editPath_ ? signedOffset(editPath_->source()->byteCount()) : 0;
}

VeltoMacCanvasView::AccessibilityRange VeltoMacCanvasView::accessibilityVisibleCharacterRange() const {
    if (!editPath_) return {};
    const uint64_t count = editPath_->source()->byteCount();
    // Without a layout the whole source counts as visible.
    ByteRange band = layoutResult_ ? layoutResult_->coveredRange : ByteRange{0, count};
    band.lowerBound = std::min(band.lowerBound, count);
    // Lower is clamped first and upper is then kept at or above it, so the length below cannot
    // wrap. With 80 bytes, a band of 90 to 120 becomes the empty range 80 to 80.
    band.upperBound = std::max(band.lowerBound, std::min(band.upperBound, count));
    band = EditorAccessibility::boundedTextRange(band);
    return {signedOffset(band.lowerBound), signedOffset(band.upperBound - band.lowerBound)};
}

std::string VeltoMacCanvasView::accessibilityValue() const {
    if (!editPath_) return {};
    const auto band = accessibilityVisibleCharacterRange();
    // The cast back to unsigned is sound because the range was built from saturated, non-negative
    // offsets.
    const auto lower = static_cast<uint64_t>(band.location);
    return visibleText({lower, lower + static_cast<uint64_t>(band.length)});
}

std::string VeltoMacCanvasView::accessibilitySelectedText() const {
    if (!editPath_) return {};
    const auto selection = editPath_->selection();
    if (selection.isCaret()) return {};
    const uint64_t count = editPath_->source()->byteCount();
    ByteRange range = selection.range();
    // Both ends are cut to the source before the text is read. accessibilitySelectedTextRange()
    // reports the selection's range without this cut.
    range = {std::min(range.lowerBound, count), std::min(range.upperBound, count)};
    return visibleText(EditorAccessibility::boundedTextRange(range));
}

VeltoMacCanvasView::AccessibilityRange VeltoMacCanvasView::accessibilitySelectedTextRange() const {
    if (!editPath_) return {};
    const auto range = editPath_->selection().range();
    return {signedOffset(range.lowerBound), signedOffset(range.upperBound - range.lowerBound)};
}

std::optional<ByteRange> VeltoMacCanvasView::accessibilitySelectionTarget(AccessibilityRange range) const {
    // A negative location is refused here, because clampedRequest would quietly move it to the
    // start. A negative length passes and becomes a caret at the location.
    if (!editPath_ || range.location < 0) return std::nullopt;
    return clampedRequest(range.location, range.length, editPath_->source()->byteCount());
}

void VeltoMacCanvasView::setAccessibilitySelectedTextRange(AccessibilityRange range) {
    const auto target = accessibilitySelectionTarget(range);
    if (!target) return;
    // The ends used are the clamped ones, so a request past the end of the source becomes a caret
    // at its last position. The caret is refreshed after the move: an empty target restarts the
    // blink, a real range updates the overlay instead.
    moveSelection(EditorSelection(target->lowerBound, target->upperBound));
    if (target->lowerBound == target->upperBound)
        restartCaretBlink();
    else
        updateCaretOverlay(false);
    update();
}

std::optional<std::string> VeltoMacCanvasView::accessibilityString(AccessibilityRange range) const {
    // No value means the request could not be answered; an empty string means the range holds no
    // visible text.
    if (!editPath_ || range.location < 0) return std::nullopt;
    const auto request = clampedRequest(range.location, range.length, editPath_->source()->byteCount());
    return visibleText(EditorAccessibility::boundedTextRange(request));
}

int64_t VeltoMacCanvasView::accessibilityInsertionPointLineNumber() const {
    if (!editPath_) return 0;
    return accessibilityLine(signedOffset(editPath_->selection().focus));
}

// Returns a position in layoutResult_->lines, which accessibilityRange(line) accepts in turn. An
// index that no line holds gives 0, the same as the first line.
int64_t VeltoMacCanvasView::accessibilityLine(int64_t index) const {
    if (index < 0 || !layoutResult_) return 0;
    const auto& lines = layoutResult_->lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (holdsInclusive(lines[i].sourceRange, static_cast<uint64_t>(index))) return static_cast<int64_t>(i);
    return 0;
}

VeltoMacCanvasView::AccessibilityRange VeltoMacCanvasView::accessibilityRange(int64_t line) const {
    // The negative test comes before the cast, which would otherwise turn -1 into a huge line
    // number. A line past the end gives an empty range.
    if (!layoutResult_ || line < 0 || static_cast<uint64_t>(line) >= layoutResult_->lines.size()) return {};
    const auto& range = layoutResult_->lines[static_cast<std::size_t>(line)].sourceRange;
    return {signedOffset(range.lowerBound), signedOffset(range.upperBound - range.lowerBound)};
}

VeltoMacCanvasView::AccessibilityRange VeltoMacCanvasView::accessibilityRange(QPointF screenPoint) const {
    // Maps from screen to view and then adds the clip origin to reach content coordinates, the
    // reverse of accessibilityScreenRect. With a clip origin of 200, a point 30 below the view's
    // top is looked up at 230.
    const auto found = offset(mapFromGlobal(screenPoint) + QPointF(0, clipOriginY()));
    if (!found) return {};
    return {signedOffset(*found), 0};
}

QRectF VeltoMacCanvasView::accessibilityFrame(AccessibilityRange range) const {
    // With at least one line present, the fallbacks below end on a real line.
    if (!layoutResult_ || range.location < 0 || layoutResult_->lines.empty()) return {};
    const auto& lines = layoutResult_->lines;
    const auto location = static_cast<uint64_t>(range.location);
    // Three searches run from exact to rough: a line whose own range holds the location, then one
    // whose block does, then the nearest line that ends before it. The second covers bytes that
    // belong to a block but to no display line.
    auto chosen = std::find_if(lines.begin(), lines.end(),
                               [&](const EditorDisplayLine& line) { return holdsInclusive(line.sourceRange, location); });
    if (chosen == lines.end())
        chosen = std::find_if(lines.begin(), lines.end(),
                              [&](const EditorDisplayLine& line) { return holdsInclusive(line.blockRange, location); });
    if (chosen == lines.end()) {
        const auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const EditorDisplayLine& line) {
            return line.sourceRange.upperBound <= location;
        });
        chosen = last == lines.rend() ? lines.begin() : std::prev(last.base());
    }
    // Layout lengths are integers in units of 1/65536, so 98304 becomes 1.5. The width is at least
    // 1, which gives an empty line a frame that can still be shown.
    const QRectF frame(originX(*chosen), topMargin() + chosen->y / 65536.0, std::max(chosen->width / 65536.0, 1.0),
                       chosen->height / 65536.0);
    return accessibilityScreenRect(frame);
}

QRectF VeltoMacCanvasView::accessibilityScreenRect(const QRectF& viewRect) const {
    // A canvas that is itself the window gets its rectangle back unmapped.
    if (window() == this) return viewRect;
    return QRectF(mapToGlobal(viewRect.topLeft() - QPointF(0, clipOriginY())), viewRect.size());
}

std::string VeltoMacCanvasView::visibleText(ByteRange range, std::span<const ByteRange> sortedConcealed) const {
    if (!editPath_ || range.lowerBound >= range.upperBound) return {};
    // The walk takes the table by reference, so source mode needs a real empty one; being static,
    // it is built once.
    static const EditorInlineRunTable emptyTable;
    const bool sourceMode = mode_ == Mode::sourceCode;
    const MarkdownSource& source = *editPath_->source();
    std::string text;
    // In source mode nothing is concealed and no run carries styling or a substitution, so the
    // text comes out as written.
    VeltoMacAccessibilityRuns::forEach(range, sourceMode ? std::span<const ByteRange>{} : sortedConcealed,
                                       sourceMode ? emptyTable : runTable_, source, [&](const EditorInlineRun& run) {
                                           // A substitution stands in for the source bytes of its
                                           // run, so the result can differ in length from the
                                           // range. Byte offsets must not be used as positions in
                                           // this string.
                                           if (run.substitution)
                                               text += *run.substitution;
                                           else
                                               text += source.readText(run.range);
                                       });
    return text;
}

std::optional<std::vector<VeltoMacCanvasView::AccessibilityTextRun>>
VeltoMacCanvasView::accessibilityAttributedString(AccessibilityRange range) {
    if (!editPath_ || range.location < 0) return std::nullopt;
    const MarkdownSource& source = *editPath_->source();
    const ByteRange request =
        EditorAccessibility::boundedTextRange(clampedRequest(range.location, range.length, source.byteCount()));
    std::vector<AccessibilityTextRun> runs;
    // An empty request is a valid one and yields an empty list, unlike the missing value above.
    if (request.isEmpty()) return runs;
    static const EditorInlineRunTable emptyTable;
    const bool sourceMode = mode_ == Mode::sourceCode;
    // Kept in a local because the walk only borrows it through a span.
    const std::vector<ByteRange> concealed = VeltoMacAccessibilityRuns::sortedConcealed(concealedRanges());
    // Fetched once before the walk, so a needed rebuild happens here and each run is matched
    // against the same tree.
    const VeltoMacAccessibilityCache* cache = &accessibilityCache();
    VeltoMacAccessibilityRuns::forEach(request, sourceMode ? std::span<const ByteRange>{} : concealed,
                                       sourceMode ? emptyTable : runTable_, source, [&](const EditorInlineRun& run) {
                                           std::string text =
                                               run.substitution ? *run.substitution : source.readText(run.range);
                                           // A run replaced by an empty string shows nothing and
                                           // gets no entry.
                                           if (text.empty()) return;
                                           runs.push_back({std::move(text), accessibilityTextAttributes(run, cache)});
                                       });
    return runs;
}

VeltoMacCanvasView::AccessibilityTextAttributes
VeltoMacCanvasView::accessibilityTextAttributes(const EditorInlineRun& run, const VeltoMacAccessibilityCache* cache) {
    // The style comes from the first display line holding the run's start. Body is used when there
    // is no layout or no such line.
    EditorTextStyle lineStyle = EditorTextStyle::body;
    if (layoutResult_) {
        const auto& lines = layoutResult_->lines;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const EditorDisplayLine& candidate) {
            return holdsInclusive(candidate.sourceRange, run.range.lowerBound);
        });
        if (line != lines.end()) lineStyle = line->style;
    }
    const VeltoFont& font = measurer().face(lineStyle, run.style);
    const std::string& name = font.face.postScriptName;
    AccessibilityTextAttributes attributes;
    attributes.fontName = name;
    // Family and full name fall back to the PostScript name when the font does not give them.
    attributes.fontFamily = font.face.familyName.empty() ? name : font.face.familyName;
    attributes.visibleName = font.face.fullName.empty() ? name : font.face.fullName;
    attributes.fontSize = font.size;
    const auto has = [&](EditorInlineRunStyle flag) { return run.style.contains(flag); };
    // Links are reported as underlined even without an underline style of their own.
    attributes.underline = has(EditorInlineRunStyle::underline) || has(EditorInlineRunStyle::link);
    attributes.strikethrough = has(EditorInlineRunStyle::strikethrough);
    // Raised text is tested first, so a run with both flags is reported as superscript; footnote
    // chips count as raised.
    if (has(EditorInlineRunStyle::superscript) || has(EditorInlineRunStyle::footnoteChip))
        attributes.superscript = 1;
    else if (has(EditorInlineRunStyle::subscripted))
        attributes.superscript = -1;
    attributes.bold = has(EditorInlineRunStyle::bold);
    attributes.italic = has(EditorInlineRunStyle::italic);
    if (cache) {
        // Finds the first record of the kind that contains the whole run and returns the element
        // at the same index. This relies on records and elements being in the same order. A run
        // reaching past a record's end does not match.
        const auto holding = [&](EditorAccessibilityElement::Role::Case kind) -> VeltoMacAccessibilityElement* {
            const auto& records = cache->result().elements;
            for (std::size_t index = 0; index < records.size(); ++index) {
                const ByteRange held = records[index].sourceRange;
                if (records[index].role.kind() == kind && held.lowerBound <= run.range.lowerBound &&
                    run.range.upperBound <= held.upperBound)
                    return cache->elements()[index];
            }
            return nullptr;
        };
        if (has(EditorInlineRunStyle::link)) attributes.link = holding(EditorAccessibilityElement::Role::Case::link);
        if (has(EditorInlineRunStyle::image))
            attributes.attachment = holding(EditorAccessibilityElement::Role::Case::image);
    }
    return attributes;
}

bool VeltoMacCanvasView::accessibilityClientIsActive() const {
    // An installed hook replaces Qt's answer entirely.
    const auto& active = hooks().accessibilityClientActive;
    return active ? active() : QAccessible::isActive();
}

void VeltoMacCanvasView::sendAccessibilityEvent(QAccessibleEvent& event) {
    // The callers' events live on the stack, so a hook must not keep the pointer after it returns.
    if (hooks().sendAccessibilityEvent)
        hooks().sendAccessibilityEvent(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void VeltoMacCanvasView::accessibilityLayoutDidChange() {
    // Checked first so that no event is built while nobody is listening.
    if (!accessibilityClientIsActive()) return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    sendAccessibilityEvent(event);
}

void VeltoMacCanvasView::accessibilitySelectionDidChange() {
    if (!accessibilityClientIsActive() || !editPath_) return;
    // Asks through Qt's interface so that the events carry character offsets, not source bytes. If
    // the interface found has no text part, nothing is sent.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    if (!text) return;
    const int caret = text->cursorPosition();
    QAccessibleTextCursorEvent moved(this, caret);
    sendAccessibilityEvent(moved);
    // A bare caret is sent as an empty selection at its own position, which tells clients that an
    // earlier selection is gone. The cursor event goes out before this one.
    int start = caret;
    int end = caret;
    if (text->selectionCount() > 0) text->selection(0, &start, &end);
    QAccessibleTextSelectionEvent selected(this, start, end);
    selected.setCursorPosition(caret);
    sendAccessibilityEvent(selected);
}

} // namespace velto
