/*
 * A floating panel with two alternative contents: a text field for a link destination, and a row
 * of menus and alignment buttons for a table. show picks the content from its subject and sets the
 * panel's size, then place puts the panel next to the construct, so they are called in that order.
 * What the user enters leaves through onDestination and onTableCommand; the panel does not change
 * the document itself, and its checked and enabled states come from the next subject it is shown.
 */
#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

#include "desktop/canvas/chrome/VeltoMacFormatBarControls.hpp"
#include "desktop/canvas/zen/VeltoMacZenAccessible.hpp"
#include "editor/commands/features/TableEditing.hpp"

namespace velto {

namespace {

// The vertical gap to the construct and to the host's top and bottom edges; edgeInset is the one
// for the sides.
constexpr double margin = 4;
constexpr double edgeInset = 8;
constexpr double symbolSide = 12.5;

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct AlignmentButton {
    TableColumnAlignment alignment;
    std::string_view symbol;
    const char* title;
    TableEditCommand command;
};

constexpr AlignmentButton alignmentButtons[] = {
    {TableColumnAlignment::left, "text.alignleft", "Align Left", TableEditCommand::alignLeft},
    {TableColumnAlignment::center, "text.aligncenter", "Align Center", TableEditCommand::alignCenter},
    {TableColumnAlignment::right, "text.alignright", "Align Right", TableEditCommand::alignRight},
};

} // namespace

// A destination too long for the field shows its start and its end around an
// ellipsis until the user edits it; editing shows the text itself.
class VeltoMacConstructControl::DestinationField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QString shownText() const {
        // While editing, the real text must show, since the cursor and selection are positioned in
        // it.
        if (hasFocus()) return text();
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QString shown = shownText();
        // Text that fits, text being edited and an empty field all take the normal path, which
        // also draws the cursor and the placeholder.
        if (shown == text()) return QLineEdit::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    // Where the line edit draws its text: its contents less its own margins.
    QRect textArea() const {
        QStyleOptionFrame option;
        initStyleOption(&option);
        constexpr int horizontalMargin = 2; // the line edit's own, on each side
        return style()
            ->subElementRect(QStyle::SE_LineEditContents, &option, this)
            .marginsRemoved(textMargins())
            .adjusted(horizontalMargin, 0, -horizontalMargin, 0);
    }
};

// Builds both contents once and leaves them hidden; show later switches between them. The
// rectangle passed in is not used, since show and place set size and position.
VeltoMacConstructControl::VeltoMacConstructControl(const QRectF&, QWidget* parent) : QWidget(parent) {
    setGeometry(0, 0, static_cast<int>(initialWidth), static_cast<int>(height));
    setAttribute(Qt::WA_TranslucentBackground);
    VeltoMacZenAccessible::installFactory();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    field_ = new DestinationField(this);
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->setStyleSheet(QStringLiteral("background: transparent;"));
    field_->setPlaceholderText(QStringLiteral("Destination"));
    field_->setAccessibleName(QStringLiteral("Link destination"));
    QFont font = field_->font();
    font.setPointSizeF(11.5);
    field_->setFont(font);
    // Only Return sends the text; leaving the field sends nothing.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (onDestination) onDestination(field_->text().toStdString());
    });
    auto* fieldBox = new QHBoxLayout;
    fieldBox->setContentsMargins(12, 0, 12, 0);
    fieldBox->addWidget(field_);
    layout->addLayout(fieldBox);

    tableRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(tableRow_);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(2);
    rowMenu_ = makeMenu(QStringLiteral("Row"), TableEditCommandGroup::row, 58);
    columnMenu_ = makeMenu(QStringLiteral("Column"), TableEditCommandGroup::column, 74);
    dataMenu_ = makeMenu(QStringLiteral("Data"), TableEditCommandGroup::clipboard, 58);
    for (QComboBox* menu : {rowMenu_, columnMenu_, dataMenu_}) row->addWidget(menu);
    auto* alignmentRow = new QWidget(tableRow_);
    auto* alignments = new QHBoxLayout(alignmentRow);
    alignments->setContentsMargins(0, 0, 0, 0);
    alignments->setSpacing(1);
    alignmentRow->setFixedWidth(77);
    for (const AlignmentButton& entry : alignmentButtons) {
        auto* button = new QToolButton(alignmentRow);
        button->setAutoRaise(true);
        button->setCheckable(true);
        // A click must not take keyboard focus away from the canvas.
        button->setFocusPolicy(Qt::NoFocus);
        button->setObjectName(toQString(rawValue(entry.alignment)));
        button->setToolTip(QString::fromUtf8(entry.title));
        button->setAccessibleName(QString::fromUtf8(entry.title));
        // Set before tinting, because tintSymbol is given only the button and not the symbol's
        // name. changeEvent relies on it again later.
        button->setProperty(symbolNameProperty, toQString(entry.symbol));
        tintSymbol(*button, *this, symbolSide);
        button->setMinimumHeight(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        const TableEditCommand command = entry.command;
        // The checked state follows the context, not the click.
        connect(button, &QToolButton::clicked, this, [this, button, command] {
            // Qt has already toggled a checkable button when clicked arrives, so this flips it
            // back. The command's result reaches the button through the next show.
            button->setChecked(!button->isChecked());
            if (onTableCommand) onTableCommand(command);
        });
        alignments->addWidget(button);
        alignmentButtons_[entry.alignment] = button;
    }
    row->addWidget(alignmentRow);
    layout->addWidget(tableRow_);
    field_->setVisible(false);
    tableRow_->setVisible(false);
    setVisible(false);
}

