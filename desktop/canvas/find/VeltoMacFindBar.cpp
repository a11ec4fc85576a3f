/*
 * Builds a two-row strip of find and replace controls and passes input and state between them and
 * the canvas. Clicks and typing go out through connections to canvas methods; state comes back
 * through apply, which sets the status, the toggles and what is enabled. Menu actions arrive by
 * name and go either to the focused field or to the canvas. The canvas is held through a QPointer,
 * so a bar that outlives it sends nothing. The constructor has to create the controls before it
 * calls applyTheme, which dereferences them.
 */
#include "desktop/canvas/find/VeltoMacFindBar.hpp"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "desktop/framework/ActionDispatcher.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto {

namespace {

constexpr double borderWidth = 0.5;
constexpr double borderAlpha = 0.18;
constexpr int rowSpacing = 6;
constexpr int sideInset = 8;
constexpr int topInset = 4;
constexpr int rowGap = 3;

QColor color(const VeltoThemeColorToken& token, std::optional<double> alpha = std::nullopt) {
    return VeltoColors::qColor(VeltoColors::color(token, alpha));
}

// A field that prefers 220 points and gives way down to 120.
class FindField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Only the width is replaced; the height stays QLineEdit's own, so it still follows the font
    // and style. The lower limit of 120 is set in makeField.
    QSize sizeHint() const override {
        return {VeltoMacFindBar::fieldPreferredWidth, QLineEdit::sizeHint().height()};
    }
};

} // namespace

VeltoMacFindStatusLabel::VeltoMacFindStatusLabel(QWidget* parent) : QWidget(parent) {
    // Ignored makes the layout disregard the width of the text, so a long status neither widens
    // the bar nor pushes the buttons along.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void VeltoMacFindStatusLabel::setText(const QString& text) {
    // An unchanged status stops here, sparing a repaint and an accessibility update.
    if (text == text_) return;
    text_ = text;
    setAccessibleDescription(text);
    update();
}

QSize VeltoMacFindStatusLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize VeltoMacFindStatusLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void VeltoMacFindStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The text is shortened at paint time for the current width. text_ and the accessible
    // description keep the whole sentence, and widening the bar brings the hidden part back.
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

