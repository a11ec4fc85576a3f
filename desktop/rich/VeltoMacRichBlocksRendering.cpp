/*
 * Turns formulas, diagrams and pictures into measured blocks, kept in one process-wide table by
 * kind, rounded width, theme, image authorization and target. Both public render calls lead to
 * renderCached, which looks in the table first. On a miss it composes a formula or diagram, at
 * once or on a worker, or asks the image cache for a picture. A source that cannot be drawn
 * becomes a text fallback with a measured height. Blocks still loading are handed out but not
 * stored, so a later request looks again.
 */
#include <algorithm>
#include <chrono>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/rich/RichBlockLaterRenders.hpp"
#include "desktop/rich/mermaid/MermaidRenderer.hpp"
#include "desktop/text/VeltoMacRichBlocks.hpp"
#include "desktop/text/VeltoTextFrame.hpp"
#include "markdown/base/Hash.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto {

namespace {

using Rendered = VeltoMacRichBlocks::Rendered;
using RenderKey = VeltoMacRichBlocks::RenderKey;

// The process's render cache. The lock guards the table only; rendering
// happens outside it.
struct RenderCache {
    // Held for one lookup or change at a time. Two threads can therefore miss on the same key and
    // both store a render; the later one replaces the earlier.
    std::mutex mutex;
    std::unordered_map<RenderKey, Rendered> table;

