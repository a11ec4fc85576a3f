#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>

#include "desktop/theme/VeltoTheme.hpp"
#include "desktop/update/VeltoUpdatePresentation.hpp"

namespace velto {

class Scheduler;
class VeltoUpdateCoordinator;

// The toast that reports an update installed since the last launch: two
// lines in the window's lower trailing corner, gone after four seconds; a
// click opens the update's notes.
class VeltoUpdateToastView : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    static constexpr int width = 228;
    static constexpr int height = 58;
    static constexpr int trailingInset = 14;
    static constexpr int bottomInset = 14;
    static constexpr int gapAbove = 8;
    static constexpr double displaySeconds = 4.0;
    static constexpr int fadeMilliseconds = 350;

    // The dismissal runs on `scheduler` (the main queue's when none).
    explicit VeltoUpdateToastView(QWidget* parent = nullptr, std::shared_ptr<Scheduler> scheduler = nullptr);

    void show(const VeltoUpdateLaunchNotice& notice);
    void applyTheme(const VeltoTheme& theme);
    // Hidden unless chrome is allowed and a notice is presented.
    void setChromeAllowed(bool allowed);
    // 14 pixels from the rectangle's trailing edge; 8 above `above` when that
    // is visible, else 14 above the rectangle's bottom edge.
    void place(const QRect& in, const QWidget* above);
    // Where the notes open; the shared coordinator when none is set.
    void setCoordinator(VeltoUpdateCoordinator* coordinator) { coordinator_ = coordinator; }

    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    bool isPresented() const { return presented_; }
    const std::optional<VeltoUpdateLaunchNotice>& notice() const { return notice_; }
    const std::optional<VeltoUpdateLaunchNotice>& shownNoticeForTesting() const { return notice_; }
    const VeltoTheme& theme() const { return theme_; }
    // A line as drawn: cut at the tail with an ellipsis to fit `width`.
    static QString fittedLine(const std::string& text, const QFont& font, double width);
    // The rectangles of the title and note lines in the view.
    QRectF titleRect() const;
    QRectF noteRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openNotes();
    void dismiss(uint64_t generation);
    void refreshVisibility();

    std::shared_ptr<Scheduler> scheduler_;
    std::optional<VeltoUpdateLaunchNotice> notice_;
    VeltoTheme theme_;
    uint64_t dismissalGeneration_ = 0;
    bool chromeAllowed_ = true;
    bool presented_ = false;
    double alpha_ = 1.0;
    VeltoUpdateCoordinator* coordinator_ = nullptr;
    QPointer<QVariantAnimation> fade_;
};

} // namespace velto
