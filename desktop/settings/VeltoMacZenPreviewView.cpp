/*
 * Draws a small document window with QPainter and reports the same visibility as an accessibility
 * value. The constructor starts from the stored defaults as zen mode resolves them; apply()
 * replaces that state, announces the new value and schedules a repaint. paintEvent() hands the
 * widget's size, state and palette to the static paintPreview(), which needs no widget of its own.
 * Text is laid out as VeltoTextLine objects, whose metrics are scaled down to painter coordinates
 * before anything is centred.
 */
#include "desktop/settings/VeltoMacZenPreviewView.hpp"

#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <string>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/settings/VeltoMacZenSettingsTexts.hpp"
#include "desktop/text/VeltoMacChrome.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "platform/defaults/UserDefaults.hpp"

namespace velto {

namespace {

// Text-line metrics are divided by this to get points: 786432 / 65536 = 12.
constexpr double unitsPerPoint = 65536.0;

// The value is computed from the widget's current visibility at each query, so it cannot lag
// behind apply(). Other kinds of text come from the base class.
class PreviewAccessible : public QAccessibleWidget {
public:
    explicit PreviewAccessible(VeltoMacZenPreviewView* view)
        : QAccessibleWidget(view, QAccessible::Graphic, QStringLiteral("Zen Mode preview")) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QString::fromStdString(VeltoMacZenPreviewView::visibleSurfacesText(
                static_cast<VeltoMacZenPreviewView*>(widget())->visibility()));
        return QAccessibleWidget::text(kind);
    }
};

// The widget class declares no Q_OBJECT, so the class name Qt passes cannot identify it and the
// cast tests the type instead. Null for other objects lets Qt go on to its other factories.
QAccessibleInterface* previewAccessibility(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<VeltoMacZenPreviewView*>(object)) return new PreviewAccessible(view);
    return nullptr;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

VeltoTextLine textLine(std::string_view text, double size, int weight, const QColor& color) {
    VeltoTextAttributes attributes;
    attributes.font = VeltoFontResolver::systemFont(size, weight);
    attributes.foreground = color;
    VeltoAttributedLine attributed;
    attributed.append(text, attributes);
    return VeltoTextLine(std::move(attributed));
}

double lineHeight(const VeltoTextLine& line) { return (line.ascent() + line.descent()) / unitsPerPoint; }
double lineWidth(const VeltoTextLine& line) { return static_cast<double>(line.width()) / unitsPerPoint; }

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

void fillCircle(QPainter& painter, QPointF topLeft, double diameter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(topLeft, QSizeF(diameter, diameter)));
}

// A capsule in the colour at 0.14 with its text centred in the colour itself.
void chip(QPainter& painter, const QRectF& rect, const QColor& color, std::string_view text) {
    fillRounded(painter, rect, rect.height() / 2, withAlpha(color, 0.14));
    // The text is 5 smaller than the capsule's height but at most 9: a height of 14 gives 9, a
    // height of 17 also 9, and a height of 12 would give 7.
    const VeltoTextLine line = textLine(text, std::min(rect.height() - 5, 9.0), VeltoFontWeight::medium, color);
    const QPointF topLeft(rect.center().x() - lineWidth(line) / 2, rect.center().y() - lineHeight(line) / 2);
    // The line is drawn from its baseline, so the ascent is added to the centred top edge.
    line.draw(painter, QPointF(topLeft.x(), topLeft.y() + line.ascent() / unitsPerPoint));
}

} // namespace

VeltoMacZenPreviewView::VeltoMacZenPreviewView(QWidget* parent)
    : QWidget(parent), visibility_(VeltoMacChromeVisibility::resolved(true, UserDefaults::standard())) {
    setAttribute(Qt::WA_TranslucentBackground);
    static std::once_flag once;
    // The factory list is global to the process, so one installation serves every preview.
    std::call_once(once, [] { QAccessible::installFactory(previewAccessibility); });
    setAccessibleName(QStringLiteral("Zen Mode preview"));
    setAccessibleDescription(QString::fromStdString(visibleSurfacesText(visibility_)));
}

std::string VeltoMacZenPreviewView::visibleSurfacesText(const VeltoMacChromeVisibility& visibility) {
    // Names are picked by index, so these entries must match VeltoMacZenSurfaces::allCases in
    // order and number; the loop bound comes from that array.
    const bool shown[] = {visibility.documentToolbar, visibility.selectionBar, visibility.tokenEstimate,
                          visibility.constructControls, visibility.updateNotices};
    std::string names;
    for (std::size_t index = 0; index < VeltoMacZenSurfaces::allCases.size(); ++index) {
        if (!shown[index]) continue;
        // The separator waits for a first name, so hidden surfaces leave no stray commas.
        if (!names.empty()) names += ", ";
        names += VeltoMacZenSettingsTexts::displayName(VeltoMacZenSurfaces::allCases[index]);
    }
    return names.empty() ? "No optional Velto controls visible" : "Visible: " + names;
}

