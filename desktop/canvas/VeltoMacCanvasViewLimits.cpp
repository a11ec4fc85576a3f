#include "desktop/canvas/VeltoMacCanvasView.hpp"

#include <QString>

#include <algorithm>

namespace velto {

// The limit-notice banner.

namespace {

constexpr std::size_t maximumDerivedLimitNotices = 8;

bool sameNotice(const VeltoLimitNotice& a, const VeltoLimitNotice& b) { return a.code == b.code && a.range == b.range; }

bool containsNotice(const std::vector<VeltoLimitNotice>& notices, const VeltoLimitNotice& notice) {
    return std::ranges::any_of(notices, [&](const VeltoLimitNotice& other) { return sameNotice(other, notice); });
}

} // namespace

void VeltoMacCanvasView::presentLimitNotices(std::vector<VeltoLimitNotice> notices) {
    std::vector<VeltoLimitNotice> distinct;
    for (VeltoLimitNotice& notice : notices) {
        if (distinct.size() >= maximumDerivedLimitNotices) break;
        if (!containsNotice(distinct, notice)) distinct.push_back(std::move(notice));
    }
    const auto fresh = std::ranges::find_if(
        distinct, [&](const VeltoLimitNotice& notice) { return !containsNotice(derivedLimitNotices_, notice); });
    const std::optional<VeltoLimitNotice> first =
        fresh == distinct.end() ? std::nullopt : std::optional<VeltoLimitNotice>(*fresh);
    derivedLimitNotices_ = std::move(distinct);
    update();
    if (first) showLimitNotice(*first);
}

void VeltoMacCanvasView::showLimitNotice(const VeltoLimitNotice& notice) {
    lastLimitNoticeForTesting_ = notice;
    setToolTip(QString::fromStdString(notice.description()));
    ++limitFeedbackGeneration_;
}

std::vector<VeltoLimitNotice> VeltoMacCanvasView::limitNoticesForTesting() const { return derivedLimitNotices_; }
void VeltoMacCanvasView::drawLimitNotices(QPainter&, const QRectF&) {}
bool VeltoMacCanvasView::limitFeedbackVisibleForTesting() const { return false; }

} // namespace velto
