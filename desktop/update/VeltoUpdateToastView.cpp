/*
 * Paints a launch notice as a small card and fades it away on a timer. Each new notice raises the
 * dismissal generation and schedules a dismissal carrying that number; a later notice or a click
 * raises it again, so an older timer finds a mismatch and does nothing. Visibility combines two
 * flags, one for the notice and one set by the owner, so hiding the card through one leaves the
 * other intact. Painting reads the stored notice, theme and opacity.
 */
#include "desktop/update/VeltoUpdateToastView.hpp"

#include <QPainter>
#include <QPainterPath>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/theme/VeltoColor.hpp"
#include "desktop/update/VeltoUpdateCoordinator.hpp"
#include "desktop/update/VeltoUpdateFonts.hpp"
#include "platform/dispatch/MainQueue.hpp"

namespace velto {
namespace {

constexpr double radius = 9.0;
constexpr double shadowOpacity = 0.13;

QColor colorAt(const VeltoColor& color, double alpha) { return VeltoColors::qColor(VeltoColors::color(color, alpha)); }

} // namespace

VeltoUpdateToastView::VeltoUpdateToastView(QWidget* parent, std::shared_ptr<Scheduler> scheduler)
    : QAbstractButton(parent), scheduler_(scheduler ? std::move(scheduler) : MainQueue::qtScheduler()),
      theme_(VeltoTheme::named(defaultVeltoThemeName, 1.0, false)) {
    resize(width, height);
    setAccessibleName(QStringLiteral("Velto update installed"));
    // Lets what lies beneath show through around the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QAbstractButton::clicked, this, &VeltoUpdateToastView::openNotes);
    hide();
}

void VeltoUpdateToastView::applyTheme(const VeltoTheme& theme) {
    theme_ = theme;
    update();
}

void VeltoUpdateToastView::setAlphaValue(double alpha) {
    alpha_ = alpha;
    update();
}

void VeltoUpdateToastView::refreshVisibility() { setVisible(presented_ && chromeAllowed_); }

void VeltoUpdateToastView::show(const VeltoUpdateLaunchNotice& notice) {
    notice_ = notice;
    presented_ = true;
    const uint64_t generation = ++dismissalGeneration_;
    // A fade still running would go on lowering the opacity that the next line restores.
    if (fade_) fade_->stop();
    setAlphaValue(1.0);
    refreshVisibility();
    setAccessibleDescription(QString::fromStdString("Velto " + notice.version + ". " + notice.firstNoteLine));
    // The scheduled closure can outlive the view, so it holds a QPointer and checks it before the
    // call.
    scheduler_->schedule(displaySeconds, [self = QPointer<VeltoUpdateToastView>(this), generation] {
        if (self) self->dismiss(generation);
    });
}

void VeltoUpdateToastView::dismiss(uint64_t generation) {
    if (generation != dismissalGeneration_) return;
    auto* fade = new QVariantAnimation(this);
    // Starts from the current opacity, so the fade doesn't jump when that is already below 1.
    fade->setStartValue(alpha_);
    fade->setEndValue(0.0);
    fade->setDuration(fadeMilliseconds);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setAlphaValue(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this, generation] {
        // A notice shown since this fade began owns the card now and must not be hidden by it.
        if (generation != dismissalGeneration_) return;
        presented_ = false;
        hide();
    });
    fade_ = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The dismissal timer keeps running while chrome is disallowed, so a notice can expire unseen.
void VeltoUpdateToastView::setChromeAllowed(bool allowed) {
    chromeAllowed_ = allowed;
    refreshVisibility();
}

void VeltoUpdateToastView::place(const QRect& in, const QWidget* above) {
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. For a 1000 by 700
    // rectangle at the origin, x is 999 + 1 - 14 - 228 = 758, and with nothing above, bottom is
    // 699 + 1 - 14 = 686, which puts the top at 628.
    const int x = in.right() + 1 - trailingInset - width;
    const int bottom = above && above->isVisible() ? above->geometry().top() - gapAbove : in.bottom() + 1 - bottomInset;
    setGeometry(x, bottom - height, width, height);
}

void VeltoUpdateToastView::openNotes() {
    if (!notice_) return;
    // Makes the pending dismissal stale, since the card is hidden here at once.
    ++dismissalGeneration_;
    if (fade_) fade_->stop();
    presented_ = false;
    hide();
    VeltoUpdateCoordinator& coordinator = coordinator_ ? *coordinator_ : VeltoUpdateCoordinator::shared();
    coordinator.presentInstalledNotes(*notice_, this);
}

QString VeltoUpdateToastView::fittedLine(const std::string& text, const QFont& font, double width) {
    return QFontMetricsF(font).elidedText(QString::fromStdString(text), Qt::ElideRight, width);
}

QRectF VeltoUpdateToastView::titleRect() const { return {14, 8, static_cast<double>(width) - 28, 18}; }
QRectF VeltoUpdateToastView::noteRect() const { return {14, 30, static_cast<double>(width) - 28, 17}; }

void VeltoUpdateToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(alpha_);
    // The card fills the view but its last row, where its shadow shows.
    const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1), radius, radius);
    painter.fillPath(shadow, colorAt(theme_.text, 0.28 * shadowOpacity));
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    painter.fillPath(path, colorAt(theme_.elevatedSurface, 0.96));
    if (!notice_) return;
    const auto drawLine = [&](const std::string& text, const QFont& font, const VeltoColor& color, QRectF box) {
        painter.setFont(font);
        painter.setPen(VeltoColors::qColor(color));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fittedLine(text, font, box.width()));
    };
    drawLine("Velto " + notice_->version, updateInterfaceFont(12.5, VeltoFontWeight::semibold), theme_.text,
             titleRect());
    // Without a note line the card shows its title alone.
    if (!notice_->firstNoteLine.empty())
        drawLine(notice_->firstNoteLine, updateInterfaceFont(11.5, VeltoFontWeight::regular), theme_.mutedText,
                 noteRect());
}

} // namespace velto
