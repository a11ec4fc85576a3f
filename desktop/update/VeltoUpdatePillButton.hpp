#pragma once

#include <QPushButton>

#include "desktop/update/VeltoUpdatePresentation.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

// The toolbar's update pill: shows a presentation's title and sentence.
class VeltoUpdatePillButton : public QPushButton {
public:
    explicit VeltoUpdatePillButton(QWidget* parent = nullptr);

    void update(const VeltoUpdatePresentation& presentation);
    // Colours from a theme (none yet: the pill keeps the style's).
    void applyTheme(const VeltoThemeDefinition& /*theme*/) {}
    const VeltoUpdatePresentation& presentation() const { return presentation_; }

private:
    VeltoUpdatePresentation presentation_;
};

} // namespace velto