    // A local static is initialized once even when the first calls come from several threads. As
    // the cache is never destroyed, a worker still running during shutdown finds a valid mutex and
    // table.
    static RenderCache& shared() {
        static auto* cache = new RenderCache; // lives as long as the process
        return *cache;
    }
};

// Formulas and diagrams of longer sources render on the work queue for those
// that take them later; shorter ones take well under a millisecond
// (MathBench, MermaidBench) and render at once, so they never flash an empty
// panel when a window opens, zooms or changes theme.
constexpr std::size_t laterRenderSourceBytes = 256;

// The clock of renders whose outcome must depend on the input only.
uint64_t stillClock() { return 0; }

// The text column left inside the panel once both paddings and the accent bar are taken off. The
// floor of 1 keeps a very narrow block from asking for a zero or negative width.
double fallbackWidth(double width, const VeltoRhythm& rhythm) {
    return std::max(width - 2 * rhythm.panelPadding - rhythm.panelAccentBarWidth, 1.0);
}

// The text shown in place of a block, in the theme's monospaced face.
Rendered withFallback(Rendered rendered, std::string text, double width, const VeltoTheme& theme) {
    const VeltoTextFrame frame =
        VeltoMacRichBlocks::fallbackFrame(text, theme.monoFont(theme.typography.canvasMonoSize, VeltoFontWeight::regular),
                                          VeltoColors::qColor(theme.text), fallbackWidth(width, theme.rhythm));
    rendered.contentHeight = VeltoMacRichBlocks::contentHeight(frame.size().height());
    // The move must follow the measuring above, which still reads the text.
    rendered.fallback = std::move(text);
    return rendered;
}

// The render of a key when the cache holds it.
std::optional<Rendered> cached(const RenderKey& key) {
    RenderCache& cache = RenderCache::shared();
    const std::lock_guard lock(cache.mutex);
    if (const auto found = cache.table.find(key); found != cache.table.end()) return found->second;
    return std::nullopt;
}

// Stores a render under its key, emptying a full cache first.
Rendered kept(RenderKey key, Rendered rendered) {
    RenderCache& cache = RenderCache::shared();
    const std::lock_guard lock(cache.mutex);
    // The whole table goes, not the oldest entries, so no record of use is needed. Clearing before
    // the insert keeps the new render and holds the table at the limit or below.
    if (cache.table.size() >= VeltoMacRichBlocks::renderCacheLimit) cache.table.clear();
    cache.table.insert_or_assign(std::move(key), rendered);
    return rendered;
}

// What stands in for a formula or diagram still being rendered: its panel,
// empty, at the least content height.
Rendered standIn(const VeltoMacRichBlocks::Kind& kind, const VeltoRhythm& rhythm) {
    Rendered rendered;
    rendered.kind = kind;
    rendered.rhythm = rhythm;
    // The label adds a row to the block's height, so setting it here as composed does means only
    // the content height can change when the diagram arrives.
    if (kind.kind == VeltoMacRichBlocks::Kind::Case::mermaid) rendered.label = "mermaid";
    rendered.contentHeight = VeltoMacRichBlocks::minimumContentHeight;
    rendered.loading = true;
    return rendered;
}

// A formula or diagram rendered, on any thread: it reads nothing but its
// arguments and the renderers' own locked caches.
Rendered composed(const VeltoMacRichBlocks::Kind& kind, double width, const VeltoTheme& theme,
                  RichContentRenderMode target, const MonotonicClock& clock) {
    using Kind = VeltoMacRichBlocks::Kind;
    const bool pdf = target == RichContentRenderMode::pdf;
    // Handed to both renderers as their cancellation test: a render that has begun is not
    // abandoned on request, only ended by its own limits.
    const auto never = [] { return false; };
    const VeltoRhythm& rhythm = theme.rhythm;
    Rendered rendered;
    rendered.kind = kind;
    rendered.rhythm = rhythm;
    const std::string& source = kind.source.written();
    if (kind.kind == Kind::Case::math) {
        auto typeset = MathTypesetter::typeset(source, theme, VeltoMacRichBlocks::mathFontSize, true,
                                               MarkdownLimits::standard(),
                                               pdf ? MathRenderLimits::pdf() : MathRenderLimits::screen(), never, clock);
        if (!typeset.succeeded() || !typeset.attributedString) {
            // The failure is recorded only when there is a diagnostic to show. Without one the
            // source still appears as fallback text, but the block carries no failure, and the
            // worker's second attempt is not made for it.
            if (!typeset.diagnostics.empty())
                rendered.failure = RichBlockFailure{typeset.diagnostics.front(), std::move(typeset.accessibilityDescription)};
            return withFallback(std::move(rendered), source, width, theme);
        }
        rendered.mathFrameWidth = width - 2 * rhythm.panelPadding - rhythm.panelAccentBarWidth;
        // The frame is built and measured while the typeset text is still in place; the text is
        // moved into the result only afterwards. Sharing the frame lets copies of the render from
        // the cache use one layout.
        auto frame = std::make_shared<const VeltoTextFrame>(*typeset.attributedString, rendered.mathFrameWidth);
        rendered.contentHeight = VeltoMacRichBlocks::contentHeight(frame->size().height());
        rendered.mathText = std::move(typeset.attributedString);
        rendered.mathFrame = std::move(frame);
        return rendered;
    }
    rendered.label = "mermaid";
    // Unlike a formula, a diagram gives up no room to the accent bar, and it is never laid out
    // narrower than the minimum diagram width.
    auto result = MermaidRenderer::render(
        source, theme, std::max(width - 2 * rhythm.panelPadding, VeltoMacRichBlocks::minimumDiagramWidth),
        MarkdownLimits::standard(), pdf ? MermaidRenderLimits::pdf() : MermaidRenderLimits::screen(), never, clock);
    if (!result.image) {
        // Worded as a formula's fallback is.
        if (!result.diagnostics.empty())
            rendered.failure = RichBlockFailure{result.diagnostics.front(), "Mermaid source fallback. " +
                                                                                result.diagnostics.front() +
                                                                                ". Source: " + source};
        return withFallback(std::move(rendered), source, width, theme);
    }
    // Takes the image's height as it is, without the rounding and minimum that text content gets.
    // It must be read before the image is moved away.
    rendered.contentHeight = result.image->size().height();
    rendered.image = std::move(result.image);
    return rendered;
}

// The size a bare picture is drawn at: displayed in a block of its
// displayed width and rounded-up height, in its natural proportions.
QSizeF pictureSize(QSizeF natural, const std::optional<EditorImageSizeHint>& hint, double width) {
    const QSizeF displayed = VeltoMacRichBlocks::imageDisplaySize(natural, hint, width);
    // Written as negations so that a zero, negative or NaN side leaves here before it is used as a
    // divisor.
    if (!(natural.width() > 0) || !(natural.height() > 0)) return displayed;
    const double scale = std::min({displayed.width() / natural.width(), std::ceil(displayed.height()) / natural.height(), 1.0});
    return natural * scale;
}

// Whether a screen render that started at `start` (clock nanoseconds) has
// used up its kind's whole time budget by `now`.
bool ranOutOfTime(const VeltoMacRichBlocks::Kind& kind, uint64_t start, uint64_t now) {
    const std::chrono::duration<double> limit = kind.kind == VeltoMacRichBlocks::Kind::Case::math
                                                    ? MathRenderLimits::screen().timeLimit
                                                    : MermaidRenderLimits::screen().timeLimit;
    // The first test keeps the unsigned subtraction from wrapping if the clock reads earlier than
    // the start. The limit is in seconds: 0.5 s becomes 500,000,000 ns.
    return now >= start && static_cast<double>(now - start) >= limit.count() * 1e9;
}

} // namespace

