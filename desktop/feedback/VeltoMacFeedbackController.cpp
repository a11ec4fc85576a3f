/*
 * Runs the feedback panel from opening to closing, with direct sending or a Gmail draft as the two
 * ways out. `showFeedback` sets up the draft, panel, controls and sender together, and
 * `closeFeedback` clears them together. `submissionGeneration_` goes up at both points, so a
 * result or delayed close that belongs to an earlier panel is recognised and dropped. Send results
 * are posted to the main queue before they touch the panel.
 */
#include "desktop/feedback/VeltoMacFeedbackController.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/accessibility/AccessibilityAnnouncer.hpp"
#include "desktop/canvas/VeltoMacCanvasPreference.hpp"
#include "desktop/feedback/VeltoFeedbackMessageEdit.hpp"
#include "desktop/feedback/VeltoFeedbackSubmission.hpp"
#include "platform/bundle/MainBundle.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/plist/PropertyList.hpp"

namespace velto {

namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* smallLabel(const QString& text, double size, QFont::Weight weight) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Changes a copy of the palette and only its WindowText role. PlaceholderText and Text keep their
// colours, so later status changes can still read them from the same label.
void setColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

// Two speech bubbles in the palette's highlight colour.
class FeedbackSymbol final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = palette().color(QPalette::Highlight);
        painter.setPen(QPen(tint, 2.2));
        painter.setBrush(Qt::NoBrush);
        // The outline covers x 3 to 23 and y 6 to 21; the filled bubble starts at 15, 16 and
        // overlaps its corner. Both fit the 38 by 38 size set in `makePanel`.
        painter.drawRoundedRect(QRectF(3, 6, 20, 15), 5, 5);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(15, 16, 20, 15), 5, 5);
    }
};

// The fallback covers a missing dictionary, a missing key and a value that is not text.
std::string bundleString(const std::optional<PropertyList>& info, std::string_view key, std::string_view fallback) {
    if (info)
        if (const PropertyList* value = info->find(key); value != nullptr && value->text() != nullptr)
            return *value->text();
    return std::string(fallback);
}

VeltoFeedbackDraft::Facts standardFacts(const UserDefaults& defaults) {
    const auto info = MainBundle::main().infoDictionary();
    VeltoFeedbackDraft::Facts facts;
    facts.recipient = std::string(VeltoFeedbackDraft::defaultRecipient());
    facts.appVersion = bundleString(info, "CFBundleShortVersionString", "Development build");
    facts.build = bundleString(info, "CFBundleVersion", "unbundled");
    facts.operatingSystem = currentOperatingSystemDescription();
    facts.architecture = std::string(buildArchitecture());
    facts.theme = std::string(displayName(VeltoMacCanvasPreference::themeName(defaults)));
    facts.followsSystemAppearance = VeltoMacCanvasPreference::followsSystemAppearance(defaults);
    return facts;
}

} // namespace

VeltoMacFeedbackController::VeltoMacFeedbackController() : VeltoMacFeedbackController(Services{}) {}

// `mainQueue_` is initialised from `services_`, so `services_` has to be declared before it in the
// class.
VeltoMacFeedbackController::VeltoMacFeedbackController(Services services)
    : services_(std::move(services)), mainQueue_(services_.mainQueue.value_or(MainQueue::standard())) {}

VeltoMacFeedbackController::~VeltoMacFeedbackController() {
    // The completion this may trigger holds only a weak pointer to the controller, so a result
    // delivered after destruction does nothing.
    if (sender_) sender_->cancel();
    // The pointer is null if a parent window has already destroyed the panel, and deleting null
    // has no effect.
    delete panel_.data();
}

VeltoMacFeedbackController& VeltoMacFeedbackController::shared() {
    static VeltoMacFeedbackController controller;
    return controller;
}

UserDefaults& VeltoMacFeedbackController::defaults() const {
    return services_.defaults != nullptr ? *services_.defaults : UserDefaults::standard();
}

