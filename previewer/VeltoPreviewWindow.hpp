#pragma once

#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <expected>

#include "previewer/VeltoPreviewViewController.hpp"

namespace velto {

// The read-only window of `velto-preview FILE`: titled with the file's
// name, 800 × 1000 cut to the screen's available area, closed by Escape and
// Ctrl+W; the preview is prepared again when the system appearance changes.
// While the file is missing from its path, a line above the preview and the
// title say so.
class VeltoPreviewWindow : public QWidget {
public:
    explicit VeltoPreviewWindow(const QUrl& url);

    // Shows the file, or answers why it cannot be shown.
    std::expected<void, VeltoMacQuickLookError> prepare();
    VeltoPreviewViewController& controller() { return controller_; }
    // The line shown while the file is missing.
    QLabel* missingNotice() const { return missingNotice_; }

private:
    void showMissing(bool missing);

    QUrl url_;
    VeltoPreviewViewController controller_;
    QLabel* missingNotice_ = nullptr;
};

} // namespace velto
