/*
 * Drives the feedback panel through its real widgets with the outside world replaced: the sender,
 * clock, browser, announcements and system facts come from the test's Fixture. showFeedback opens
 * the panel, a click on the send button hands the text to a FakeSender, and the test then calls
 * the stored completion itself to choose the outcome. Results and the delayed close run on a
 * manual scheduler, so a test has to call advance before it can see them. Widgets are found by
 * object name, and only while a panel is open.
 */
#include "desktop/feedback/VeltoMacFeedbackController.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "desktop/feedback/VeltoFeedbackMessageEdit.hpp"
#include "desktop/tests/settings/SettingsTestSupport.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

// A sender that keeps each completion for the test to call.
struct FakeSender final : VeltoFeedbackSending {
    struct Sent {
        std::string message;
        std::string email;
        std::optional<std::string> diagnostics;
        Completion completion;
    };
    // Shared so that the records can outlive the sender: the controller owns the sender and may
    // destroy it while a test still needs its completions and cancel count.
    std::shared_ptr<std::vector<Sent>> sent = std::make_shared<std::vector<Sent>>();
    std::shared_ptr<int> cancels = std::make_shared<int>(0);

    void send(std::string_view message, std::string_view email, const std::optional<std::string>& diagnostics,
              Completion completion) override {
        // The views may point at text that dies with the call, so copies are kept. The completion
        // is stored and not run, which leaves the panel in its sending state until the test acts.
        sent->push_back({std::string(message), std::string(email), diagnostics, std::move(completion)});
    }
    void cancel() override { ++*cancels; }
};

// The services capture this, so a Fixture must stay where it was built. controller is declared
// last because its callbacks use the members above it: they exist before it and are still alive
// when it is destroyed.
struct Fixture {
    testing::TestDefaults store;
    std::shared_ptr<std::vector<FakeSender::Sent>> sent;
    std::shared_ptr<int> cancels;
    bool senderAvailable = true;
    std::vector<std::string> announcements;
    std::vector<QUrl> opened;
    bool browserOpens = true;
    VeltoMacFeedbackController controller{VeltoMacFeedbackController::Services{
        &store.defaults,
        [this]() -> std::unique_ptr<VeltoFeedbackSending> {
            // A null sender is how a build without direct sending looks to the controller. The
            // flag is read when the factory runs, so a test has to clear it before showFeedback.
            if (!senderAvailable) return nullptr;
            auto sender = std::make_unique<FakeSender>();
            sent = sender->sent;
            cancels = sender->cancels;
            return sender;
        },
        MainQueue(store.scheduler),
        [this](const QUrl& url) {
            opened.push_back(url);
            return browserOpens;
        },
        [this](const std::string& text) { announcements.push_back(text); },
        [] {
            VeltoFeedbackDraft::Facts facts;
            facts.recipient = "feedback@example.test";
            facts.appVersion = "1.0";
            facts.build = "7";
            facts.operatingSystem = "Linux: Test (kernel 1)";
            facts.architecture = "x86_64";
            facts.theme = "VeltoDark";
            return facts;
        }}};

    // Gives null when no panel is open or no child has that name and type. The helpers below
    // dereference the result unchecked, so they may be used only with the panel open.
    template <typename T> T* find(const char* name) {
        return controller.panel() ? controller.panel()->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }
    QString status() { return find<QLabel>("VeltoFeedbackStatus")->text(); }
    VeltoFeedbackMessageEdit* message() { return find<VeltoFeedbackMessageEdit>("VeltoFeedbackMessage"); }
    void advance(double seconds) { store.scheduler->advance(seconds); }
    void sendMessage(const QString& text) {
        message()->setPlainText(text);
        find<QPushButton>("VeltoFeedbackSend")->click();
    }
};

class VeltoMacFeedbackControllerTest : public ::testing::Test {
protected:
    // Qt needs a QApplication before the first widget is created. This runs once, ahead of the
    // suite's tests.
    static void SetUpTestSuite() { testing::ensureApplication(); }
};

