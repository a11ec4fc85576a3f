#pragma once

#include <QWidget>

#include "desktop/settings/VeltoMacZenPreferences.hpp"

namespace velto {

// The miniature of the window chrome in zen mode. Until the writing aids
// draw it, it only keeps its accessibility value.
class VeltoMacZenPreviewView : public QWidget {
public:
    explicit VeltoMacZenPreviewView(QWidget* parent = nullptr) : QWidget(parent) {}
    // Sets the accessible description to "Visible: " + the visible surfaces.
    void apply(const VeltoMacChromeVisibility& visibility);
};

} // namespace velto
