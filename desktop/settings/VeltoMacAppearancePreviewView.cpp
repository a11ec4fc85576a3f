/*
 * Draws the sample card from stored preferences. A paint event goes to the member `paintCard`,
 * which reads zoom, theme and smoothing afresh and passes them to the static overload, which does
 * the drawing and needs no widget. Since nothing is cached between paints, a change only has to
 * call `update()` to show. The static overload lays its rows out from the top down, each placed by
 * the measured height of the text above it.
 */
#include "desktop/settings/VeltoMacAppearancePreviewView.hpp"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

#include "desktop/appearance/SystemAppearance.hpp"
#include "desktop/appearance/VeltoMacAppearancePreferences.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/theme/VeltoTheme.hpp"

namespace velto {

namespace {

// Text line metrics are divided by this to get points: a width of 131072 is 2 points.
constexpr double unitsPerPoint = 65536.0;

VeltoTextAttributes attributes(const VeltoFont& font, const VeltoColor& color) {
    VeltoTextAttributes result;
    result.font = font;
    result.foreground = VeltoColors::qColor(color);
    return result;
}

VeltoTextLine line(std::string_view text, const VeltoTextAttributes& attributes) {
    VeltoAttributedLine attributed;
    attributed.append(text, attributes);
    return VeltoTextLine(std::move(attributed));
}

// Presents the card to assistive technologies as a group.
QAccessibleInterface* previewAccessibility(const QString&, QObject* object) {
    // Null for other objects tells Qt that this factory doesn't handle them, so it can go on to
    // other factories.
    if (auto* view = dynamic_cast<VeltoMacAppearancePreviewView*>(object))
        return new QAccessibleWidget(view, QAccessible::Grouping, QStringLiteral("Live appearance preview"));
    return nullptr;
}

// Ascent plus descent only; the gaps between rows are added by the caller.
double lineHeight(const VeltoTextLine& line) { return (line.ascent() + line.descent()) / unitsPerPoint; }
double lineWidth(const VeltoTextLine& line) { return static_cast<double>(line.width()) / unitsPerPoint; }

} // namespace

VeltoMacAppearancePreviewView::VeltoMacAppearancePreviewView(UserDefaults& defaults,
                                                             std::function<VeltoAppearance()> effectiveAppearance,
                                                             QWidget* parent)
    : QWidget(parent), defaults_(defaults), effectiveAppearance_(std::move(effectiveAppearance)) {
    setAttribute(Qt::WA_TranslucentBackground);
    static std::once_flag once;
    // Accessibility factories are global to the process, so this one is installed once however
    // many previews are created.
    std::call_once(once, [] { QAccessible::installFactory(previewAccessibility); });
    setAccessibleName(QStringLiteral("Live appearance preview"));
    // Only the default source is wired to the system's change signal. A caller that passes its own
    // function has to call `refresh()` when that function's answer changes. Passing `this` as the
    // context ends the connection along with the view.
    if (!effectiveAppearance_) {
        effectiveAppearance_ = [] { return SystemAppearance::shared().effectiveAppearance(); };
        connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] { update(); });
    }
}

void VeltoMacAppearancePreviewView::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    if (!painter.isActive()) return;
    paintCard(painter, QSizeF(size()));
}

void VeltoMacAppearancePreviewView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ThemeChange)
        update();
}

void VeltoMacAppearancePreviewView::paintCard(QPainter& painter, QSizeF size) const {
    if (size.width() <= 0 || size.height() <= 0) return;
    // The preference is a percentage, so 150 becomes a factor of 1.5.
    const double zoom = static_cast<double>(VeltoMacCanvasPreference::zoomPercent(defaults_)) / 100.0;
    const auto snapshot = VeltoMacAppearancePreferences::resolvedThemeSnapshot(defaults_, effectiveAppearance_());
    paintCard(painter, size, VeltoTheme::fromSnapshot(snapshot, zoom, false),
              VeltoMacCanvasPreference::usesCoreTextFontSmoothing(defaults_));
}

