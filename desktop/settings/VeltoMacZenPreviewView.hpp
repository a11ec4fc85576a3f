#pragma once

#include <QPalette>
#include <QSizeF>
#include <QWidget>

#include "desktop/canvas/chrome/VeltoMacChromeVisibility.hpp"

class QPainter;

namespace velto {

// A miniature document window showing which optional chrome stays in zen
// mode: a title bar with the window buttons, the toolbar's chips when kept,
// a page of text lines and a chip for each kept floating surface.
class VeltoMacZenPreviewView : public QWidget {
public:
    static constexpr int intrinsicHeight = 116;

    explicit VeltoMacZenPreviewView(QWidget* parent = nullptr);
    // Stores the visibility, sets the accessible value and redraws.
    void apply(const VeltoMacChromeVisibility& visibility);
    const VeltoMacChromeVisibility& visibility() const { return visibility_; }

    // "Visible: " and the shown surfaces, or that none is.
    static std::string visibleSurfacesText(const VeltoMacChromeVisibility& visibility);
    // The miniature in a view of `size`, in the palette's colours.
    static void paintPreview(QPainter& painter, QSizeF size, const VeltoMacChromeVisibility& visibility,
                             const QPalette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VeltoMacChromeVisibility visibility_;
};

} // namespace velto
