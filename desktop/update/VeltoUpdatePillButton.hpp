#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>

#include "desktop/update/VeltoUpdatePresentation.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// The toolbar's update pill: a small rounded button whose title says where
// the update stands. It paints itself: a translucent fill, a faint border
// and the centred title.
class VeltoUpdatePillButton : public QAbstractButton {
public:
    static constexpr int pillHeight = 23;
    static constexpr double titleSize = 11.5;
    static constexpr const char* readyAnimationName = "velto-update-ready";

    explicit VeltoUpdatePillButton(QWidget* parent = nullptr);

    void update(const VeltoUpdatePresentation& presentation);
    void applyTheme(const VeltoThemeDefinition& theme);

    VeltoUpdatePresentationKind currentKind() const { return currentKind_; }
    QColor foreground() const { return foreground_; }
    QColor surface() const { return surface_; }
    QColor accent() const { return accent_; }
    // The running or last ready animation; none before the first.
    QVariantAnimation* readyAnimation() const { return readyAnimation_; }
    int readyAnimationCount() const { return readyAnimationCount_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VeltoUpdatePresentationKind currentKind_ = VeltoUpdatePresentationKind::idle;
    QColor foreground_, surface_, accent_;
    double scale_ = 1.0;
    QPointer<QVariantAnimation> readyAnimation_;
    int readyAnimationCount_ = 0;
};

} // namespace velto
