#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace velto {

class VeltoMacDocument;

// What the application delegate asks of its neighbours at launch, when it
// stops being active and when it terminates. Tests replace parts.
struct VeltoAppDelegateServices {
    // Makes the document's pending journal transactions durable and waits.
    std::function<void(VeltoMacDocument&)> flushJournal;
    // Asks for the same without waiting.
    std::function<void(VeltoMacDocument&)> requestJournalFlush;
    // Lets the shared appearance file be written for the thumbnailer and preview.
    std::function<void()> publishAppearanceSelection;
    // Checks and repairs the desktop integration in the background.
    std::function<void()> repairDesktopIntegration;
    // Gives the update coordinator the document review and the terminate
    // that "Restart Now" goes through, and the document windows in order.
    std::function<void(std::function<void(const std::string& title, std::function<void(bool)>)> review,
                       std::function<void()> terminate,
                       std::function<std::vector<QWidget*>()> documentWindows)>
        connectUpdates;
    // The update coordinator's start and its last word before the process ends.
    std::function<void()> startUpdates;
    std::function<void()> updatesWillTerminate;

    static VeltoAppDelegateServices standard();
};

} // namespace velto
