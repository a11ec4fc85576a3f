#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <string>

#include "desktop/framework/ActionResponder.hpp"
#include "editor/theme/VeltoThemeDefinition.hpp"

namespace velto {

class VeltoMacCanvasView;

// The status text of the find bar: takes the free width of its row, gives
// way first and elides at the tail.
class VeltoMacFindStatusLabel : public QWidget {
public:
    explicit VeltoMacFindStatusLabel(QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The two-row find bar across the top of a document window: the find field,
// status, previous, next, "Find All" and "Done"; the replacement field,
// "Replace", "Replace All", three option toggles and "Cancel". Every control
// acts on its canvas; the canvas fills the bar through `apply`. Escape in
// either field hides the bar. While focus is in a field the bar forwards
// "Find Next" and "Find Previous" to the canvas, and the Edit menu's cut,
// copy, paste and select-all act on that field.
class VeltoMacFindBar : public QWidget, public ActionResponder {
public:
    // What the bar shows and enables, from the canvas's find state.
    struct ControlState {
        std::string status;
        bool caseSensitive = false;
        bool wholeWord = false;
        bool regularExpression = false;
        bool stepping = false;   // previous and next
        bool findAll = false;
        bool replace = false;
        bool replaceAll = false;
        bool cancel = false;     // shown and enabled while searching
    };

    static constexpr int rowHeight = 25;
    static constexpr int fieldMinimumWidth = 120;
    static constexpr int fieldPreferredWidth = 220;

    VeltoMacFindBar(VeltoMacCanvasView& canvas, const VeltoThemeDefinition& theme, const std::string& query,
                    const std::string& replacement, QWidget* parent = nullptr);

    void apply(const ControlState& state);
    // Recolours the background, border, status and every button but "Done".
    void applyTheme(const VeltoThemeDefinition& theme);
    // Puts a query into the field without sending its action.
    void setQuery(const std::string& query);

    QLineEdit* findField() const { return findField_; }
    QLineEdit* replacementField() const { return replacementField_; }
    VeltoMacFindStatusLabel* statusLabel() const { return status_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* findAllButton() const { return findAll_; }
    QToolButton* replaceButton() const { return replace_; }
    QToolButton* replaceAllButton() const { return replaceAll_; }
    QToolButton* caseButton() const { return case_; }
    QToolButton* wholeWordButton() const { return wholeWord_; }
    QToolButton* regexButton() const { return regex_; }
    QToolButton* cancelButton() const { return cancel_; }
    QToolButton* doneButton() const { return done_; }
    const VeltoThemeDefinition& theme() const { return theme_; }

    bool respondsToAction(std::string_view action) const override;
    bool validateAction(QAction& item) override;
    void performAction(std::string_view action, QAction& item) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field holding the focus, if one does.
    QLineEdit* focusedField() const;

    QPointer<VeltoMacCanvasView> canvas_;
    VeltoThemeDefinition theme_;
    QLineEdit* findField_ = nullptr;
    QLineEdit* replacementField_ = nullptr;
    VeltoMacFindStatusLabel* status_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* findAll_ = nullptr;
    QToolButton* done_ = nullptr;
    QToolButton* replace_ = nullptr;
    QToolButton* replaceAll_ = nullptr;
    QToolButton* case_ = nullptr;
    QToolButton* wholeWord_ = nullptr;
    QToolButton* regex_ = nullptr;
    QToolButton* cancel_ = nullptr;

    QToolButton* makeButton(const char* title, const char* identifier, const char* accessibleName);
    QToolButton* makeOptionButton(const char* title, const char* identifier, const char* accessibleName);
    QLineEdit* makeField(const std::string& text, const char* placeholder, const char* identifier,
                         const char* accessibleName);
    void tintButton(QToolButton& button) const;
};

} // namespace velto
