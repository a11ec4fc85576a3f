#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/feedback/VeltoFeedbackDraft.hpp"
#include "desktop/feedback/VeltoFeedbackRelay.hpp"
#include "platform/dispatch/MainQueue.hpp"

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QUrl;
class QWidget;

namespace velto {

class UserDefaults;
class VeltoFeedbackMessageEdit;

// What the front document tells the diagnostics.
struct VeltoFeedbackDocumentFacts {
    std::string mode; // "View", "Edit — Rendered" or "Edit — Source Code"
    bool edited = false;
    std::optional<uint64_t> byteCount; // none before the content is loaded
};

// The feedback panel: a note, an optional reply address (kept in the
// defaults) and the diagnostics, sent through the relay or opened as a
// Gmail compose page. Results of an older panel generation are ignored.
// Main thread only.
class VeltoMacFeedbackController : public QObject {
public:
    static constexpr std::string_view emailDefaultsKey = "VeltoFeedbackEmail";
    static constexpr double closeDelay = 1.0;

    struct Services {
        UserDefaults* defaults = nullptr; // the standard store when null
        // The relay from the main bundle when empty; none: direct sending unavailable.
        std::function<std::unique_ptr<VeltoFeedbackSending>()> makeSender;
        std::optional<MainQueue> mainQueue;               // the standard main queue when none
        std::function<bool(const QUrl&)> openURL;         // the desktop's browser when empty
        std::function<void(const std::string&)> announce; // the accessibility announcement when empty
        std::function<VeltoFeedbackDraft::Facts()> baseFacts; // bundle, system and appearance when empty
    };

    VeltoMacFeedbackController();
    explicit VeltoMacFeedbackController(Services services);
    ~VeltoMacFeedbackController() override;

    static VeltoMacFeedbackController& shared();

    // Opens the panel, or brings the visible one forward. With a parent
    // window the panel is window-modal on it; else free and centred.
    void showFeedback(QWidget* parentWindow = nullptr, std::optional<VeltoFeedbackDocumentFacts> document = {});

    void sendFeedback();
    void openGmail();
    void closePanel();

    QDialog* panel() const { return panel_; }
    const std::optional<VeltoFeedbackDraft>& draft() const { return draft_; }

private:
    Services services_;
    MainQueue mainQueue_;
    QPointer<QDialog> panel_;
    std::optional<VeltoFeedbackDraft> draft_;
    std::unique_ptr<VeltoFeedbackSending> sender_;
    uint64_t submissionGeneration_ = 0;

    // The open panel's controls; all empty without a panel.
    struct Controls {
        QPointer<QCheckBox> includeDiagnosticsButton;
        QPointer<QLabel> statusLabel;
        QPointer<QLineEdit> emailField;
        QPointer<VeltoFeedbackMessageEdit> messageTextView;
        QPointer<QPushButton> sendButton;
        QPointer<QPushButton> gmailButton;
        QPointer<QWidget> actionButtonRow;
        QPointer<QProgressBar> progressIndicator;
    };
    Controls controls_;

    UserDefaults& defaults() const;
    VeltoFeedbackDraft makeDraft(QWidget* window, const std::optional<VeltoFeedbackDocumentFacts>& document) const;
    QDialog* makePanel(const std::string& diagnostics, bool directSendingAvailable, QWidget* parent);
    std::string currentEmail() const;
    std::string currentMessage() const;
    bool includesDiagnostics() const;
    void storeEmail();
    void showStatus(const std::string& text, bool isError);
    void setSending(bool sending);
    void handleSendResult(const VeltoFeedbackResult& result, uint64_t generation);
    void closeFeedback(bool ordersOut);
    void panelFinished(QDialog* finished);
};

} // namespace velto
