#pragma once

#include <QWidget>

#include <functional>

#include "editor/theme/VeltoAppearance.hpp"

class QPainter;

namespace velto {

class UserDefaults;
struct VeltoTheme;

// The live appearance card of the Settings window: a heading, a line of
// prose with strong text and a link, and an inline code chip, drawn in the
// theme, zoom and font smoothing stored in the defaults, read anew at every
// paint. Repaints when the palette, the style or the system appearance changes.
class VeltoMacAppearancePreviewView : public QWidget {
public:
    static constexpr double cornerRadius = 9;
    static constexpr double inset = 14;

    // `effectiveAppearance` is the system's appearance when empty.
    explicit VeltoMacAppearancePreviewView(UserDefaults& defaults,
                                           std::function<VeltoAppearance()> effectiveAppearance = nullptr,
                                           QWidget* parent = nullptr);

    void refresh() { update(); }
    // Draws the card into a painter over a rectangle of `size`, in the
    // stored theme, zoom and smoothing.
    void paintCard(QPainter& painter, QSizeF size) const;
    // The same in a given theme; its text scale is the zoom.
    static void paintCard(QPainter& painter, QSizeF size, const VeltoTheme& theme, bool fontSmoothing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    UserDefaults& defaults_;
    std::function<VeltoAppearance()> effectiveAppearance_;
};

} // namespace velto
