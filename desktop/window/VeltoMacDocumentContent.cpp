#include "desktop/window/VeltoMacDocumentContent.hpp"

#include <algorithm>

#include "desktop/canvas/CanvasScrollView.hpp"

namespace velto {

VeltoMacDocumentContent::VeltoMacDocumentContent(QWidget* parent) : QWidget(parent) {}

CanvasScrollView* VeltoMacDocumentContent::scrollView() const {
    for (QObject* child : children())
        if (auto* scroll = qobject_cast<CanvasScrollView*>(child)) return scroll;
    return nullptr;
}

void VeltoMacDocumentContent::showChrome(QWidget* chrome, int height) {
    if (chrome_ && chrome_ != chrome) chrome_->hide();
    chrome_ = chrome;
    topChromeHeight_ = chrome ? std::max(height, 0) : 0;
    if (chrome) {
        if (chrome->parentWidget() != this) chrome->setParent(this);
        chrome->show();
        chrome->raise();
    }
    layoutChildren();
}

void VeltoMacDocumentContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VeltoMacDocumentContent::layoutChildren() {
    CanvasScrollView* scroll = scrollView();
    if (!scroll) return;
    const int chromeHeight = std::min(topChromeHeight_, height());
    scroll->setGeometry(0, chromeHeight, width(), std::max(height() - chromeHeight, 0));
    if (chrome_) chrome_->setGeometry(0, 0, width(), chromeHeight);
}

} // namespace velto