// Builds a pull-down from a combo box: item 0 is the title and carries no data, and the commands
// of the group follow with their raw values as data.
QComboBox* VeltoMacConstructControl::makeMenu(const QString& title, TableEditCommandGroup group, int width) {
    auto* menu = new QComboBox(this);
    menu->setFocusPolicy(Qt::NoFocus);
    menu->setFrame(false);
    menu->addItem(title);
    // The parameters title and group hide the functions of the same names, hence the velto::
    // qualifiers in the loop.
    for (TableEditCommand command : allTableEditCommands)
        if (velto::group(command) == group) menu->addItem(toQString(velto::title(command)), toQString(rawValue(command)));
    menu->setCurrentIndex(0);
    menu->setFixedWidth(width);
    menu->setAccessibleName(QStringLiteral("Table ") + title + QStringLiteral(" commands"));
    // activated reports only the user's choices, so setting the index from code does not run a
    // command.
    connect(menu, &QComboBox::activated, this, [this, menu](int index) { tableCommandChosen(*menu, index); });
    return menu;
}

void VeltoMacConstructControl::tableCommandChosen(QComboBox& menu, int index) {
    const QVariant data = menu.itemData(index);
    // The title item has no string data, so choosing it does nothing.
    if (data.typeId() != QMetaType::QString) return;
    const auto command = tableEditCommandFromRawValue(data.toString().toStdString());
    if (!command) return;
    // Back to the title before the command runs, so the box reads as a menu again and not as a
    // chosen value.
    menu.setCurrentIndex(0);
    if (onTableCommand) onTableCommand(*command);
}

QToolButton* VeltoMacConstructControl::alignmentButton(TableColumnAlignment alignment) const {
    const auto found = alignmentButtons_.find(alignment);
    return found == alignmentButtons_.end() ? nullptr : found->second;
}

// Both contents, whichever of them is showing.
std::vector<QWidget*> VeltoMacConstructControl::contentViews() const { return {field_, tableRow_}; }