VeltoFeedbackDraft VeltoMacFeedbackController::makeDraft(QWidget* window,
                                                         const std::optional<VeltoFeedbackDocumentFacts>& document) const {
    // An injected `baseFacts` replaces the standard facts entirely; the document and window facts
    // below are added in either case.
    VeltoFeedbackDraft::Facts facts = services_.baseFacts ? services_.baseFacts() : standardFacts(defaults());
    // Only the mode, edited flag and byte count are copied, in keeping with the panel's promise to
    // include no file name, path or content.
    if (document) {
        facts.documentMode = document->mode;
        facts.documentEdited = document->edited;
        facts.documentByteCount = document->byteCount;
    }
    if (window != nullptr) {
        facts.windowWidth = window->width();
        facts.windowHeight = window->height();
        facts.displayScale = window->devicePixelRatioF();
    }
    return VeltoFeedbackDraft::make(facts);
}

void VeltoMacFeedbackController::showFeedback(QWidget* parentWindow,
                                              std::optional<VeltoFeedbackDocumentFacts> document) {
    // A visible panel is brought forward instead of rebuilt, so typed text and a running send
    // survive. The new `document` is ignored in that case.
    if (panel_ && panel_->isVisible()) {
        panel_->raise();
        panel_->activateWindow();
        return;
    }
    std::unique_ptr<VeltoFeedbackSending> sender;
    // An injected factory that returns null does not fall back to the bundle's relay. Without a
    // sender the panel still opens, with Send disabled and Gmail available.
    if (services_.makeSender) {
        sender = services_.makeSender();
    } else if (auto relay = VeltoFeedbackRelay::fromMainBundle()) {
        sender = std::move(*relay);
    }
    VeltoFeedbackDraft draft = makeDraft(parentWindow, document);
    // Results still on their way to an earlier panel now carry an old generation and are dropped.
    ++submissionGeneration_;
    if (panel_) panel_->deleteLater();
    // This must come before the sender is moved into `sender_`, since the null test would
    // otherwise see an emptied pointer.
    QDialog* panel = makePanel(draft.diagnostics, sender != nullptr, parentWindow);
    draft_ = std::move(draft);
    panel_ = panel;
    sender_ = std::move(sender);
    // A parented panel blocks only its own window hierarchy. One without a parent has no window to
    // sit over, so it is centred on the primary screen's available area.
    if (parentWindow != nullptr && parentWindow != panel) {
        panel->setWindowModality(Qt::WindowModal);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    // `makePanel` has filled `controls_` by now, so the message field exists.
    controls_.messageTextView->setFocus();
}

// Builds the widgets, connects their signals and replaces `controls_`, but leaves `panel_` to the
// caller. A null parent gives the panel no Qt owner, so the controller has to delete it.
QDialog* VeltoMacFeedbackController::makePanel(const std::string& diagnostics, bool directSendingAvailable,
                                               QWidget* parent) {
    auto* panel = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                          Qt::CustomizeWindowHint);
    panel->setObjectName(QStringLiteral("VeltoFeedbackPanel"));
    panel->setWindowTitle(QStringLiteral("Send Feedback"));
    panel->setFixedSize(640, 600);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(24, 22, 24, 20);
    stack->setSpacing(0);

    // Header.
    auto* header = new QWidget;
    {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto* symbol = new FeedbackSymbol;
        symbol->setFixedSize(38, 38);
        symbol->setAccessibleName(QStringLiteral("Feedback"));
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = new QLabel(QStringLiteral("Help make Velto better"));
        QFont titleFont = title->font();
        titleFont.setPointSizeF(20);
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        texts->addWidget(title);
        auto* subtitle = new QLabel(
            QStringLiteral("Write a note and press Send. Add an email only if you want us to reply."));
        subtitle->setWordWrap(true);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }
    stack->addWidget(header);
    stack->addSpacing(18);

    stack->addWidget(smallLabel(QStringLiteral("Email (optional)"), 11, QFont::Medium));
    stack->addSpacing(4);
    // Filled from the key that `storeEmail` writes, so the last address used comes back.
    auto* email = new QLineEdit(qText(defaults().text(emailDefaultsKey).value_or("")));
    email->setObjectName(qText(emailDefaultsKey));
    email->setPlaceholderText(QStringLiteral("Optional — so we can reply"));
    email->setAccessibleName(QStringLiteral("Email (optional)"));
    stack->addWidget(email);
    stack->addSpacing(12);

    stack->addWidget(smallLabel(QStringLiteral("Your feedback"), 11, QFont::Medium));
    stack->addSpacing(4);
    // Uses the same constant that `VeltoFeedbackSubmission::make` checks, so the editor and the
    // submission share one limit.
    auto* message = new VeltoFeedbackMessageEdit(VeltoFeedbackSubmission::maximumMessageBytes);
    message->setObjectName(QStringLiteral("VeltoFeedbackMessage"));
    message->setAccessibleName(QStringLiteral("Feedback message"));
    message->setFixedHeight(128);
    // The text states 4096 / 1024 = 4 KiB by hand and must follow any change to
    // `maximumMessageBytes`.
    message->onRefused = [this] { showStatus("Feedback messages are limited to 4 KiB.", true); };
    stack->addWidget(message);
    stack->addSpacing(12);

    stack->addWidget(smallLabel(QStringLiteral("Diagnostic details"), 11, QFont::Medium));
    stack->addSpacing(4);
    // Shows the same draft string that `sendFeedback` passes on. It is read-only, so what the user
    // sees is what goes out.
    auto* details = new QPlainTextEdit(qText(diagnostics));
    details->setObjectName(QStringLiteral("VeltoFeedbackDiagnostics"));
    details->setAccessibleName(QStringLiteral("Diagnostic details"));
    details->setReadOnly(true);
    details->setFixedHeight(104);
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(11.5);
    details->setFont(mono);
    stack->addWidget(details);
    stack->addSpacing(8);

    auto* include = new QCheckBox(QStringLiteral("Include diagnostic details with feedback"));
    include->setObjectName(QStringLiteral("VeltoFeedbackIncludeDiagnostics"));
    include->setChecked(true);
    stack->addWidget(include);
    stack->addSpacing(3);
    auto* privacy = smallLabel(QStringLiteral("Your email is saved on this computer. No file name, path, selection, or "
                                              "document content is included."),
                               11, QFont::Normal);
    privacy->setWordWrap(true);
    stack->addWidget(privacy);
    stack->addSpacing(8);

    auto* statusRow = new QWidget;
    auto* progress = new QProgressBar;
    auto* status = new QLabel;
    {
        auto* row = new QHBoxLayout(statusRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(7);
        // Equal minimum and maximum turn the bar into a busy indicator with no percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(14, 14);
        progress->hide();
        row->addWidget(progress);
        status->setObjectName(QStringLiteral("VeltoFeedbackStatus"));
        QFont font = status->font();
        font.setPointSizeF(11);
        status->setFont(font);
        row->addWidget(status, 1);
    }
    if (directSendingAvailable) {
        setColor(*status, status->palette().color(QPalette::PlaceholderText));
    } else {
        status->setText(QStringLiteral("Direct sending is unavailable in this build."));
        setColor(*status, Qt::red);
    }
    stack->addWidget(statusRow);
    stack->addSpacing(6);

    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("VeltoFeedbackActions"));
    auto* gmail = new QPushButton(QStringLiteral("Open in Gmail"));
    auto* nevermind = new QPushButton(QStringLiteral("Nevermind"));
    auto* send = new QPushButton(QStringLiteral("Send"));
    {
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(gmail);
        row->addStretch(1);
        row->addWidget(nevermind);
        row->addWidget(send);
    }
    gmail->setObjectName(QStringLiteral("VeltoFeedbackOpenGmail"));
    nevermind->setObjectName(QStringLiteral("VeltoFeedbackNevermind"));
    send->setObjectName(QStringLiteral("VeltoFeedbackSend"));
    send->setDefault(true);
    send->setEnabled(directSendingAvailable);
    stack->addWidget(actions);
    stack->addStretch(1);

    connect(gmail, &QPushButton::clicked, this, [this] { openGmail(); });
    connect(nevermind, &QPushButton::clicked, this, [this] { closePanel(); });
    connect(send, &QPushButton::clicked, this, [this] { sendFeedback(); });
    // Covers closing by the window's close button or Escape. The lambda carries its own panel, so
    // `panelFinished` can tell a late signal of a replaced panel from one of the current panel.
    connect(panel, &QDialog::finished, this, [this, panel] { panelFinished(panel); });

    // The values are matched by position, so this order must follow the field order of the
    // controls structure.
    controls_ = {include, status, email, message, send, gmail, actions, progress};
    return panel;
}

