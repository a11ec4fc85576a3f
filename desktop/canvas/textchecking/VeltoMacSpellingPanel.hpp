#pragma once

#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QListWidget;

namespace velto {

// "Spelling and Grammar": the process's small tool window showing the word
// in question and its guesses. Its buttons send their actions to the active
// window's canvas; it never takes the focus from that window.
class VeltoMacSpellingPanel final : public QWidget {
public:
    static VeltoMacSpellingPanel& shared();

    void updateWithMisspelledWord(const std::string& word, const std::vector<std::string>& guesses);
    void bringToFront();

    std::string word() const;
    // The selected guess; empty when none is selected.
    std::string selectedGuess() const;
    QListWidget& guessesForTesting() const { return *guesses_; }
    // The test seam in place of the dispatcher: receives each action sent.
    void (*sendForTesting)(std::string_view action, const std::string& value) = nullptr;

private:
    VeltoMacSpellingPanel();
    void send(std::string_view action, const std::string& value);

    QLineEdit* word_;
    QListWidget* guesses_;
};

} // namespace velto
