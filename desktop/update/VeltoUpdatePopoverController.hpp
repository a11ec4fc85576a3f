#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/update/VeltoUpdatePresentation.hpp"

class QPlainTextEdit;
class QPushButton;
class QCheckBox;

namespace velto {

class UserDefaults;
class VeltoUpdateCoordinator;

// The update popover's content: the title, the release notes or the
// status sentence, the download size and the controls of the state. It
// shows the presentation it was made with and forwards the user's choices
// to the coordinator.
class VeltoUpdatePopoverController : public QWidget {
public:
    static constexpr int popoverWidth = 372;
    static constexpr int textWidth = 332;
    static constexpr int smallestHeight = 128;
    static constexpr int largestHeight = 430;
    static constexpr int noteLineHeight = 18;
    static constexpr int maximumNotesHeight = 180;
    static constexpr int maximumLabelLines = 4;

    VeltoUpdatePopoverController(VeltoUpdatePresentation presentation, bool installWhenQuitting,
                                 VeltoUpdateCoordinator* coordinator, UserDefaults* defaults = nullptr,
                                 QWidget* parent = nullptr);

    const VeltoUpdatePresentation& presentation() const { return presentation_; }
    QPlainTextEdit* notesView() const { return notes_; }
    QPushButton* defaultButton() const { return restart_; }
    QPushButton* downloadButton() const { return download_; }
    QCheckBox* installCheckBox() const { return install_; }

    // `text` cut after its fourth line at `textWidth` in `font`, ending in "…".
    static QString clippedToLines(const QString& text, const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VeltoUpdatePresentation presentation_;
    QPointer<VeltoUpdateCoordinator> coordinator_;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* download_ = nullptr;
    QCheckBox* install_ = nullptr;
};

} // namespace velto