VeltoMacFindBar::VeltoMacFindBar(VeltoMacCanvasView& canvas, const VeltoThemeDefinition& theme,
                                 const std::string& query, const std::string& replacement, QWidget* parent)
    : QWidget(parent), canvas_(&canvas), theme_(theme) {
    setObjectName("find-bar");
    setAutoFillBackground(false);

    // Qt's default tab order is the order of creation, so moving these lines changes how the Tab
    // key travels through the bar.
    findField_ = makeField(query, "Find", "find-query", "Find");
    findField_->setClearButtonEnabled(true);
    status_ = new VeltoMacFindStatusLabel(this);
    status_->setObjectName("find-status");
    status_->setAccessibleName("Find status");
    previous_ = makeButton("\u2039", "find-previous", "Previous match");
    next_ = makeButton("\u203A", "find-next", "Next match");
    findAll_ = makeButton("Find All", "find-all", "Find all matches");
    done_ = makeButton("Done", "find-done", "Close Find");
    replacementField_ = makeField(replacement, "Replace with (literal text)", "find-replacement", "Replace with");
    replace_ = makeButton("Replace", "find-replace", "Replace current match");
    replaceAll_ = makeButton("Replace All", "find-replace-all", "Replace all matches");
    case_ = makeOptionButton("Match Case", "find-case", "Case-sensitive search");
    wholeWord_ = makeOptionButton("Whole Word", "find-whole-word", "Whole-word search");
    regex_ = makeOptionButton("Regex", "find-regex", "Regular-expression search");
    auto* spacer = new QWidget(this);
    // An empty widget that takes the slack of the second row, which keeps Cancel at the right
    // edge.
    spacer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cancel_ = makeButton("Cancel", "find-cancel", "Cancel search");

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(sideInset, topInset, sideInset, 0);
    rows->setSpacing(rowGap);
    const auto addRow = [&](std::initializer_list<QWidget*> views, QWidget* stretching) {
        auto* row = new QHBoxLayout;
        row->setSpacing(rowSpacing);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* view : views) {
            // The height is capped at the row's 25 and then fixed: a control that asks for 31 gets
            // 25, one that asks for 19 keeps 19 and is centred in the row.
            view->setFixedHeight(std::min(view->sizeHint().height(), rowHeight));
            row->addWidget(view, view == stretching ? 1 : 0, Qt::AlignVCenter);
        }
        auto* holder = new QWidget(this);
        holder->setFixedHeight(rowHeight);
        // Installing the layout moves the row's controls from the bar to this holder, so a
        // control's parentWidget() is the holder and not the bar.
        holder->setLayout(row);
        rows->addWidget(holder);
    };
    addRow({findField_, status_, previous_, next_, findAll_, done_}, status_);
    addRow({replacementField_, replace_, replaceAll_, case_, wholeWord_, regex_, spacer, cancel_}, spacer);
    // The rows use 4 + 25 + 3 + 25 = 57 points from the top; the stretch takes any height beyond
    // that, so they don't spread apart.
    rows->addStretch(1);

    // Every control acts on the canvas.
    QPointer<VeltoMacCanvasView> target(&canvas);
    // Binds a canvas method to the control that triggers it. The signal's own argument is dropped;
    // the method gets the control as sender, which is how findFieldChanged reads the field's text.
    const auto send = [target](void (VeltoMacCanvasView::*member)(QObject*), QObject* sender) {
        return [target, member, sender] {
            if (target) (target->*member)(sender);
        };
    };
    // textEdited is emitted for the user's edits but not for setText, so setQuery can fill the
    // field without starting a search.
    connect(findField_, &QLineEdit::textEdited, this, send(&VeltoMacCanvasView::findFieldChanged, findField_));
    // Return goes through the same method as typing, so it starts the search again even when the
    // text has not changed.
    connect(findField_, &QLineEdit::returnPressed, this, send(&VeltoMacCanvasView::findFieldChanged, findField_));
    connect(replacementField_, &QLineEdit::textEdited, this,
            send(&VeltoMacCanvasView::findReplacementChanged, replacementField_));
    connect(previous_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::findPrevious, previous_));
    connect(next_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::findNext, next_));
    connect(findAll_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::findAll, findAll_));
    connect(done_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::hideFindBar, done_));
    connect(replace_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::replaceCurrentFindMatch, replace_));
    connect(replaceAll_, &QToolButton::clicked, this,
            send(&VeltoMacCanvasView::replaceAllFindMatches, replaceAll_));
    // clicked is used and not toggled, because setChecked in apply emits toggled; listening to
    // that would turn a refresh of the toggles into a new search.
    for (QToolButton* toggle : {case_, wholeWord_, regex_})
        connect(toggle, &QToolButton::clicked, this, send(&VeltoMacCanvasView::findOptionChanged, toggle));
    connect(cancel_, &QToolButton::clicked, this, send(&VeltoMacCanvasView::cancelFind, cancel_));

    applyTheme(theme);
    // Done is not in applyTheme's list, so it gets its colours here.
    tintButton(*done_);
}

QLineEdit* VeltoMacFindBar::makeField(const std::string& text, const char* placeholder, const char* identifier,
                                      const char* accessibleName) {
    auto* field = new FindField(QString::fromStdString(text), this);
    field->setPlaceholderText(placeholder);
    field->setObjectName(identifier);
    field->setAccessibleName(accessibleName);
    field->setMinimumWidth(fieldMinimumWidth);
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The filter sees the field's key presses before the field does, which lets eventFilter take
    // Escape.
    field->installEventFilter(this);
    return field;
}

QToolButton* VeltoMacFindBar::makeButton(const char* title, const char* identifier, const char* accessibleName) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(title));
    button->setObjectName(identifier);
    button->setAccessibleName(accessibleName);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Buttons take focus by Tab but not by click, so clicking one leaves the focus and the
    // selection in the field.
    button->setFocusPolicy(Qt::TabFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QToolButton* VeltoMacFindBar::makeOptionButton(const char* title, const char* identifier,
                                               const char* accessibleName) {
    QToolButton* button = makeButton(title, identifier, accessibleName);
    button->setCheckable(true);
    return button;
}

// The theme's text on the bar's surface, dimmed while disabled.
void VeltoMacFindBar::tintButton(QToolButton& button) const {
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, color(theme_.text));
    // Has to follow the line above: setColor without a group writes every group, the disabled one
    // included, and would overwrite this dimmed colour.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color(theme_.mutedText, 0.5));
    palette.setColor(QPalette::Button, color(theme_.elevatedSurface));
    button.setPalette(palette);
}

