#include "desktop/canvas/VeltoMacFormatBar.hpp"

#include <algorithm>

namespace velto {

VeltoMacFormatBar::VeltoMacFormatBar(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
}

void VeltoMacFormatBar::refresh() {
    ++refreshCount_;
    if (activeParagraph) activeParagraph();
    if (activeList) activeList();
}

void VeltoMacFormatBar::place(QWidget* host) {
    host_ = host;
    if (host == nullptr) return;
    const QPoint origin((host->width() - width()) / 2, std::max(0, host->height() - height()));
    QWidget* parent = parentWidget();
    move(parent == nullptr || parent == host ? origin : parent->mapFromGlobal(host->mapToGlobal(origin)));
}

} // namespace velto
