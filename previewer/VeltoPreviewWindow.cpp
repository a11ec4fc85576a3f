#include "previewer/VeltoPreviewWindow.hpp"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "desktop/appearance/SystemAppearance.hpp"

namespace velto {

VeltoPreviewWindow::VeltoPreviewWindow(const QUrl& url) : url_(url) {
    setWindowTitle(url.fileName());
    QSize size = VeltoPreviewViewController::defaultSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize());
    resize(size);
    controller_.view()->resize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller_.view());
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] { (void)prepare(); });
}

std::expected<void, VeltoMacQuickLookError> VeltoPreviewWindow::prepare() {
    return controller_.preparePreviewOfFile(url_);
}

} // namespace velto
