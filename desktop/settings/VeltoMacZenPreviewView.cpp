#include "desktop/settings/VeltoMacZenPreviewView.hpp"

#include <string>

namespace velto {

void VeltoMacZenPreviewView::apply(const VeltoMacChromeVisibility& visibility) {
    const bool shown[] = {visibility.documentToolbar, visibility.selectionBar, visibility.tokenEstimate,
                          visibility.constructControls, visibility.updateNotices};
    std::string names;
    for (std::size_t index = 0; index < VeltoMacZenPreferences::allSurfaces.size(); ++index) {
        if (!shown[index]) continue;
        if (!names.empty()) names += ", ";
        names += VeltoMacZenPreferences::displayName(VeltoMacZenPreferences::allSurfaces[index]);
    }
    setAccessibleDescription(QString::fromStdString("Visible: " + names));
}

} // namespace velto
