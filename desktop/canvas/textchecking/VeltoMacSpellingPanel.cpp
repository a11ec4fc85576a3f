/*
 * Shows one misspelled word above a list of guesses and turns button clicks into named actions.
 * updateWithMisspelledWord replaces both contents and bringToFront makes the window visible. A
 * click then passes through send, which gives the action to the test function if one is set, or
 * else performs it on a temporary QAction that carries the value as its data.
 */
#include "desktop/canvas/textchecking/VeltoMacSpellingPanel.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/framework/ActionDispatcher.hpp"
#include "platform/spelling/VeltoSpellChecker.hpp"

namespace velto {

// The panel is created on first use and never deleted, so no widget destructor runs during static
// destruction, when the QApplication may already be gone.
VeltoMacSpellingPanel& VeltoMacSpellingPanel::shared() {
    static auto* panel = new VeltoMacSpellingPanel();
    return *panel;
}

VeltoMacSpellingPanel::VeltoMacSpellingPanel()
    : QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus), word_(new QLineEdit(this)),
      guesses_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Spelling and Grammar"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    word_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(word_);
    layout->addWidget(guesses_);
    auto* buttons = new QHBoxLayout();
    const auto button = [&](const char* title, auto onClick) {
        auto* added = new QPushButton(QString::fromUtf8(title), this);
        connect(added, &QPushButton::clicked, this, onClick);
        buttons->addWidget(added);
    };
    button("Change", [this] {
        const std::string guess = selectedGuess();
        // Without a selected guess the click sends nothing.
        if (!guess.empty()) send("changeSpelling:", guess);
    });
    button("Ignore", [this] { send("ignoreSpelling:", {}); });
    button("Find Next", [this] { send("showSpellingAndGrammar:", {}); });
    button("Learn", [this] {
        // An empty word is not learned, but the check action below is still sent.
        if (const std::string learned = word(); !learned.empty()) VeltoSpellChecker::shared()->learnWord(learned);
        send("checkSpellingAndGrammar:", {});
    });
    layout->addLayout(buttons);
}

void VeltoMacSpellingPanel::updateWithMisspelledWord(const std::string& word, const std::vector<std::string>& guesses) {
    word_->setText(QString::fromStdString(word));
    guesses_->clear();
    for (const auto& guess : guesses) guesses_->addItem(QString::fromStdString(guess));
}

void VeltoMacSpellingPanel::bringToFront() {
    show();
    raise();
}

std::string VeltoMacSpellingPanel::word() const { return word_->text().toStdString(); }

std::string VeltoMacSpellingPanel::selectedGuess() const {
    // A list can have a current item that is not selected, so both are tested before its text
    // counts as a guess.
    const QListWidgetItem* item = guesses_->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

void VeltoMacSpellingPanel::send(std::string_view action, const std::string& value) {
    if (sendForTesting) {
        sendForTesting(action, value);
        return;
    }
    QAction item;
    ActionDispatcher::setActionName(item, action);
    item.setData(QString::fromStdString(value));
    ActionDispatcher().perform(item);
}

} // namespace velto
