/*
 * Turns a list of limit notices into two kinds of feedback on the canvas: a fading banner and
 * small badges beside the affected lines. presentLimitNotices reduces the list to a bounded set
 * without duplicates, keeps it in derivedLimitNotices_ and raises a banner for the first notice
 * the previous set did not hold. drawLimitNotices later reads that stored set while painting.
 * limitFeedbackGeneration_ ties each delayed clean-up to its own banner, so an old timer cannot
 * end a newer one.
 */
#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>

#include <algorithm>

#include "desktop/canvas/VeltoMacCanvasFeedback.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

// The limit-notice banner.

namespace {

constexpr std::size_t maximumDerivedLimitNotices = 8;
constexpr double bannerSeconds = 2.4;
constexpr double bannerFontSize = 11;
constexpr double badgeFontSize = 9;
constexpr double surfaceAlpha = 0.96;

// Code and range alone decide identity; two notices that differ in anything else count as one.
bool sameNotice(const VeltoLimitNotice& a, const VeltoLimitNotice& b) { return a.code == b.code && a.range == b.range; }

bool containsNotice(const std::vector<VeltoLimitNotice>& notices, const VeltoLimitNotice& notice) {
    return std::ranges::any_of(notices, [&](const VeltoLimitNotice& other) { return sameNotice(other, notice); });
}

} // namespace

void VeltoMacCanvasView::presentLimitNotices(std::vector<VeltoLimitNotice> notices) {
    std::vector<VeltoLimitNotice> distinct;
    for (VeltoLimitNotice& notice : notices) {
        // Once eight distinct notices are held the rest of the list is not looked at, so earlier
        // notices win.
        if (distinct.size() >= maximumDerivedLimitNotices) break;
        if (!containsNotice(distinct, notice)) distinct.push_back(std::move(notice));
    }
    // Compared with the previous set, so this must run before derivedLimitNotices_ is replaced.
    // With A stored and A, B, C arriving, only B raises a banner; the same three arriving again
    // raise none.
    const auto fresh = std::ranges::find_if(
        distinct, [&](const VeltoLimitNotice& notice) { return !containsNotice(derivedLimitNotices_, notice); });
    const std::optional<VeltoLimitNotice> first =
        fresh == distinct.end() ? std::nullopt : std::optional<VeltoLimitNotice>(*fresh);
    // Notices are drawn beside their lines: repainted whenever there are any.
    if (!derivedLimitNotices_.empty() || !distinct.empty()) update();
    derivedLimitNotices_ = std::move(distinct);
    if (first) showLimitNotice(*first);
}

void VeltoMacCanvasView::showLimitNotice(const VeltoLimitNotice& notice) {
    const std::string description = notice.description();
    lastLimitNoticeForTesting_ = notice;
    setToolTip(QString::fromStdString(description));
    // Timers of earlier banners hold a smaller number and return without touching the new one.
    const uint64_t generation = ++limitFeedbackGeneration_;
    if (limitFeedbackView_) delete limitFeedbackView_.data();

    const VeltoThemeDefinition theme = themeDefinition();
    QLabel* label = VeltoMacCanvasFeedback::makeNoticeLabel(
        *this, QString::fromStdString(notice.code),
        VeltoMacCanvasFeedback::systemFont(bannerFontSize, VeltoFontWeight::semibold),
        VeltoColors::qColor(theme.highContrastMutedText),
        VeltoColors::qColor(VeltoColors::color(theme.elevatedSurface, surfaceAlpha)));
    // The label shows only the short code; the full description reaches the user through the
    // tooltip, the accessible name and the announcement.
    label->setAccessibleName(QString::fromStdString(description));

    limitFeedbackView_ = label;
    placeLimitFeedbackView();
    label->show();
    label->raise();

    if (window() != nullptr && window()->isVisible() && hooks().announce)
        hooks().announce(description, AnnouncementPriority::medium);

    // The effect and the animation are children of the label, so deleting the label ends the fade
    // too.
    auto* opacity = new QGraphicsOpacityEffect(label);
    opacity->setOpacity(1);
    label->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", label);
    fade->setObjectName(QStringLiteral("VeltoLimitFade"));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(static_cast<int>(bannerSeconds * 1000));
    fade->setEasingCurve(VeltoMacCanvasFeedback::easeOut());
    fade->start();

    // Fires after the same 2.4 seconds as the 2400 ms fade. Both widgets are held weakly because
    // either may be gone by then, and the canvas is tested before its generation is read.
    environment_.scheduler->schedule(bannerSeconds, [canvas = QPointer(this), banner = QPointer(label), generation] {
        if (!canvas || canvas->limitFeedbackGeneration_ != generation) return;
        if (banner) delete banner.data();
        canvas->limitFeedbackView_ = nullptr;
    });
}

