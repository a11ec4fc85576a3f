#pragma once

#include <optional>

#include <QRect>
#include <QWidget>

#include "desktop/update/VeltoUpdatePresentation.hpp"

namespace velto {

struct VeltoTheme;

// The toast that reports an installed update. Until the update system is
// built it only records the notice it was given and never shows itself.
class VeltoUpdateToastView : public QWidget {
public:
    static constexpr int width = 228;
    static constexpr int height = 58;
    static constexpr int trailingInset = 14;
    static constexpr int bottomInset = 14;
    static constexpr int gapAbove = 8;

    explicit VeltoUpdateToastView(QWidget* parent = nullptr) : QWidget(parent) {}

    void show(const VeltoUpdateLaunchNotice& notice) { shownNotice_ = notice; }
    void applyTheme(const VeltoTheme& /*theme*/) {}
    // Hidden unless chrome is allowed and a notice is presented.
    void setChromeAllowed(bool allowed);
    // 14 pixels from the rectangle's trailing edge; 8 above `above` when that
    // is visible, else 14 above the rectangle's bottom edge.
    void place(const QRect& in, const QWidget* above);

    const std::optional<VeltoUpdateLaunchNotice>& shownNoticeForTesting() const { return shownNotice_; }

private:
    std::optional<VeltoUpdateLaunchNotice> shownNotice_;
    bool chromeAllowed_ = true;
};

} // namespace velto