TEST_F(VeltoMacFeedbackControllerTest, PanelWithoutADocumentOrRelay) {
    Fixture fixture;
    fixture.senderAvailable = false;
    fixture.controller.showFeedback();
    QDialog* panel = fixture.controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Send Feedback");
    EXPECT_EQ(panel->size(), QSize(640, 600));
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(fixture.controller.draft()->diagnostics.ends_with("Document: None"));
    EXPECT_EQ(fixture.status(), "Direct sending is unavailable in this build.");
    EXPECT_FALSE(fixture.find<QPushButton>("VeltoFeedbackSend")->isEnabled());
    EXPECT_TRUE(fixture.announcements.empty()) << "the initial text is not announced";
}

TEST_F(VeltoMacFeedbackControllerTest, SuccessLocksTheInputsAndClosesOneSecondLater) {
    Fixture fixture;
    fixture.store.defaults.set(VeltoMacFeedbackController::emailDefaultsKey, std::string("me@example.test"));
    fixture.controller.showFeedback();
    EXPECT_EQ(fixture.find<QLineEdit>("VeltoFeedbackEmail")->text(), "me@example.test");
    fixture.find<QCheckBox>("VeltoFeedbackIncludeDiagnostics")->setChecked(false);
    fixture.sendMessage("Works well");
    ASSERT_EQ(fixture.sent->size(), 1u);
    EXPECT_EQ(fixture.sent->at(0).message, "Works well");
    EXPECT_EQ(fixture.sent->at(0).email, "me@example.test");
    EXPECT_FALSE(fixture.sent->at(0).diagnostics) << "the check box is off";
    EXPECT_EQ(fixture.status(), "Sending feedback…");
    EXPECT_TRUE(fixture.message()->isReadOnly());

    fixture.sent->at(0).completion(std::string("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    // Advancing by zero runs what is due now without moving towards the one-second close.
    fixture.advance(0);
    EXPECT_EQ(fixture.status(), "Sent. Thank you! ❤️");
    EXPECT_FALSE(fixture.find<QLineEdit>("VeltoFeedbackEmail")->isEnabled());
    EXPECT_FALSE(fixture.find<QCheckBox>("VeltoFeedbackIncludeDiagnostics")->isEnabled());
    EXPECT_TRUE(fixture.message()->isReadOnly());
    EXPECT_TRUE(fixture.find<QWidget>("VeltoFeedbackActions")->isHidden());

    // Asking again within the delay only brings the same panel forward.
    QDialog* panel = fixture.controller.panel();
    fixture.controller.showFeedback();
    EXPECT_EQ(fixture.controller.panel(), panel);
    fixture.advance(0.9);
    EXPECT_NE(fixture.controller.panel(), nullptr);
    // 0.9 + 0.2 = 1.1 seconds after the success, past the one-second delay. Showing the panel
    // again in between did not cancel the close.
    fixture.advance(0.2);
    EXPECT_EQ(fixture.controller.panel(), nullptr);
}

TEST_F(VeltoMacFeedbackControllerTest, FailureShowsTheMessageAndReturnsToIdle) {
    Fixture fixture;
    fixture.controller.showFeedback();
    fixture.sendMessage("Hello");
    fixture.sent->at(0).completion(std::unexpected(
        VeltoFeedbackRelayFailure{VeltoFeedbackRelayFailure::Kind::rejected, VeltoFeedbackRelayText::tooMany}));
    fixture.advance(0);
    EXPECT_EQ(fixture.status().toStdString(), VeltoFeedbackRelayText::tooMany);
    EXPECT_EQ(fixture.announcements.back(), VeltoFeedbackRelayText::tooMany);
    EXPECT_FALSE(fixture.message()->isReadOnly());
    EXPECT_TRUE(fixture.find<QPushButton>("VeltoFeedbackSend")->isEnabled());
    EXPECT_EQ(fixture.message()->toPlainText(), "Hello") << "nothing typed is lost";
    fixture.sendMessage("Hello again");
    // A count of 2 in this list means the first sender was reused: a new one would have replaced
    // sent with a list of its own, holding 1.
    EXPECT_EQ(fixture.sent->size(), 2u);
}

TEST_F(VeltoMacFeedbackControllerTest, ClosingWhileSendingCancelsAndStoresTheEmail) {
    Fixture fixture;
    fixture.controller.showFeedback();
    fixture.find<QLineEdit>("VeltoFeedbackEmail")->setText("typed@example.test");
    fixture.sendMessage("Hello");
    // These hold this sender's records directly, so the checks below do not depend on what the
    // controller does with the sender once the panel closes.
    const auto sent = fixture.sent;
    const auto cancels = fixture.cancels;
    fixture.find<QPushButton>("VeltoFeedbackNevermind")->click();
    EXPECT_EQ(fixture.controller.panel(), nullptr);
    EXPECT_EQ(*cancels, 1);
    EXPECT_EQ(fixture.store.defaults.text(VeltoMacFeedbackController::emailDefaultsKey), "typed@example.test");
    const std::size_t announced = fixture.announcements.size();
    // A success that arrives after the panel has gone. The two seconds that follow reach past the
    // one-second close, so a leftover status or timer would have time to show itself.
    sent->at(0).completion(std::string("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    fixture.advance(2);
    EXPECT_EQ(fixture.announcements.size(), announced) << "no status appears later";
}

TEST_F(VeltoMacFeedbackControllerTest, NewPanelAfterClosingByHandStaysOpen) {
    Fixture fixture;
    fixture.controller.showFeedback();
    fixture.sendMessage("Hello");
    fixture.sent->at(0).completion(std::string("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    fixture.advance(0);
    fixture.controller.panel()->reject(); // the close button
    EXPECT_EQ(fixture.controller.panel(), nullptr);
    fixture.controller.showFeedback();
    QDialog* second = fixture.controller.panel();
    ASSERT_NE(second, nullptr);
    // Past the moment when the first panel's close was due: that pending close must not act on
    // whichever panel happens to be open.
    fixture.advance(2);
    EXPECT_EQ(fixture.controller.panel(), second);
}

TEST_F(VeltoMacFeedbackControllerTest, MessageEditsPastTheLimitAreRefusedWhole) {
    Fixture fixture;
    fixture.controller.showFeedback();
    auto* message = fixture.message();
    // The text here is ASCII, so characters equal bytes: 4,000 + 97 = 4,097 is one over the limit,
    // and 4,000 + 96 = 4,096 just fits.
    message->setPlainText(QString(4000, u'a'));
    message->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QString(97, u'b'));
    message->paste();
    EXPECT_EQ(message->toPlainText().size(), 4000) << "nothing truncated";
    EXPECT_EQ(fixture.status(), "Feedback messages are limited to 4 KiB.");
    QApplication::clipboard()->setText(QString(96, u'b'));
    message->paste();
    EXPECT_EQ(message->toPlainText().size(), 4096);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(message, &typed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(message, &enter);
    EXPECT_EQ(message->toPlainText().size(), 4096) << "typing is refused too";
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(message, &erase);
    EXPECT_EQ(message->toPlainText().size(), 4095) << "deleting is always allowed";
}

TEST_F(VeltoMacFeedbackControllerTest, GmailOpensAndClosesOrKeepsThePanelOnFailure) {
    Fixture fixture;
    fixture.controller.showFeedback();
    // The browser callback returns this value, and the controller closes the panel only when it is
    // true. On failure the panel has to stay, as the typed text would go with it.
    fixture.browserOpens = false;
    fixture.message()->setPlainText("a+b & c");
    fixture.find<QPushButton>("VeltoFeedbackOpenGmail")->click();
    ASSERT_EQ(fixture.opened.size(), 1u);
    EXPECT_EQ(fixture.opened[0].host(), "mail.google.com");
    EXPECT_EQ(fixture.status(), "Velto could not open Gmail. Your feedback is still here.");
    ASSERT_NE(fixture.controller.panel(), nullptr);
    fixture.browserOpens = true;
    fixture.find<QPushButton>("VeltoFeedbackOpenGmail")->click();
    EXPECT_EQ(fixture.controller.panel(), nullptr);
}

} // namespace
} // namespace velto