// With no panel the control is null and the result is empty, as in `currentMessage`.
std::string VeltoMacFeedbackController::currentEmail() const {
    return controls_.emailField ? controls_.emailField->text().toStdString() : std::string();
}

std::string VeltoMacFeedbackController::currentMessage() const {
    return controls_.messageTextView ? controls_.messageTextView->toPlainText().toStdString() : std::string();
}

bool VeltoMacFeedbackController::includesDiagnostics() const {
    // Without a checkbox the answer is true, matching its initial checked state.
    return !controls_.includeDiagnosticsButton || controls_.includeDiagnosticsButton->isChecked();
}

// An empty field is stored too, so clearing the address also replaces the saved one.
void VeltoMacFeedbackController::storeEmail() { defaults().set(emailDefaultsKey, PropertyList(currentEmail())); }

void VeltoMacFeedbackController::showStatus(const std::string& text, bool isError) {
    if (controls_.statusLabel) {
        controls_.statusLabel->setText(qText(text));
        // The muted colour is read from PlaceholderText, which `setColor` leaves alone, so it can
        // be restored after an error turned the label red.
        setColor(*controls_.statusLabel, isError ? QColor(Qt::red) : controls_.statusLabel->palette().color(QPalette::PlaceholderText));
    }
    // The label may be updated without a panel, but nothing is announced unless one is open.
    if (!panel_) return;
    if (services_.announce) services_.announce(text);
    else AccessibilityAnnouncer::shared().announce(text, AnnouncementPriority::medium);
}