double VeltoMacRichBlocks::Rendered::blockHeight() const {
    // A bare picture has no panel around it, so neither padding nor a label row is added.
    if (isBareImage()) return contentHeight;
    return contentHeight + 2 * rhythm.panelPadding + (label ? rhythm.panelLabelHeight : 0);
}

// Whole heights keep the content from being cut by a fraction of a point: 40.2 becomes 41, unless
// the minimum is greater.
double VeltoMacRichBlocks::contentHeight(double measured) {
    return std::max(std::ceil(measured), minimumContentHeight);
}

VeltoTextFrame VeltoMacRichBlocks::fallbackFrame(const std::string& text, const VeltoFont& font, const QColor& color,
                                                 double width) {
    VeltoAttributedLine line;
    VeltoTextAttributes attributes;
    attributes.font = font;
    attributes.foreground = color;
    line.append(text, attributes);
    // Source text may hold long runs without spaces, which wrapping by word could not fit into the
    // width.
    line.setParagraphStyle({VeltoParagraphStyle::LineBreak::byCharacter});
    return VeltoTextFrame(line, width, true);
}

VeltoMacRichBlocks::Rendered VeltoMacRichBlocks::render(const Kind& kind, double width, const VeltoTheme& theme,
                                                        VeltoRemoteImageAuthorization authorization,
                                                        RichContentRenderMode target) const {
    return renderCached(kind, width, theme, authorization, target, VeltoImageDelivery::now());
}

VeltoMacRichBlocks::Rendered VeltoMacRichBlocks::render(const Kind& kind, double width, const VeltoTheme& theme,
                                                        VeltoRemoteImageAuthorization authorization,
                                                        RichContentRenderMode target,
                                                        const VeltoImageDelivery& delivery) const {
    // A delivery that is not later is replaced by the immediate one, so nothing else it carries is
    // used.
    if (!delivery.isLater) return render(kind, width, theme, authorization, target);
    return renderCached(kind, width, theme, authorization, target, delivery);
}

VeltoMacRichBlocks::Rendered VeltoMacRichBlocks::renderCached(const Kind& kind, double width, const VeltoTheme& theme,
                                                              VeltoRemoteImageAuthorization authorization,
                                                              RichContentRenderMode target,
                                                              const VeltoImageDelivery& delivery) const {
    assert(std::isfinite(width) && std::abs(width) <= std::numeric_limits<int32_t>::max());
    // Widths that round alike share an entry: 480.2 and 480.4 both use 480, and whichever is
    // rendered first serves both. The renderers still get the unrounded width.
    RenderKey key{kind, saturating<int32_t>(std::round(width)), theme.cacheIdentity, authorization, target};
    if (auto found = cached(key)) return *std::move(found);
    if (kind.kind != Kind::Case::image) {
        // The target is part of the key, so a timed screen render is never served for a PDF.
        const MonotonicClock clock = target == RichContentRenderMode::pdf ? MonotonicClock(stillClock) : screenClock_;
        // Captures copies and not this object, because the call may run on another thread after
        // the caller's arguments are gone. It stores what it makes, so the next lookup finds it.
        auto render = [key, width, theme, clock] { return kept(key, composed(key.kind, width, theme, key.target, clock)); };
        // A source of 256 bytes still renders at once; one of 257 goes to the queue when the
        // caller can take it later.
        if (delivery.isLater && kind.source.written().size() > laterRenderSourceBytes) {
            // Qt keeps its font engines per thread, so a worker's first render
            // loads its fonts inside the render's time budget. A failure that
            // ran out of time is made once more, the fonts now loaded, rather
            // than kept as the block's render.
            auto renderOnWorker = [key, width, theme, clock] {
                const uint64_t start = clock();
                Rendered rendered = composed(key.kind, width, theme, key.target, clock);
                // Only a failure that used the whole budget is tried again, and only once; an
                // ordinary syntax failure would come out the same. The second outcome is stored
                // whatever it is.
                if (rendered.failure && ranOutOfTime(key.kind, start, clock()))
                    rendered = composed(key.kind, width, theme, key.target, clock);
                return kept(key, std::move(rendered));
            };
            laterRenders_->later(key, delivery.requester, std::move(renderOnWorker));
            // Returned without being stored. Were it in the table, lookups would keep finding the
            // empty panel until the worker replaced it.
            return standIn(kind, theme.rhythm);
        }
        // The queue is asked first, as the same key may have been requested for later. When it
        // gives nothing, the render is made on this thread.
        if (auto taken = laterRenders_->now(key, render)) return *std::move(taken);
        return render();
    }
    Rendered rendered = renderUncached(kind, width, theme, authorization, target, delivery);
    // Storing a loading picture would hide its arrival, since the table is consulted before the
    // image cache. Finished pictures and final placeholders are stored.
    if (rendered.loading) return rendered;
    return kept(std::move(key), std::move(rendered));
}