// Top right of the visible area, never closer than 8 pt to its left edge;
// placed again whenever the canvas resizes.
void VeltoMacCanvasView::placeLimitFeedbackView() {
    if (!limitFeedbackView_) return;
    const QRectF visible = visibleRect();
    const double width = limitFeedbackView_->sizeHint().width() + 18;
    // With a visible area from 0 to 400 and a width of 78, x is 310; with a right edge at 80 the
    // sum gives -10 and x stays at 8.
    const QRectF frame(std::max(visible.left() + 8, visible.right() - width - 12), visible.top() + 12, width, 24);
    limitFeedbackView_->setGeometry(frame.translated(0, -clipOriginY()).toRect());
}

void VeltoMacCanvasView::drawLimitNotices(QPainter& painter, const QRectF& dirty) {
    if (derivedLimitNotices_.empty() || !layoutResult_) return;
    const VeltoThemeDefinition theme = themeDefinition();
    const VeltoFont font = VeltoFontResolver::systemFont(badgeFontSize, VeltoFontWeight::semibold);
    const QColor text = VeltoColors::qColor(theme.highContrastMutedText);
    const QColor surface = VeltoColors::qColor(VeltoColors::color(theme.elevatedSurface, surfaceAlpha));
    const double textHeight = VeltoMacChrome::ascender(font) - VeltoMacChrome::descender(font);
    const auto overlaps = [](ByteRange a, ByteRange b) {
        return a.lowerBound < b.upperBound && b.lowerBound < a.upperBound;
    };
    for (const VeltoLimitNotice& notice : derivedLimitNotices_) {
        // A notice without a range, or with an empty one, has no line to stand beside and gets no
        // badge.
        if (!notice.range || notice.range->isEmpty()) continue;
        // The first overlapping line takes the badge, so a notice spanning several lines is marked
        // once.
        const auto line = std::ranges::find_if(layoutResult_->lines, [&](const EditorDisplayLine& candidate) {
            return overlaps(candidate.blockRange, *notice.range) || overlaps(candidate.sourceRange, *notice.range);
        });
        if (line == layoutResult_->lines.end()) continue;
        const double textWidth = VeltoMacChrome::stringWidth(notice.code, font);
        const QRectF badge(std::max(columnLeadingInset(), width() - columnLeadingInset() - textWidth - 12),
                           line->y / 65536.0 + topMargin() + 1, textWidth + 10, textHeight + 4);
        if (!badge.intersects(dirty)) continue;
        VeltoMacChrome::fillRect(painter, badge, surface, 5);
        VeltoMacChrome::drawString(painter, notice.code, font, text, badge.topLeft() + QPointF(5, 2), true);
    }
}

std::vector<VeltoLimitNotice> VeltoMacCanvasView::limitNoticesForTesting() const { return derivedLimitNotices_; }
// True until the label is deleted, even while it is nearly faded out.
bool VeltoMacCanvasView::limitFeedbackVisibleForTesting() const { return !limitFeedbackView_.isNull(); }

} // namespace velto
