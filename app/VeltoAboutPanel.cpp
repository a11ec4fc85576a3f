/*
 * Builds the About window and keeps at most one of it alive. `show` is the way in, since the
 * constructor is private: it makes the panel or reuses the open one, then raises and activates it.
 * Closing the panel deletes it, and the guarded pointer in `show` notices, so the next call builds
 * a new one.
 */
#include "app/VeltoAboutPanel.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {
namespace {

constexpr int iconSize = 64;
constexpr int textWidth = 300;

QLabel* centredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

VeltoAboutPanel::VeltoAboutPanel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VeltoAboutPanel"));
    setWindowTitle(QStringLiteral("About Velto"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const QIcon icon = QApplication::windowIcon();
    // Without an application icon the row is left out, so no empty label takes up space.
    if (!icon.isNull()) {
        auto* image = new QLabel(this);
        image->setPixmap(icon.pixmap(iconSize, iconSize));
        image->setAlignment(Qt::AlignHCenter);
        layout->addWidget(image);
    }
    QLabel* name = centredLabel(QApplication::applicationName(), this);
    name->setObjectName(QStringLiteral("VeltoAboutName"));
    QFont font = name->font();
    font.setBold(true);
    // Scales from the label's own font, so a 10 point font gives a 15 point name.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    name->setFont(font);
    layout->addWidget(name);
    QLabel* version = centredLabel(QStringLiteral("Version %1").arg(QApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("VeltoAboutVersion"));
    layout->addWidget(version);
    QLabel* about = centredLabel(QString::fromUtf8(summary), this);
    about->setObjectName(QStringLiteral("VeltoAboutSummary"));
    about->setWordWrap(true);
    // Wrapped text has no natural width; fixing it gives the layout a definite height to size the
    // dialog by.
    about->setFixedWidth(textWidth);
    layout->addWidget(about);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so `rejected` is the signal it raises.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

VeltoAboutPanel& VeltoAboutPanel::show(QWidget* parent) {
    // Becomes null by itself when the panel is deleted on close. While a panel is open, `parent`
    // is ignored.
    static QPointer<VeltoAboutPanel> shown;
    if (!shown) shown = new VeltoAboutPanel(parent);
    // Qualified because the static `show` hides the inherited one.
    shown->QDialog::show();
    shown->raise();
    shown->activateWindow();
    return *shown;
}

} // namespace velto