void VeltoMacConstructControl::show(std::optional<Subject> subject) {
    // Set even when the subject is unchanged, because place or the canvas may have hidden the
    // panel since the last call.
    setVisible(subject.has_value());
    // An equal subject leaves the contents alone, so a refresh does not overwrite what the user is
    // typing in the field.
    if (subject == subject_) return;
    subject_ = std::move(subject);
    if (!subject_) {
        field_->setVisible(false);
        tableRow_->setVisible(false);
    } else if (const auto* destination = std::get_if<Destination>(&*subject_)) {
        field_->setText(QString::fromStdString(destination->text));
        field_->setCursorPosition(0); // its start, where a long one is read from
        field_->setVisible(true);
        tableRow_->setVisible(false);
        resize(static_cast<int>(destinationWidth), static_cast<int>(height));
    } else {
        const auto& context = std::get<TableEditContext>(*subject_);
        field_->setVisible(false);
        tableRow_->setVisible(true);
        // At most one button is checked; an alignment without a button leaves all three unchecked.
        for (const auto& [alignment, button] : alignmentButtons_) button->setChecked(context.alignment == alignment);
        for (QComboBox* menu : {rowMenu_, columnMenu_, dataMenu_}) {
            auto* model = qobject_cast<QStandardItemModel*>(menu->model());
            // Starts at 1 to skip the title, which stays enabled. Commands that do not apply to
            // this table context are greyed out but keep their place.
            for (int index = 1; index < menu->count(); ++index) {
                const QVariant data = menu->itemData(index);
                if (data.typeId() != QMetaType::QString) continue;
                const auto command = tableEditCommandFromRawValue(data.toString().toStdString());
                if (command && model != nullptr)
                    model->item(index)->setEnabled(TableEditing::isAvailable(*command, context));
            }
        }
        resize(static_cast<int>(tableWidth), static_cast<int>(height));
    }
    // Applies the layout now instead of at the next event, so the contents already fit the new
    // size.
    if (layout() != nullptr) layout()->activate();
}

// Prefers the place below the rectangle, goes above when that does not fit, then clamps to the
// bounds. Taking height as 30 in flipped bounds from 0 to 400: a rectangle at 100 to 120 gives
// 124, which fits; one at 370 to 390 would end at 424, past 396, so the panel goes to 336.
QPointF VeltoMacConstructControl::placedOrigin(const QRectF& rect, const QRectF& bounds, bool flipped, double width) {
    const double belowY = flipped ? rect.bottom() + margin : rect.top() - height - margin;
    const bool fits = flipped ? belowY + height <= bounds.bottom() - margin : bounds.top() + margin <= belowY;
    const double aboveY = flipped ? rect.top() - height - margin : rect.bottom() + margin;
    double y = fits ? belowY : aboveY;
    double x = rect.left();
    // With a right edge at 400 and a width of 300, x is at most 92, so a construct starting at 150
    // gets 92. If the panel is wider than the room, the left inset wins and the right side is cut.
    x = std::max(std::min(x, bounds.right() - width - edgeInset), edgeInset);
    // Needed when neither side has room; in a host that is too low the top margin wins.
    y = std::max(std::min(y, bounds.bottom() - height - margin), bounds.top() + margin);
    return {x, y};
}

QLineEdit* VeltoMacConstructControl::field() const { return field_; }

QString VeltoMacConstructControl::shownDestination() const { return field_->shownText(); }

// Expects the rectangle in the host's coordinates and uses the current width, so show must have
// run for the subject first.
void VeltoMacConstructControl::place(const QRectF& below, QWidget* host) {
    placement_ = below;
    if (host == nullptr) return;
    // A construct scrolled out of the host takes its control with it.
    const QRectF bounds(host->rect());
    // A rectangle that only touches an edge counts as out of view. The panel stays hidden until
    // show is called again.
    if (!(below.bottom() > bounds.top() && below.top() < bounds.bottom())) {
        setVisible(false);
        return;
    }
    // Qt widgets are flipped: y grows downwards.
    const QPoint origin = placedOrigin(below, bounds, true, width()).toPoint();
    QWidget* parent = parentWidget();
    // move takes coordinates of the parent, so a host other than the parent needs the detour
    // through global coordinates.
    move(parent == nullptr || parent == host ? origin : parent->mapFromGlobal(host->mapToGlobal(origin)));
}

void VeltoMacConstructControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange) return;
    // The symbols are tinted images, which do not follow a palette change by themselves, so they
    // are made again.
    for (const auto& [alignment, button] : alignmentButtons_) tintSymbol(*button, *this, symbolSide);
}

void VeltoMacConstructControl::paintEvent(QPaintEvent*) {
    // Qt has no blur behind widgets: a translucent panel stands in for the material.
    QColor material = palette().color(QPalette::Window);
    // Slightly see-through; the destination field has a transparent background, so this panel
    // shows behind its text.
    material.setAlphaF(0.92f);
    paintFloatingPanel(*this, 14, material);
}

} // namespace velto