void VeltoMacAppearancePreviewView::paintCard(QPainter& painter, QSizeF size, const VeltoTheme& theme, bool smoothing) {
    if (size.width() <= 0 || size.height() <= 0) return;
    // Font sizes below are multiplied by this zoom, while the insets, gaps and corner radii stay
    // fixed.
    const double zoom = theme.textScale;
    const auto& typography = theme.typography;

    // Half a point in from each side, the 1-point border's stroke lies wholly inside the given
    // size instead of being cut at the edge.
    const QRectF cardRect = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(cardRect, cornerRadius, cornerRadius);

    // Pairs with the `restore` at the end, so the caller's painter loses the clip, pen and render
    // hint set here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(card, VeltoColors::qColor(theme.background));
    painter.setPen(QPen(VeltoColors::qColor(theme.hairline), 1));
    painter.drawPath(card);
    // Set after the border is drawn, so that the clip doesn't trim the stroke's outer half; text
    // too wide for the card is cut at its outline.
    painter.setClipPath(card);

    // Index 2 holds the third heading level, matching `headingColor(3)` below. A shorter list
    // gives size 0 instead of reading out of bounds.
    const double headingSize = (typography.canvasHeadingSizes.size() > 2 ? typography.canvasHeadingSizes[2] : 0) * zoom;
    const double bodySize = typography.canvasBodySize * zoom;
    const double monoSize = typography.canvasMonoSize * zoom;
    const VeltoFont headingFont = VeltoFontResolver::firstFont(typography.displayBoldNames, headingSize, [&] {
        return VeltoFontResolver::systemFont(headingSize, VeltoFontWeight::semibold);
    });
    const VeltoFont bodyFont = VeltoFontResolver::font(typography.bodyName, bodySize,
                                                       [&] { return VeltoFontResolver::systemFont(bodySize); });
    const VeltoFont boldFont = VeltoFontResolver::font(typography.bodyBoldName, bodySize, [&] {
        return VeltoFontResolver::systemFont(bodySize, VeltoFontWeight::semibold);
    });
    const VeltoFont monoFont = VeltoFontResolver::font(typography.monoName, monoSize, [&] {
        return VeltoFontResolver::monospacedSystemFont(monoSize, 300);
    });

    // Takes the top of a line, whereas `draw` takes the baseline, so the ascent is added.
    const auto drawAt = [&](const VeltoTextLine& text, double x, double top) {
        text.draw(painter, QPointF(x, top + text.ascent() / unitsPerPoint), smoothing);
    };

    const VeltoTextLine heading = line("Beautiful Markdown", attributes(headingFont, theme.headingColor(3)));
    drawAt(heading, inset, 10);
    const double proseTop = 10 + lineHeight(heading) + 5;

    // One attributed line holds all the runs, so each follows the previous one without its x being
    // computed here.
    VeltoAttributedLine prose;
    prose.append(std::string_view("Clear prose with "), attributes(bodyFont, theme.text));
    prose.append(std::string_view("strong text"), attributes(boldFont, theme.text));
    prose.append(std::string_view(" and "), attributes(bodyFont, theme.text));
    VeltoTextAttributes link = attributes(bodyFont, theme.link);
    link.underline = VeltoUnderlineStyle::single;
    link.underlineColor = VeltoColors::qColor(VeltoColors::color(theme.link, theme.rhythm.linkUnderlineAlpha));
    prose.append(std::string_view("a blue link"), link);
    const VeltoTextLine proseLine(std::move(prose));
    // Every piece shares one baseline: the line's top is the prose top.
    drawAt(proseLine, inset, proseTop);

    // Measured on a plain body-font sample, so the bold run's metrics don't affect where the chip
    // goes.
    const double chipTop = proseTop + lineHeight(line("Clear prose", attributes(bodyFont, theme.text))) + 5;
    const VeltoTextLine code = line("inline code", attributes(monoFont, theme.inlineCodeText));
    const double padding = theme.rhythm.inlineCodeHorizontalPadding(monoSize);
    QPainterPath chip;
    // The chip reaches 2 points above and below the code. A text width of 70.3 with padding 4
    // gives 78.3, rounded up to 79.
    chip.addRoundedRect(QRectF(inset, chipTop - 2, std::ceil(lineWidth(code) + 2 * padding), std::ceil(lineHeight(code) + 4)), 5,
                        5);
    painter.fillPath(chip, VeltoColors::qColor(VeltoColors::color(theme.blueAccent, theme.rhythm.inlineCodeChipAlpha)));
    drawAt(code, inset + padding, chipTop);
    painter.restore();
}

} // namespace velto