void VeltoMacFindBar::applyTheme(const VeltoThemeDefinition& theme) {
    // Stored first because tintButton reads its colours from theme_, not from the argument.
    theme_ = theme;
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, color(theme.mutedText));
    status_->setPalette(palette);
    for (QToolButton* button : {previous_, next_, findAll_, replace_, replaceAll_, case_, wholeWord_, regex_, cancel_})
        tintButton(*button);
    update();
}

// Copies the canvas's state into the controls in one direction. None of these setters emits
// clicked or textEdited, so a refresh does not call back into the canvas.
void VeltoMacFindBar::apply(const ControlState& state) {
    status_->setText(QString::fromStdString(state.status));
    case_->setChecked(state.caseSensitive);
    wholeWord_->setChecked(state.wholeWord);
    regex_->setChecked(state.regularExpression);
    previous_->setEnabled(state.stepping);
    next_->setEnabled(state.stepping);
    findAll_->setEnabled(state.findAll);
    replace_->setEnabled(state.replace);
    replaceAll_->setEnabled(state.replaceAll);
    // A hidden widget takes no room in a box layout, so the spacer fills the gap while no search
    // runs.
    cancel_->setHidden(!state.cancel);
    cancel_->setEnabled(state.cancel);
}

void VeltoMacFindBar::setQuery(const std::string& query) { findField_->setText(QString::fromStdString(query)); }

void VeltoMacFindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(theme_.elevatedSurface));
    QPen pen(color(theme_.mutedText, borderAlpha));
    pen.setWidthF(borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the rectangle is inset by half the line width, 0.25, to
    // keep the whole 0.5 line within the bar.
    painter.drawRect(QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));
}

bool VeltoMacFindBar::eventFilter(QObject* watched, QEvent* event) {
    const bool isField = watched == findField_ || watched == replacementField_;
    if (isField && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        canvas_ && canvas_->findIsShowing()) {
        // hideFindBar defers the bar's deletion, so this object and the watched field still exist
        // when the call returns. Returning true ends the event here; other keys go on to the
        // field.
        canvas_->hideFindBar(watched);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The edit actions a field can take over. An action missing from this list is not sent to a field,
// even when one has the focus.
bool isFieldEditAction(std::string_view action) {
    return action == "cut:" || action == "copy:" || action == "paste:" || action == "pasteAsPlainText:" ||
           action == "selectAll:";
}

} // namespace

QLineEdit* VeltoMacFindBar::focusedField() const {
    // The window's focus, which an open menu leaves in place.
    QWidget* focus = window()->focusWidget();
    // The cast is valid because the pointer has just been compared with the two fields.
    if (focus && (focus == findField_ || focus == replacementField_)) return static_cast<QLineEdit*>(focus);
    return nullptr;
}

bool VeltoMacFindBar::respondsToAction(std::string_view action) const {
    if (action == "findNext:" || action == "findPrevious:") return true;
    // Edit actions are claimed only while a field has the focus; with the focus elsewhere, "copy:"
    // is not the bar's. The two stepping actions above are claimed regardless of focus.
    return isFieldEditAction(action) && focusedField();
}

bool VeltoMacFindBar::validateAction(QAction& item) {
    const std::string action = ActionDispatcher::actionName(item);
    QLineEdit* field = focusedField();
    // Whatever is not an edit action on a focused field counts as enabled, including "findNext:"
    // and "findPrevious:".
    if (!isFieldEditAction(action) || !field) return true;
    if (action == "cut:") return field->hasSelectedText() && !field->isReadOnly();
    if (action == "copy:") return field->hasSelectedText();
    if (action == "selectAll:") return !field->text().isEmpty();
    // What remains is "paste:" and "pasteAsPlainText:". A clipboard without text, such as one
    // holding just an image, disables both.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return !field->isReadOnly() && clipboard && !clipboard->text().isEmpty();
}

void VeltoMacFindBar::performAction(std::string_view action, QAction& item) {
    // The same focus test as in respondsToAction, made again because the focus decides the target:
    // "cut:" with the caret in the replacement field cuts there and never reaches the canvas.
    if (QLineEdit* field = focusedField(); field && isFieldEditAction(action)) {
        if (action == "cut:") field->cut();
        else if (action == "copy:") field->copy();
        else if (action == "selectAll:") field->selectAll();
        else field->paste(); // a field takes plain text only
        return;
    }
    if (!canvas_) return;
    if (action == "findNext:") canvas_->findNext(&item);
    if (action == "findPrevious:") canvas_->findPrevious(&item);
}

} // namespace velto