// Neither reads nor fills the render table. Called directly it composes formulas and diagrams on
// the calling thread, whatever their length; renderCached comes here for pictures only.
VeltoMacRichBlocks::Rendered VeltoMacRichBlocks::renderUncached(const Kind& kind, double width,
                                                                const VeltoTheme& theme,
                                                                VeltoRemoteImageAuthorization authorization,
                                                                RichContentRenderMode target,
                                                                const VeltoImageDelivery& delivery) const {
    if (kind.kind != Kind::Case::image)
        return composed(kind, width, theme, target,
                        target == RichContentRenderMode::pdf ? MonotonicClock(stillClock) : screenClock_);
    Rendered rendered;
    rendered.kind = kind;
    rendered.rhythm = theme.rhythm;
    VeltoImageDelivery shown = delivery;
    if (shown.isLater)
        shown.shownSize = [hint = kind.sizeHint, width](QSizeF natural) { return pictureSize(natural, hint, width); };
    auto answer = imageCache().image(kind.source.written(), kind.documentURL, width, authorization, shown);
    if (answer.ready) {
        const QSizeF displayed = imageDisplaySize(answer.ready->size(), kind.sizeHint, width);
        // Rounded up just as pictureSize assumes, so the drawn picture fits the block.
        rendered.contentHeight = std::ceil(displayed.height());
        rendered.image = std::move(answer.ready);
        return rendered;
    }
    rendered.label = "image";
    rendered.loading = answer.loading;
    const std::string& alt = kind.altText.written();
    std::string text = alt.empty() ? std::move(answer.placeholder) : alt + " \u2014 " + answer.placeholder;
    return withFallback(std::move(rendered), std::move(text), width, theme);
}

bool VeltoMacRichBlocks::retireRenders(const std::string& destination) const {
    const RichBlockString retired(destination);
    RenderCache& cache = RenderCache::shared();
    const std::lock_guard lock(cache.mutex);
    // Drops the picture at every width, theme, authorization and target, and for every document
    // that names the same destination, since only kind and source are compared. Formulas and
    // diagrams with an equal source stay.
    const auto removed = std::erase_if(cache.table, [&](const auto& entry) {
        const Kind& kind = entry.first.kind;
        return kind.kind == Kind::Case::image && kind.source == retired;
    });
    return removed > 0;
}

// Affects stored renders only: one still being made on another thread is stored when it finishes.
void VeltoMacRichBlocks::clearRenderCache() const {
    RenderCache& cache = RenderCache::shared();
    const std::lock_guard lock(cache.mutex);
    cache.table.clear();
}

std::size_t VeltoMacRichBlocks::renderCacheCount() const {
    RenderCache& cache = RenderCache::shared();
    const std::lock_guard lock(cache.mutex);
    return cache.table.size();
}

} // namespace velto

// Equal keys must hash alike, so a field may be added here only if key equality compares it too.
std::size_t std::hash<velto::VeltoMacRichBlocks::RenderKey>::operator()(
    const velto::VeltoMacRichBlocks::RenderKey& key) const noexcept {
    return velto::hashValues(key.kind, key.width, key.themeIdentity, static_cast<uint8_t>(key.remoteAuthorization),
                             static_cast<uint8_t>(key.target));
}
