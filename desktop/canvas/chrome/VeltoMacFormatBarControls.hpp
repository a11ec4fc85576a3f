#pragma once

#include <QColor>
#include <QToolButton>
#include <QWidget>

class QAction;

namespace velto {

// The property in which a control or menu item keeps the name of the symbol it shows.
inline constexpr char symbolNameProperty[] = "symbolName";

// Gives a control or menu item the icon of the symbol its "symbolName"
// property names, `side` points square, in the label colour of `drawnOn` (the
// widget the icon appears on). False, and the icon kept, when it names none
// or a symbol our set lacks.
bool tintSymbol(QAbstractButton& control, const QWidget& drawnOn, double side);
bool tintSymbol(QAction& item, const QWidget& drawnOn, double side);

// Paints the floating controls' rounded panel: the widget's rectangle inset
// by half a point, filled with `fill`, then stroked 1 point wide with the
// palette's mid colour at alpha 0.25.
void paintFloatingPanel(QWidget& widget, double radius, QColor fill);

// A bar button that can be lit: while lit it paints a soft rounded fill
// behind its content. Setting the same value again does not repaint.
class VeltoMacFormatButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    bool isLit() const { return lit_; }
    void setLit(bool lit);
    int litRepaintsForTesting() const { return litRepaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
    int litRepaints_ = 0;
};

// The list pull-down: the same lit fill as the toggle buttons.
class VeltoMacLitPopUpButton : public VeltoMacFormatButton {
public:
    using VeltoMacFormatButton::VeltoMacFormatButton;
};

// The thin vertical rule between groups of the bar.
class VeltoMacFormatDivider : public QWidget {
public:
    static constexpr int containerWidth = 13;
    explicit VeltoMacFormatDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velto
