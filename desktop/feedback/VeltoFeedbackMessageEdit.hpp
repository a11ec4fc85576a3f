#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <functional>

namespace velto {

// The feedback message editor: a change that would take the text past the
// byte limit (typed, pasted, dropped or committed by an input method) is
// refused whole and reported, never truncated.
class VeltoFeedbackMessageEdit : public QPlainTextEdit {
public:
    explicit VeltoFeedbackMessageEdit(std::size_t maximumBytes, QWidget* parent = nullptr)
        : QPlainTextEdit(parent), maximumBytes_(maximumBytes) {}

    std::function<void()> onRefused;

    // Whether replacing the selection with `insertion` stays within the limit.
    bool admits(const QString& insertion) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    std::size_t maximumBytes_;
    bool refuse();
};

} // namespace velto
