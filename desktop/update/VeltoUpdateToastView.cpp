#include "desktop/update/VeltoUpdateToastView.hpp"

namespace velto {

void VeltoUpdateToastView::setChromeAllowed(bool allowed) {
    chromeAllowed_ = allowed;
    if (!allowed) hide();
}

void VeltoUpdateToastView::place(const QRect& in, const QWidget* above) {
    const int x = in.right() + 1 - trailingInset - width;
    const int bottom = above && above->isVisible() ? above->geometry().top() - gapAbove : in.bottom() + 1 - bottomInset;
    setGeometry(x, bottom - height, width, height);
}

} // namespace velto
