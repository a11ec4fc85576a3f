/*
 * Shows a file's preview as the sole content of a plain QWidget. Each prepare call drops the
 * earlier live preview, tries to create a new one and falls back to a static preview if that
 * fails, then swaps the result into the layout. The missing-file callback is stored here and
 * handed to whichever live preview is current.
 */
#include "previewer/VeltoPreviewViewController.hpp"

#include <QVBoxLayout>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"

namespace velto {

VeltoPreviewViewController::VeltoPreviewViewController(VeltoMacQuickLookLivePreviewEnvironment environment)
    : view_(std::make_unique<QWidget>()), environment_(std::move(environment)) {
    view_->resize(defaultSize);
    auto* layout = new QVBoxLayout(view_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Members are destroyed after this body, so the live preview is gone before view_ deletes its
// child widgets.
VeltoPreviewViewController::~VeltoPreviewViewController() {
    if (livePreview_) livePreview_->cancel();
    livePreview_.reset();
}

std::expected<void, VeltoMacQuickLookError> VeltoPreviewViewController::preparePreviewOfFile(const QUrl& url) {
    const QSize bounds = view_->size();
    // Both sides must exceed 1: a view of 1 by 400 gets defaultSize.
    const QRect frame(QPoint(0, 0), bounds.width() > 1 && bounds.height() > 1 ? bounds : defaultSize);
    if (livePreview_) {
        livePreview_->cancel();
        livePreview_.reset();
    }
    const VeltoThemeSnapshot theme = VeltoMacAppearancePreferences::resolvedThemeSnapshot(
        VeltoMacAppearancePreferences::sharedSelection(), SystemAppearance::shared().effectiveAppearance());

    QWidget* content = nullptr;
    if (auto live = VeltoMacQuickLookLivePreview::create(url, frame, theme, environment_)) {
        livePreview_ = std::move(*live);
        livePreview_->setOnMissingChanged(onMissingChanged_);
        content = livePreview_->scrollView();
    } else {
        auto fallback = VeltoMacQuickLook::previewScrollView(url.toLocalFile().toStdString(), frame, theme);
        if (!fallback) return std::unexpected(fallback.error());
        // Ownership passes to view_, since addWidget() below makes the content its child.
        content = fallback->release();
    }

    // The content follows the view's size; it is the only thing shown.
    for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        view_->layout()->removeWidget(child);
        delete child;
    }
    view_->layout()->addWidget(content);
    // A static preview leaves livePreview_ null and so reports false, which clears a missing state
    // reported for an earlier file.
    if (onMissingChanged_) onMissingChanged_(livePreview_ && livePreview_->isMissing());
    return {};
}

void VeltoPreviewViewController::setOnMissingChanged(std::function<void(bool missing)> onMissingChanged) {
    onMissingChanged_ = std::move(onMissingChanged);
    if (livePreview_) livePreview_->setOnMissingChanged(onMissingChanged_);
}

} // namespace velto