void VeltoMacZenPreviewView::apply(const VeltoMacChromeVisibility& visibility) {
    // Stored before the event goes out, because an accessibility client that reacts to it reads
    // the value back through visibility().
    visibility_ = visibility;
    const QString value = QString::fromStdString(visibleSurfacesText(visibility));
    setAccessibleDescription(value);
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
    update();
}

QSize VeltoMacZenPreviewView::sizeHint() const { return {QWidget::sizeHint().width(), intrinsicHeight}; }

void VeltoMacZenPreviewView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    if (!painter.isActive()) return;
    paintPreview(painter, QSizeF(size()), visibility_, palette());
}

// Paints from back to front: window body, title strip, buttons and name, then the page with its
// bars and chips. Most positions are fixed offsets from the title's or page's edges, so a change
// to either rectangle moves everything placed on it. The painter's state is saved and restored,
// which keeps the caller's pen, brush and hints.
void VeltoMacZenPreviewView::paintPreview(QPainter& painter, QSizeF size, const VeltoMacChromeVisibility& visibility,
                                          const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor windowBackground = palette.color(QPalette::Window);
    const QColor separator = palette.color(QPalette::Mid);
    const QColor controlBackground = palette.color(QPalette::Button);
    const QColor textBackground = palette.color(QPalette::Base);
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor secondaryLabel = withAlpha(palette.color(QPalette::WindowText), 0.5);
    const QColor tertiaryLabel = withAlpha(palette.color(QPalette::WindowText), 0.26);

    // The half-point inset keeps the 1-wide border inside the view: at 200 by 116 the body runs
    // from 0.5 to 199.5 across, and its stroke covers 0 to 200.
    const QRectF body = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(separator, 0.65), 1));
    painter.setBrush(windowBackground);
    painter.drawRoundedRect(body, 9, 9);

    const QRectF title(body.x(), body.y(), body.width(), 27);
    fillRounded(painter, title, 9, controlBackground);
    VeltoMacChrome::strokeLine(painter, title.bottomLeft(), title.bottomRight(), withAlpha(separator, 0.5), 1);

    const QColor buttons[] = {VeltoMacChrome::systemRed, VeltoMacChrome::systemYellow, VeltoMacChrome::systemGreen};
    // The circles start 10, 23 and 36 from the left edge; the last ends at 44, clear of the
    // toolbar chip at 54.
    for (int index = 0; index < 3; ++index)
        fillCircle(painter, QPointF(title.x() + 10 + 13 * index, title.y() + 9), 8, withAlpha(buttons[index], 0.82));

    const VeltoTextLine name = textLine("Document", 10.5, VeltoFontWeight::semibold, secondaryLabel);
    const double nameTop = title.y() + (27 - lineHeight(name)) / 2;
    name.draw(painter, QPointF(title.center().x() - lineWidth(name) / 2, nameTop + name.ascent() / unitsPerPoint));

    if (visibility.documentToolbar) {
        chip(painter, QRectF(title.x() + 54, title.y() + 5, 18, 17), accent, "Z");
        // The offsets run from the right edge to each dot's left side, so the 6-wide dots have
        // gaps of 10 and the last ends 22 short of the edge.
        for (const double offset : {76.0, 60.0, 44.0, 28.0})
            fillCircle(painter, QPointF(title.right() - offset, title.y() + 10), 6, withAlpha(secondaryLabel, 0.5));
    }

    // The 47 is the 27 of the title plus a margin of 10 above and below. For a view 116 high the
    // body is 115 and the page 68.
    const QRectF page(body.x() + 14, title.bottom() + 10, body.width() - 28, body.height() - 47);
    fillRounded(painter, page, 5, withAlpha(textBackground, 0.68));
    const double widths[] = {0.68, 0.48, 0.68};
    // The bars start 13, 28 and 43 below the page's top, so the last ends at 46, above the
    // construct chip at 55.
    for (int index = 0; index < 3; ++index)
        fillRounded(painter, QRectF(page.x() + 16, page.y() + 13 + 15 * index, widths[index] * page.width(), 3), 1.5,
                    withAlpha(tertiaryLabel, 0.38));

    if (visibility.constructControls)
        chip(painter, QRectF(page.x() + 30, page.y() + 55, 82, 14), VeltoMacChrome::systemBlue, "Link");
    if (visibility.selectionBar)
        chip(painter, QRectF(page.center().x() - 64, page.bottom() - 20, 128, 15), accent,
             "Paragraph   B   I   List");
    if (visibility.tokenEstimate)
        chip(painter, QRectF(page.right() - 67, page.bottom() - 20, 58, 15), secondaryLabel, "~480 tokens");
    if (visibility.updateNotices)
        chip(painter, QRectF(page.right() - 62, page.y() + 7, 52, 16), VeltoMacChrome::systemGreen, "Updated");
    painter.restore();
}

} // namespace velto
