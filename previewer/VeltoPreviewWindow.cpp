/*
 * Lays a hidden notice line above the controller's host view and leaves all preview work to the
 * controller. The constructor loads no file, so prepare() must run before there is anything to
 * see. Reports from the controller reach showMissing(), and the notice's hidden state is in turn
 * what the appearance handler reads.
 */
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
    // With 1366 × 728 available the window opens at 800 × 728; without a screen the default stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) size = size.boundedTo(screen->availableSize());
    resize(size);
    controller_.view()->resize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    missingNotice_ = new QLabel(
        QStringLiteral("\u201C%1\u201D is missing. Its last text stays here until a file of that name is back.")
            .arg(url.fileName()),
        this);
    missingNotice_->setObjectName(QStringLiteral("VeltoPreviewMissing"));
    missingNotice_->setWordWrap(true);
    missingNotice_->setContentsMargins(12, 6, 12, 6);
    missingNotice_->hide();
    layout->addWidget(missingNotice_);
    // The layout makes the view a child of this window, though the controller owns it. Members are
    // destroyed before the QWidget base deletes its children, so the view is deleted once.
    layout->addWidget(controller_.view());
    controller_.setOnMissingChanged([this](bool missing) { showMissing(missing); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    // Preparing again needs the file: while it is missing the preview keeps following its path.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] {
        if (missingNotice_->isHidden()) (void)prepare();
    });
}

void VeltoPreviewWindow::showMissing(bool missing) {
    missingNotice_->setVisible(missing);
    setWindowTitle(missing ? url_.fileName() + QStringLiteral(" \u2014 Missing") : url_.fileName());
}

std::expected<void, VeltoMacQuickLookError> VeltoPreviewWindow::prepare() {
    return controller_.preparePreviewOfFile(url_);
}

} // namespace velto
