#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "desktop/canvas/chrome/VeltoMacMaterialSurface.hpp"
#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/theme/VeltoTheme.hpp"

namespace velto {

class VeltoTextLine;

// The badge's text, painted as one line on a plane that fills the badge.
class VeltoMacTokenEstimateTextPlane : public QWidget {
public:
    explicit VeltoMacTokenEstimateTextPlane(QWidget* parent);

    void update(const std::string& text, const VeltoTheme& theme);
    // The theme's label font at the canvas label size; the medium system
    // face of that size when the name does not resolve.
    static VeltoFont labelFont(const VeltoTheme& theme);
    static VeltoTextLine line(const std::string& text, const VeltoTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    VeltoTheme theme_;
};

// The floating token-estimate badge over the bottom trailing corner of the
// text: a rounded plate in the theme's elevated surface with the estimate
// on it. It takes no click, and the zen transition collapses it toward its
// trailing edge.
class VeltoMacTokenEstimateOverlay : public QWidget, public VeltoMacMaterialSurface {
public:
    explicit VeltoMacTokenEstimateOverlay(QWidget* parent = nullptr);

    // New text and theme; the caller places the badge afterwards.
    void update(const std::string& text, const VeltoTheme& theme);
    // Sizes the badge to its text and pins it inside `in` at the theme's
    // trailing and bottom insets; `isFlipped` when y grows downwards.
    void place(const QRect& in, bool isFlipped);

    // The text's size rounded up to whole points plus the padding on both sides.
    QSizeF preferredSize() const;
    static QSizeF preferredSize(QSizeF textSize, const VeltoRhythm& rhythm);
    // The frame `place` gives a badge of `size`.
    static QRectF placedFrame(QSizeF size, const QRectF& in, bool isFlipped, const VeltoRhythm& rhythm);
    // Typographic width by ascent + descent + leading, in points.
    static QSizeF measuredSize(const VeltoTextLine& line);
    QSize sizeHint() const override;

    const std::string& text() const { return text_; }
    const VeltoTheme& theme() const { return theme_; }
    VeltoMacTokenEstimateTextPlane* textPlane() const { return textPlane_; }

    QWidget* materialView() const override { return const_cast<VeltoMacTokenEstimateOverlay*>(this); }
    std::vector<QWidget*> contentViews() const override { return {textPlane_}; }
    VeltoMacZenCollapseAnchor collapseAnchor() const override { return VeltoMacZenCollapseAnchor::trailing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string text_;
    VeltoTheme theme_;
    // The text's measured size, kept until the text or theme changes.
    mutable std::optional<QSizeF> measuredText_;
    VeltoMacTokenEstimateTextPlane* textPlane_;
};

} // namespace velto
