#include "desktop/update/VeltoUpdatePillButton.hpp"

namespace velto {

VeltoUpdatePillButton::VeltoUpdatePillButton(QWidget* parent) : QPushButton(parent) {
    setFixedSize(78, 23);
    setFlat(true);
}

void VeltoUpdatePillButton::update(const VeltoUpdatePresentation& presentation) {
    presentation_ = presentation;
    setText(QString::fromStdString(presentation.title));
    setToolTip(QString::fromStdString(presentation.message));
    setAccessibleDescription(QString::fromStdString(presentation.message));
}

} // namespace velto