void VeltoMacFeedbackController::setSending(bool sending) {
    // Nevermind is left out on purpose of this list's effect: it stays enabled during a send, and
    // closing through it cancels the operation.
    for (QWidget* control : {static_cast<QWidget*>(controls_.sendButton.data()), static_cast<QWidget*>(controls_.emailField.data()),
                             static_cast<QWidget*>(controls_.includeDiagnosticsButton.data()),
                             static_cast<QWidget*>(controls_.gmailButton.data())})
        if (control != nullptr) control->setEnabled(!sending);
    if (controls_.messageTextView) controls_.messageTextView->setReadOnly(sending);
    if (controls_.progressIndicator) controls_.progressIndicator->setVisible(sending);
    // Ending a send sets no text here; the caller shows the outcome afterwards.
    if (sending) showStatus("Sending feedback…", false);
}

void VeltoMacFeedbackController::sendFeedback() {
    if (!sender_ || !draft_) {
        showStatus("Direct feedback is unavailable in this build. Use Open in Gmail instead.", true);
        return;
    }
    storeEmail();
    // Taken before the send starts, so the result stays tied to the panel that asked for it.
    const uint64_t generation = submissionGeneration_;
    setSending(true);
    // The completion can outlive the controller, so it holds a weak pointer and its own copy of
    // the queue instead of using `this`.
    QPointer<VeltoMacFeedbackController> weak(this);
    MainQueue mainQueue = mainQueue_;
    sender_->send(currentMessage(), currentEmail(),
                  includesDiagnostics() ? std::optional<std::string>(draft_->diagnostics) : std::nullopt,
                  [weak, generation, mainQueue](const VeltoFeedbackResult& result) {
                      // The relay can complete before `send` returns, so the result is posted
                      // rather than handled inside the callback. It is captured by value because
                      // the reference need not outlast the call.
                      mainQueue.async([weak, generation, result] {
                          if (weak) weak->handleSendResult(result, generation);
                      });
                  });
}

