#pragma once

#include <optional>
#include <string>

#include <QRect>
#include <QWidget>

#include "desktop/theme/VeltoTheme.hpp"

namespace velto {

// The floating token-estimate badge, pinned to the trailing bottom corner
// of the visible area.
class VeltoMacTokenEstimateOverlay : public QWidget {
public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;

    explicit VeltoMacTokenEstimateOverlay(QWidget* parent = nullptr);

    void update(const std::string& text, const VeltoTheme& theme);
    // Sizes the badge to its text and pins it inside `in` at the theme's
    // trailing and bottom insets; `isFlipped` when y grows downwards.
    void place(const QRect& in, bool isFlipped);

    const std::string& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    std::optional<VeltoTheme> theme_;
};

} // namespace velto
