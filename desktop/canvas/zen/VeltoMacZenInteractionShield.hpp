#pragma once

#include <QWidget>

namespace velto {

// Laid over a zen surface while a transition animates it: covers its
// material view, follows its size, takes every mouse event inside it so
// that a click lands nowhere, and never takes focus.
class VeltoMacZenInteractionShield : public QWidget {
    Q_OBJECT

public:
    explicit VeltoMacZenInteractionShield(QWidget* materialView);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velto