void VeltoMacFeedbackController::handleSendResult(const VeltoFeedbackResult& result, uint64_t generation) {
    // If a send starts at generation 3 and the panel closes, the generation becomes 4 and the
    // result carrying 3 is dropped, including the `cancelled` one that closing causes.
    if (generation != submissionGeneration_ || !panel_) return;
    if (!result) {
        // The sender, draft and typed text are kept, so the user can press Send again.
        setSending(false);
        showStatus(result.error().userMessage(), true);
        return;
    }
    // `setSending(false)` would enable the fields again, so the finished state is set control by
    // control: inputs stay locked and the buttons disappear.
    if (controls_.progressIndicator) controls_.progressIndicator->hide();
    if (controls_.emailField) controls_.emailField->setEnabled(false);
    if (controls_.includeDiagnosticsButton) controls_.includeDiagnosticsButton->setEnabled(false);
    if (controls_.messageTextView) controls_.messageTextView->setReadOnly(true);
    if (controls_.actionButtonRow) controls_.actionButtonRow->hide();
    // From here `sendFeedback` finds no sender, and the delayed close has nothing left to cancel.
    sender_.reset();
    showStatus("Sent. Thank you! ❤️", false);
    // This has to follow `showStatus`, which would put the muted colour back over the stronger
    // one.
    if (controls_.statusLabel) {
        QFont font = controls_.statusLabel->font();
        font.setPointSizeF(13);
        font.setWeight(QFont::DemiBold);
        controls_.statusLabel->setFont(font);
        setColor(*controls_.statusLabel, controls_.statusLabel->palette().color(QPalette::Text));
    }
    QPointer<VeltoMacFeedbackController> weak(this);
    mainQueue_.asyncAfter(closeDelay, [weak, generation] {
        // The user may close the panel, or open another, during the delay. Either changes the
        // generation, so this closes only the panel that showed the thanks.
        if (weak && weak->submissionGeneration_ == generation && weak->panel_) weak->closeFeedback(true);
    });
}

// Needs the draft but no sender, so it also works where direct sending is unavailable.
void VeltoMacFeedbackController::openGmail() {
    storeEmail();
    if (!draft_) {
        showStatus("Velto could not build the feedback draft URL.", true);
        return;
    }
    const QUrl url(qText(draft_->gmailURL(currentMessage(), currentEmail(), includesDiagnostics())),
                   QUrl::StrictMode);
    if (!url.isValid()) {
        showStatus("Velto could not build the feedback draft URL.", true);
        return;
    }
    const bool opened = services_.openURL ? services_.openURL(url) : QDesktopServices::openUrl(url);
    // The panel closes only once the link has been opened; on failure it stays, with the message
    // intact.
    if (opened) closeFeedback(true);
    else showStatus("Velto could not open Gmail. Your feedback is still here.", true);
}

void VeltoMacFeedbackController::closePanel() {
    if (panel_) closeFeedback(true);
}

// Ends the current panel; a repeated call returns at once. The email is saved first because it is
// read from `controls_`, cleared below. The generation goes up before `cancel`, so the resulting
// `cancelled` result is not shown. `ordersOut` is false when the dialog has already finished by
// itself.
void VeltoMacFeedbackController::closeFeedback(bool ordersOut) {
    if (!panel_) return;
    storeEmail();
    ++submissionGeneration_;
    if (sender_) sender_->cancel();
    QDialog* panel = panel_;
    // Cleared before hiding, so a `finished` signal from this panel no longer matches in
    // `panelFinished` and cannot close twice.
    panel_ = nullptr;
    if (ordersOut) panel->hide();
    // Deletion is deferred because this can run inside a signal from the panel or one of its
    // buttons.
    panel->deleteLater();
    draft_.reset();
    controls_ = {};
    sender_.reset();
}

void VeltoMacFeedbackController::panelFinished(QDialog* finished) {
    // A panel that is already closed or replaced differs from `panel_` and is ignored, which
    // protects the current one.
    if (finished == panel_) closeFeedback(false);
}

} // namespace velto
