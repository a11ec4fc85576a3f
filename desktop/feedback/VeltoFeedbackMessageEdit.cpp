/*
 * Checks text before it enters the editor, on three routes: key presses, pasted or dropped data,
 * and input method commits. Each handler asks admits() about the result of the change, and either
 * calls refuse() or passes the event to the base class.
 */
#include "desktop/feedback/VeltoFeedbackMessageEdit.hpp"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace velto {

bool VeltoFeedbackMessageEdit::admits(const QString& insertion) const {
    const QTextCursor cursor = textCursor();
    QString text = toPlainText();
    // The selection is replaced before measuring, so typing over selected text can fit even at the
    // limit. The size is in UTF-8 bytes: "é" counts as two.
    text.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), insertion);
    return static_cast<std::size_t>(text.toUtf8().size()) <= maximumBytes_;
}

bool VeltoFeedbackMessageEdit::refuse() {
    if (onRefused) onRefused();
    return true;
}

void VeltoFeedbackMessageEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        QString insertion = event->text();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) insertion = QStringLiteral("\n");
        // Backspace and other control characters are not insertions, so deleting still works at
        // the limit.
        const bool inserts = !insertion.isEmpty() && (insertion.front().isPrint() || insertion == QStringLiteral("\n") ||
                                                      insertion == QStringLiteral("\t"));
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (inserts && !command && !admits(insertion)) {
            refuse();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void VeltoFeedbackMessageEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText() && !admits(source->text())) {
        refuse();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void VeltoFeedbackMessageEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is measured; text still being composed passes through.
    if (!event->commitString().isEmpty() && !admits(event->commitString())) {
        refuse();
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace velto
