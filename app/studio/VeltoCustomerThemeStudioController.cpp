/*
 * Runs the theme editing window: a list of themes on the left, the fields of the chosen one in the
 * middle and a live preview on the right. The coordinator holds the stored themes, while this
 * class holds one draft, made of model_, the name field, dirty_ and draftRevision_. Choosing a row
 * passes the guard, then selectionDidChange, then loadSelection, which replaces the draft and
 * rebuilds the fields. A field edit changes the draft and the preview but not the store;
 * saveAndUse hands the draft over. Programmatic selection is silenced by suppressSelectionChange_,
 * so such callers load the theme themselves.
 */
#include "app/studio/VeltoCustomerThemeStudioController.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/studio/VeltoCustomerThemeCoordinator.hpp"
#include "app/studio/VeltoThemePreview.hpp"
#include "desktop/appearance/AppearancePalettes.hpp"
#include "desktop/canvas/CanvasScrollView.hpp"
#include "desktop/canvas/VeltoMacCanvasView.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "app/studio/VeltoThemeStudioFieldBinding.hpp"
#include "markdown/base/Utf8.hpp"

namespace velto {

namespace {

constexpr int regularSystemSize = 13;
// Room left on the screen for a window manager's frame and title bar.
constexpr QSize windowFrameAllowance(16, 48);
constexpr int smallSystemSize = 11;

QFont systemFont(const QWidget* widget, double size, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A one-line label that cuts its text at the tail with an ellipsis.
class TailElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Elides at paint time against the current width, so text() keeps the whole string and a wider
    // label shows more of it. contentsRect honours the margins set on the status label.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = contentsRect();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// Asks the controller before the list selects a row, for the mouse and the
// keyboard alike; a refused row leaves the selection as it was.
class GuardedSelectionModel final : public QItemSelectionModel {
public:
    GuardedSelectionModel(QAbstractItemModel* model, std::function<bool(int)> guard)
        : QItemSelectionModel(model), guard_(std::move(guard)) {}

    // Commands that merely clear or deselect pass without asking the guard. An accepted row is
    // asked about twice, because the base version forwards to the virtual overload below; a
    // refused one stops here after one message.
    void select(const QModelIndex& index, SelectionFlags command) override {
        if (index.isValid() && (command & (Select | ClearAndSelect)) && !guard_(index.row())) {
            return;
        }
        QItemSelectionModel::select(index, command);
    }

    void select(const QItemSelection& selection, SelectionFlags command) override {
        // ClearAndSelect contains the Select bit, so this test covers it too. Just the first row
        // is asked about, which is enough while the list allows a single selection.
        if (!selection.isEmpty() && (command & Select)) {
            const QModelIndexList indexes = selection.indexes();
            if (!indexes.isEmpty() && !guard_(indexes.front().row())) {
                return;
            }
        }
        QItemSelectionModel::select(selection, command);
    }

private:
    std::function<bool(int)> guard_;
};

// A window-modal, non-native JSON file panel, gone when closed.
QFileDialog* makePanel(QWidget* window, const char* title, const char* identifier) {
    auto* panel = new QFileDialog(window, QString::fromUtf8(title));
    panel->setObjectName(QString::fromLatin1(identifier));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog has a widget layout, which importTheme needs for placing its explanatory
    // label.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilter(QStringLiteral("JSON (*.json)"));
    panel->setWindowModality(Qt::WindowModal);
    return panel;
}

QPushButton* makeButton(const char* title, const char* identifier, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setAutoDefault(false);
    return button;
}

// Reset and Save & Use fade and lose their border while disabled.
void styleDraftButton(QPushButton* button, bool enabled) {
    button->setEnabled(enabled);
    button->setFlat(!enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.45);
}

} // namespace

// Keeps a reference to the coordinator, which must therefore outlive this object. Functions left
// empty in services fall back to the application's beep and to VeltoThemeEditingModel::make.
VeltoCustomerThemeStudioController::VeltoCustomerThemeStudioController(VeltoCustomerThemeCoordinator& coordinator,
                                                                       Services services)
    : coordinator_(coordinator), services_(std::move(services)) {}

// The window has no parent widget to delete it. Deleting it here also destroys its children, whose
// callbacks capture this, while the members they use still exist. If no window was built, deleting
// the null pointer does nothing.
VeltoCustomerThemeStudioController::~VeltoCustomerThemeStudioController() { delete window_.data(); }

void VeltoCustomerThemeStudioController::beep() {
    if (services_.beep) {
        services_.beep();
    } else {
        QApplication::beep();
    }
}

// The window is built once and kept. A later call reloads the rows but not the theme, so an
// unsaved draft is still there when the window is opened again.
void VeltoCustomerThemeStudioController::show() {
    if (!window_) {
        buildWindow();
    }
    reloadRows(selected_);
    // On the first call no theme is chosen yet. selectRow does not trigger a load, because it
    // suppresses the change signal, so loadSelection follows explicitly.
    if (!selected_) {
        selected_ = VeltoThemeName::veltoDark;
        selectRow(*selected_);
        loadSelection(*selected_);
    }
    if (QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Comes last because loadSelection writes its own status text, which would replace this one.
    if (std::size_t issues = coordinator_.loadIssues().size(); issues > 0) {
        showStatus(std::to_string(issues) + " invalid stored theme file(s) were ignored.", true);
    }
}

void VeltoCustomerThemeStudioController::reloadThemes() {
    if (window_) {
        reloadRows(selected_);
    }
}

// Builds the header, the three panes and the connections. The last steps, updateButtons and
// installPreview, use widgets made above them and so have to stay at the end.
void VeltoCustomerThemeStudioController::buildWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(QStringLiteral("VeltoCustomerThemesWindow"));
    window->setWindowTitle(QStringLiteral("Themes"));
    window->setMinimumSize(1120, 680);
    // 1480 × 880 where the screen has room for it and its frame.
    QSize size(1480, 880);
    // With 1366 × 768 available, the frame allowance leaves 1350 × 720, which is used as it is.
    // With 1024 × 768 it leaves 1008 × 720, and the minimum width raises that to 1120 × 720.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - windowFrameAllowance);
    window->resize(size.expandedTo(window->minimumSize()));

    auto* content = new QVBoxLayout(window);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto* header = new QWidget(window);
    header->setFixedHeight(52);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Themes"), header);
    title->setFont(systemFont(title, 15, QFont::DemiBold));
    headerRow->addWidget(title);
    newButton_ = makeButton("New", "VeltoThemesNew", header);
    duplicateButton_ = makeButton("Duplicate", "VeltoThemesDuplicate", header);
    importButton_ = makeButton("Import\u2026", "VeltoThemesImport", header);
    useButton_ = makeButton("Use", "VeltoThemesUse", header);
    exportButton_ = makeButton("Export JSON\u2026", "VeltoThemesExport", header);
    deleteButton_ = makeButton("Delete\u2026", "VeltoThemesDelete", header);
    for (QPushButton* button : {newButton_, duplicateButton_, importButton_}) {
        headerRow->addWidget(button);
    }
    headerRow->addStretch(1);
    for (QPushButton* button : {useButton_, exportButton_, deleteButton_}) {
        headerRow->addWidget(button);
    }
    content->addWidget(header);

    auto* split = new QSplitter(Qt::Horizontal, window);
    split->setHandleWidth(1);
    split->setChildrenCollapsible(false);
    content->addWidget(split, 1);

    tableModel_ = new QStandardItemModel(window);
    // A widget created with the splitter as its parent becomes its next pane, so creation order
    // puts the list first, then the editor, then the canvas.
    table_ = new QListView(split);
    table_->setModel(tableModel_);
    // setModel installs a fresh selection model, so the guarded one has to be set after it, and
    // the signal below connected after both.
    table_->setSelectionModel(new GuardedSelectionModel(tableModel_, [this](int row) { return shouldSelectRow(row); }));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSpacing(1); // 2 pixels between rows
    table_->setUniformItemSizes(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setObjectName(QStringLiteral("VeltoThemesList"));
    table_->setAccessibleName(QStringLiteral("Built-in and custom themes"));
    table_->setMinimumWidth(190);
    table_->setMaximumWidth(280);
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        if (!rows.isEmpty()) {
            selectionDidChange(rows.front().row());
        }
    });

    auto* editor = new QWidget(split);
    editor->setMinimumWidth(390);
    editor->setMaximumWidth(510);
    auto* editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 14, 0, 9);
    editorColumn->setSpacing(0);
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(16, 0, 16, 0);
    stack->setSpacing(7);
    nameField_ = new QLineEdit(editor);
    nameField_->setFont(systemFont(nameField_, 18, QFont::DemiBold));
    nameField_->setFrame(false);
    QPalette namePalette = nameField_->palette();
    namePalette.setColor(QPalette::Base, namePalette.color(QPalette::Window));
    nameField_->setPalette(namePalette);
    nameField_->setObjectName(QStringLiteral("VeltoThemesName"));
    nameField_->setAccessibleName(QStringLiteral("Theme name"));
    // textEdited fires for typing but not for setText, so loadSelection can fill in a name without
    // marking the draft as changed.
    QObject::connect(nameField_, &QLineEdit::textEdited, this, [this] { nameEdited(); });
    stack->addWidget(nameField_);
    sourceLabel_ = new QLabel(editor);
    sourceLabel_->setFont(systemFont(sourceLabel_, smallSystemSize));
    sourceLabel_->setForegroundRole(QPalette::PlaceholderText);
    sourceLabel_->setObjectName(QStringLiteral("VeltoThemesSource"));
    stack->addWidget(sourceLabel_);
    auto* draftRow = new QHBoxLayout;
    draftRow->setSpacing(8);
    resetButton_ = makeButton("Reset", "VeltoThemesReset", editor);
    // The doubled ampersand shows as one; a single one would mark a mnemonic.
    saveButton_ = makeButton("Save && Use", "VeltoThemesSaveAndUse", editor);
    draftRow->addWidget(resetButton_);
    draftRow->addWidget(saveButton_);
    draftRow->addStretch(1);
    stack->addLayout(draftRow);
    editorColumn->addLayout(stack);
    editorColumn->addSpacing(10);
    auto* inspector = new QScrollArea(editor);
    inspector->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the document's size alone; rebuildFields sets it from the rows. For
    // the same reason the layout inside is told not to constrain its widget.
    inspector->setWidgetResizable(false);
    inspector->viewport()->setAutoFillBackground(false);
    inspectorDocument_ = new QWidget;
    inspectorDocument_->setObjectName(QStringLiteral("VeltoThemesFields"));
    inspectorDocument_->resize(440, 200);
    inspectorStack_ = new QVBoxLayout(inspectorDocument_);
    inspectorStack_->setContentsMargins(14, 12, 14, 14);
    inspectorStack_->setSpacing(7);
    inspectorStack_->setSizeConstraint(QLayout::SetNoConstraint);
    inspector->setWidget(inspectorDocument_);
    editorColumn->addWidget(inspector, 1);
    editorColumn->addSpacing(7);
    statusLabel_ = new TailElidedLabel(editor);
    statusLabel_->setFont(systemFont(statusLabel_, smallSystemSize));
    statusLabel_->setFixedHeight(18);
    statusLabel_->setObjectName(QStringLiteral("VeltoThemesStatus"));
    statusLabel_->setContentsMargins(14, 0, 14, 0);
    // Ignoring the horizontal size hint keeps a long message from widening the pane; the label
    // elides it instead.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editorColumn->addWidget(statusLabel_);

    canvasScroll_ = new CanvasScrollView(split);
    canvasScroll_->setMinimumWidth(500);
    canvasScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvasScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    canvasScroll_->setObjectName(QStringLiteral("VeltoThemesPreview"));
    canvasScroll_->setAccessibleName(QStringLiteral("Live theme preview"));
    // The 2 stands for the two one-pixel handles: a window 1480 wide gives the canvas 1480 - 225 -
    // 444 - 2 = 809.
    split->setSizes({225, 444, window->width() - 225 - 444 - 2});

    QObject::connect(newButton_, &QPushButton::clicked, this, [this] { createTheme(); });
    QObject::connect(duplicateButton_, &QPushButton::clicked, this, [this] { duplicateTheme(); });
    QObject::connect(importButton_, &QPushButton::clicked, this, [this] { importTheme(); });
    QObject::connect(useButton_, &QPushButton::clicked, this, [this] { useTheme(); });
    QObject::connect(exportButton_, &QPushButton::clicked, this, [this] { exportTheme(); });
    QObject::connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteTheme(); });
    QObject::connect(resetButton_, &QPushButton::clicked, this, [this] { resetDraft(); });
    QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { saveAndUse(); });
    returnShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), window);
    returnShortcut_->setContext(Qt::WindowShortcut);
    returnShortcut_->setEnabled(false);
    QObject::connect(returnShortcut_, &QShortcut::activated, this, [this] { saveAndUse(); });

    window->installEventFilter(this);
    table_->setFocus();
    updateButtons();
    installPreview();
}

// A theme is applied here because the canvas exists before loadSelection has chosen one. If no
// edit path can be made, the canvas is still installed but left unconfigured.
void VeltoCustomerThemeStudioController::installPreview() {
    canvas_ = new VeltoMacCanvasView;
    canvas_->resize(760, 800);
    if (auto editPath = VeltoThemePreview::makeEditPath()) {
        const VeltoThemeDefinition& initial = VeltoThemeCatalog::sharedDefinition(VeltoThemeName::veltoDark);
        canvas_->applyPreview(VeltoThemeSnapshot::builtIn(VeltoThemeName::veltoDark), initial.typography.canvasBodySize,
                              VeltoThemePreview::sample().size(), 1.0);
        canvas_->configure(*editPath);
    } else {
        showStatus("Preview unavailable: " + editPath.error(), true);
    }
    canvasScroll_->setCanvas(canvas_);
}

// Draws the draft, not the stored theme: definition and revision come from the editing state and
// the name from the text field. Without a model, as after a failed load, the canvas keeps what it
// showed before.
void VeltoCustomerThemeStudioController::refreshPreview() {
    if (!model_ || !selected_ || canvas_ == nullptr) {
        return;
    }
    std::string identifier;
    VeltoThemeName base = VeltoThemeName::veltoDark;
    if (const auto* name = std::get_if<VeltoThemeName>(&*selected_)) {
        identifier = VeltoThemeSnapshot::builtInIdentifier(*name);
        base = *name;
    } else {
        identifier = std::get<VeltoThemeStudioCustomer>(*selected_).identifier;
        // The base theme is not part of the draft, so it is taken from the store; VeltoDark stands
        // in if the stored theme is gone.
        if (auto stored = storedSnapshot()) {
            base = stored->baseTheme;
        }
    }
    const VeltoThemeDefinition& definition = model_->definition();
    VeltoThemeSnapshot snapshot{identifier, draftRevision_, nameField_->text().toStdString(), base, definition};
    canvas_->applyPreview(snapshot, definition.typography.canvasBodySize, VeltoThemePreview::sample().size(), 1.0);
    QPalette viewport = canvasScroll_->viewport()->palette();
    const VeltoThemeColorToken& background = definition.background;
    viewport.setColor(QPalette::Window, QColor::fromRgbF(static_cast<float>(background.red),
                                                         static_cast<float>(background.green),
                                                         static_cast<float>(background.blue),
                                                         static_cast<float>(background.alpha)));
    canvasScroll_->viewport()->setPalette(viewport);
    canvasScroll_->viewport()->setAutoFillBackground(true);
    // The palette follows the draft's appearance and not the application's, so a light theme
    // previews as light within a dark window. It is set before the layout and refresh below.
    canvas_->setPalette(definition.appearance == VeltoAppearance::dark ? AppearancePalettes::dark()
                                                                       : AppearancePalettes::light());
    canvas_->reparseAndLayout();
    canvas_->refreshForVisibleRect();
}

// The colour panel opened from the fields is closed along with the window. The event itself is
// passed on, so closing proceeds.
bool VeltoCustomerThemeStudioController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        VeltoThemeStudioFieldBinding::closeColorPanel();
    }
    return QObject::eventFilter(watched, event);
}

// Throws away the rows and builds new ones from model_; without a model the inspector stays empty.
// Controls are deleted at once, so this must not run from within a control's own callback;
// applyFieldEdit leaves the rows alone.
void VeltoCustomerThemeStudioController::rebuildFields(bool editable) {
    if (inspectorStack_ == nullptr) {
        return;
    }
    // takeAt removes the layout item but not its widget, so both are deleted. The controls go
    // before the bindings that made them.
    while (QLayoutItem* item = inspectorStack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            delete widget;
        }
        delete item;
    }
    fieldBindings_.clear();
    if (!model_) {
        return;
    }
    // Shown at once: a layout leaves hidden widgets out of its size, and a
    // child added to a visible window stays hidden until a later event.
    const auto add = [this](QWidget* widget) {
        inspectorStack_->addWidget(widget);
        widget->show();
    };
    const std::vector<VeltoThemeFieldDescriptor>& descriptors = model_->descriptors();
    // Points into the descriptors, which stay unchanged during the loop. Headings depend on
    // neighbours: sections A, A, B give one heading with two rows, a separator, then a second
    // heading with one row, while A, B, A would give three headings.
    const std::string* section = nullptr;
    for (const VeltoThemeFieldDescriptor& descriptor : descriptors) {
        if (section == nullptr || *section != descriptor.section) {
            if (section != nullptr) {
                auto* separator = new QFrame;
                separator->setFrameShape(QFrame::HLine);
                separator->setFrameShadow(QFrame::Sunken);
                add(separator);
            }
            section = &descriptor.section;
            auto* title = new QLabel(qText(descriptor.section));
            title->setFont(systemFont(title, regularSystemSize, QFont::DemiBold));
            add(title);
        }
        auto value = model_->value(descriptor);
        if (!value) {
            continue;
        }
        // The callbacks hold the controller weakly and the descriptor by value, because model_ is
        // replaced on an accepted edit while the binding lives on.
        QPointer<VeltoCustomerThemeStudioController> controller(this);
        auto binding = std::make_unique<VeltoThemeStudioFieldBinding>(
            descriptor,
            [controller, descriptor](const VeltoThemeEditableValue& edited) {
                if (controller) {
                    controller->applyFieldEdit(edited, descriptor);
                }
            },
            [controller] {
                if (controller) {
                    controller->beep();
                }
            });
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* label = new TailElidedLabel(qText(descriptor.label));
        label->setFixedWidth(155);
        label->setToolTip(qText(descriptor.jsonPath));
        rowLayout->addWidget(label);
        rowLayout->addWidget(binding->makeControl(*value, editable), 1);
        add(row);
        fieldBindings_.push_back(std::move(binding));
    }
    QWidget* viewport = inspectorDocument_->parentWidget();
    // The document's parent is the scroll area's viewport. A viewport of 444 gives a width of 444;
    // one of 370 gives 390, and the pane scrolls sideways.
    int width = viewport != nullptr ? std::max(390, viewport->width()) : 440;
    inspectorDocument_->setFixedWidth(width);
    inspectorStack_->activate();
    // The rows' fitting height with the stack's margins (12 above, 14 below).
    int height = std::max(200, inspectorStack_->sizeHint().height());
    inspectorDocument_->setFixedSize(width, height);
}

void VeltoCustomerThemeStudioController::applyFieldEdit(const VeltoThemeEditableValue& value,
                                                        const VeltoThemeFieldDescriptor& descriptor) {
    if (!model_) {
        return;
    }
    // Edits a copy, so a rejected value leaves model_, the dirty flag and the preview as they
    // were.
    VeltoThemeEditingModel edited = *model_;
    if (auto set = edited.set(value, descriptor); !set) {
        showStatus(set.error().message(), true);
        beep();
        return;
    }
    model_ = std::move(edited);
    dirty_ = true;
    // Gives the draft a new revision and wraps to 1, not 0, after the largest value. A theme
    // loaded with revision 7 shows its first accepted edit as 8.
    draftRevision_ = draftRevision_ == UINT64_MAX ? 1 : draftRevision_ + 1;
    refreshPreview();
    updateButtons();
    showStatus("Unsaved change \u00B7 " + descriptor.jsonPath, false);
}

// Rebuilds rows_ from the built-in names and the coordinator, then the visible list from rows_.
// Both must have the same order and length, because row numbers from the view are used directly as
// indexes into rows_. If the given selection is no longer present, the list has no selected row
// and selected_ is not changed.
void VeltoCustomerThemeStudioController::reloadRows(const std::optional<VeltoThemeStudioSelection>& selection) {
    rows_.clear();
    rows_.emplace_back(VeltoThemeStudioHeading{"Built-in Themes"});
    for (VeltoThemeName name : allVeltoThemeNames) {
        rows_.emplace_back(name);
    }
    rows_.emplace_back(VeltoThemeStudioHeading{"My Themes"});
    for (const VeltoThemeSnapshot& snapshot : coordinator_.snapshots()) {
        rows_.emplace_back(snapshot);
    }
    if (tableModel_ != nullptr) {
        // Keeps changes of the item model from being taken as a choice by the user, which would
        // reload the theme and drop a draft.
        suppressSelectionChange_ = true;
        tableModel_->clear();
        for (const VeltoThemeStudioRow& row : rows_) {
            auto* item = new QStandardItem;
            item->setSizeHint(QSize(0, 28));
            if (const auto* heading = std::get_if<VeltoThemeStudioHeading>(&row)) {
                item->setText(qText(heading->title));
                item->setFont(systemFont(table_, smallSystemSize, QFont::DemiBold));
                item->setForeground(table_->palette().color(QPalette::PlaceholderText));
                item->setFlags(Qt::ItemIsEnabled);
            } else {
                if (const auto* name = std::get_if<VeltoThemeName>(&row)) {
                    item->setText(qText(displayName(*name)));
                } else {
                    const auto& snapshot = std::get<VeltoThemeSnapshot>(row);
                    bool active = coordinator_.isActiveTheme(snapshot.identifier);
                    item->setText(qText(snapshot.displayName + (active ? "  \u2713" : "")));
                }
                item->setFont(systemFont(table_, regularSystemSize));
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            tableModel_->appendRow(item);
        }
        suppressSelectionChange_ = false;
    }
    if (selection) {
        selectRow(*selection);
    }
}

// Moves the highlight and nothing else; selected_ and the fields are the caller's task. Custom
// themes match by identifier, so a renamed one is still found. Without a match nothing happens.
void VeltoCustomerThemeStudioController::selectRow(const VeltoThemeStudioSelection& selection) {
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const VeltoThemeStudioRow& row = rows_[index];
        bool matches = false;
        if (const auto* name = std::get_if<VeltoThemeName>(&selection)) {
            const auto* rowName = std::get_if<VeltoThemeName>(&row);
            matches = rowName != nullptr && *rowName == *name;
        } else {
            const auto* snapshot = std::get_if<VeltoThemeSnapshot>(&row);
            matches = snapshot != nullptr &&
                      snapshot->identifier == std::get<VeltoThemeStudioCustomer>(selection).identifier;
        }
        if (matches) {
            if (table_ != nullptr) {
                // The guard and selectionDidChange both check this flag, so the move succeeds even
                // with an unsaved draft and causes no load.
                suppressSelectionChange_ = true;
                QModelIndex target = tableModel_->index(static_cast<int>(index), 0);
                table_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
                table_->scrollTo(target);
                suppressSelectionChange_ = false;
            }
            return;
        }
    }
}

// Decides for both select overloads of the list. The order matters: programmatic selection passes
// first, headings and rows out of range are refused silently, and an unsaved draft then refuses
// with a message and a beep.
bool VeltoCustomerThemeStudioController::shouldSelectRow(int row) {
    if (suppressSelectionChange_) {
        return true;
    }
    if (row < 0 || row >= static_cast<int>(rows_.size()) ||
        std::holds_alternative<VeltoThemeStudioHeading>(rows_[static_cast<std::size_t>(row)])) {
        return false;
    }
    if (dirty_) {
        showStatus("Save & Use or Reset before choosing another theme.", true);
        beep();
        return false;
    }
    return true;
}

// Reached after the guard has agreed, so no draft is lost by the load. A custom theme is
// remembered by identifier instead of snapshot, which makes later reads go back to the
// coordinator.
void VeltoCustomerThemeStudioController::selectionDidChange(int row) {
    if (suppressSelectionChange_ || row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    const VeltoThemeStudioRow& chosen = rows_[static_cast<std::size_t>(row)];
    if (const auto* name = std::get_if<VeltoThemeName>(&chosen)) {
        selected_ = *name;
    } else if (const auto* snapshot = std::get_if<VeltoThemeSnapshot>(&chosen)) {
        selected_ = VeltoThemeStudioCustomer{snapshot->identifier};
    } else {
        return;
    }
    loadSelection(*selected_);
}

// Replaces the whole draft with the stored theme and discards unsaved changes without asking, so
// callers decide beforehand whether that is wanted. It ends with a status text of its own; a
// caller with another message shows it afterwards.
void VeltoCustomerThemeStudioController::loadSelection(const VeltoThemeStudioSelection& selection) {
    VeltoThemeSnapshot snapshot;
    std::string source;
    bool customer = std::holds_alternative<VeltoThemeStudioCustomer>(selection);
    if (customer) {
        auto stored = coordinator_.customerThemeSnapshot(std::get<VeltoThemeStudioCustomer>(selection).identifier);
        if (!stored) {
            // The argument can be *selected_ itself, so it is not read again after this
            // assignment. The nested call takes the built-in branch and goes no deeper.
            selected_ = VeltoThemeName::veltoDark;
            selectRow(*selected_);
            loadSelection(*selected_);
            return;
        }
        snapshot = std::move(*stored);
        source = "My Theme \u00B7 based on " + std::string(displayName(snapshot.baseTheme));
    } else {
        snapshot = VeltoThemeSnapshot::builtIn(std::get<VeltoThemeName>(selection));
        source = "Built in \u00B7 duplicate to customize";
    }
    if (sourceLabel_ != nullptr) {
        sourceLabel_->setText(qText(source));
    }
    auto model = services_.makeModel ? services_.makeModel(snapshot.definition)
                                     : VeltoThemeEditingModel::make(snapshot.definition);
    if (!model) {
        // Nothing of the previous theme may be saved under this one.
        model_.reset();
        dirty_ = false;
        if (nameField_ != nullptr) {
            nameField_->clear();
            nameField_->setReadOnly(true);
        }
        rebuildFields(false);
        updateButtons();
        showStatus(model.error().message(), true);
        return;
    }
    model_ = std::move(*model);
    dirty_ = false;
    draftRevision_ = snapshot.revision;
    // The name is filled in before refreshPreview, which reads it back from the field.
    if (nameField_ != nullptr) {
        nameField_->setText(qText(customer ? snapshot.displayName : std::string(displayName(snapshot.baseTheme))));
        nameField_->setReadOnly(!customer);
    }
    rebuildFields(customer);
    refreshPreview();
    updateButtons();
    showStatus(std::to_string(model_->descriptors().size()) + " editable theme fields", false);
}

// The text stays in the field until saveAndUse reads it, so a name change sets the dirty flag but
// touches neither model_ nor draftRevision_ nor the preview.
void VeltoCustomerThemeStudioController::nameEdited() {
    if (!selected_ || !std::holds_alternative<VeltoThemeStudioCustomer>(*selected_)) {
        return;
    }
    dirty_ = true;
    updateButtons();
    showStatus("Unsaved name change", false);
}

// Has to follow a change of selected_, dirty_ or model_, from which the states are worked out. A
// clean built-in theme enables New, Duplicate, Import and Use; a clean custom one adds Export and
// Delete; a changed custom one with a model leaves Reset and Save & Use.
void VeltoCustomerThemeStudioController::updateButtons() {
    if (window_ == nullptr) {
        return;
    }
    bool selected = selected_.has_value();
    bool customer = selected && std::holds_alternative<VeltoThemeStudioCustomer>(*selected_);
    newButton_->setEnabled(!dirty_);
    duplicateButton_->setEnabled(selected && !dirty_);
    importButton_->setEnabled(!dirty_);
    useButton_->setEnabled(selected && !dirty_);
    exportButton_->setEnabled(customer && !dirty_);
    deleteButton_->setEnabled(customer && !dirty_);
    styleDraftButton(resetButton_, dirty_);
    styleDraftButton(saveButton_, customer && dirty_ && model_.has_value());
    returnShortcut_->setEnabled(customer && dirty_);
}

// The colour is set along with the text, so a failure's red does not stay for the next message.
// Before the window is built the call does nothing.
void VeltoCustomerThemeStudioController::showStatus(const std::string& text, bool failure) {
    if (statusLabel_ == nullptr) {
        return;
    }
    QPalette palette = statusLabel_->palette();
    QColor colour = palette.color(QPalette::PlaceholderText);
    if (failure) {
        bool dark = palette.color(QPalette::Window).lightness() < 128;
        colour = QColor::fromRgb(dark ? 0xFF6961 : 0xD70015);
    }
    palette.setColor(QPalette::WindowText, colour);
    statusLabel_->setPalette(palette);
    statusLabel_->setText(qText(text));
}

void VeltoCustomerThemeStudioController::reportFailure(const std::string& prefix, const VeltoStudioError& error) {
    showStatus(prefix + error.message(), true);
    beep();
}

// Asks the coordinator anew, so the result is the saved state without the draft. It is empty for
// built-in themes, which makes it the test for a custom theme in saving, exporting and deleting,
// and empty too when the coordinator returns nothing for the identifier.
std::optional<VeltoThemeSnapshot> VeltoCustomerThemeStudioController::storedSnapshot() const {
    if (!selected_ || !std::holds_alternative<VeltoThemeStudioCustomer>(*selected_)) {
        return std::nullopt;
    }
    return coordinator_.customerThemeSnapshot(std::get<VeltoThemeStudioCustomer>(*selected_).identifier);
}

std::optional<VeltoThemeSnapshot> VeltoCustomerThemeStudioController::savedSnapshot() const {
    if (selected_) {
        if (const auto* name = std::get_if<VeltoThemeName>(&*selected_)) {
            return VeltoThemeSnapshot::builtIn(*name);
        }
    }
    return storedSnapshot();
}

// The rows are reloaded first so that the new theme has a row to select. The load is explicit
// because selectRow does not cause one.
void VeltoCustomerThemeStudioController::selectNewTheme(const std::string& identifier) {
    VeltoThemeStudioSelection selection = VeltoThemeStudioCustomer{identifier};
    reloadRows(selection);
    selected_ = selection;
    loadSelection(selection);
}

// A new theme takes over the base of the current one: the built-in theme itself, or the base of a
// custom one. With no selection or a missing stored theme it is VeltoDark.
void VeltoCustomerThemeStudioController::createTheme() {
    VeltoThemeName base = VeltoThemeName::veltoDark;
    if (selected_) {
        if (const auto* name = std::get_if<VeltoThemeName>(&*selected_)) {
            base = *name;
        } else if (auto stored = storedSnapshot()) {
            base = stored->baseTheme;
        }
    }
    auto created = coordinator_.createTheme(base);
    if (!created) {
        reportFailure("Create failed: ", created.error());
        return;
    }
    selectNewTheme(created->identifier);
}

// Copies the saved theme and not the draft; updateButtons keeps the button off while there is a
// draft.
void VeltoCustomerThemeStudioController::duplicateTheme() {
    if (!selected_) {
        return;
    }
    std::optional<VeltoThemeSnapshot> source = savedSnapshot();
    if (!source) {
        return;
    }
    auto duplicate = coordinator_.duplicateTheme(*source);
    if (!duplicate) {
        reportFailure("Duplicate failed: ", duplicate.error());
        return;
    }
    selectNewTheme(duplicate->identifier);
}

void VeltoCustomerThemeStudioController::importTheme() {
    if (!window_) {
        return;
    }
    QFileDialog* panel = makePanel(window_, "Import Velto Theme", "VeltoThemesImportPanel");
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // The menu bar slot places the label above the grid without moving the dialog's own rows and
    // columns.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
        grid->setMenuBar(new QLabel(QStringLiteral("Choose a .velto-theme.json file shared by another Velto user."), panel));
    }
    QPointer<VeltoCustomerThemeStudioController> controller(this);
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [controller](const QString& path) {
        if (!controller || path.isEmpty()) {
            return;
        }
        auto imported = controller->coordinator_.importTheme(path.toStdString());
        if (!imported) {
            controller->reportFailure("Import failed: ", imported.error());
            return;
        }
        controller->selectNewTheme(imported->identifier);
        controller->showStatus("Imported " + QFileInfo(path).fileName().toStdString(), false);
    });
    panel->open();
}

// Uses the saved theme and repeats the dirty test of the button. The rows are reloaded afterwards
// to move the tick mark; the fields need no reload, since the selected theme is the same.
void VeltoCustomerThemeStudioController::useTheme() {
    if (dirty_ || !selected_) {
        return;
    }
    std::optional<VeltoThemeSnapshot> snapshot = savedSnapshot();
    if (!snapshot) {
        return;
    }
    if (auto used = coordinator_.useTheme(*snapshot); !used) {
        reportFailure("Could not use theme: ", used.error());
        return;
    }
    reloadRows(selected_);
    showStatus("Using " + snapshot->displayName, false);
}

// Runs from the button and from the Return shortcut, so it checks for itself that a custom theme
// and a model are there. A failed save returns before the reload, which keeps the draft and its
// dirty flag for another try.
void VeltoCustomerThemeStudioController::saveAndUse() {
    auto stored = storedSnapshot();
    if (!stored || !model_) {
        return;
    }
    // A stored snapshot exists, so selected_ holds a custom theme and get cannot throw.
    const std::string identifier = std::get<VeltoThemeStudioCustomer>(*selected_).identifier;
    auto saved = coordinator_.saveTheme(identifier, nameField_->text().toStdString(), stored->baseTheme,
                                        model_->definition());
    if (!saved) {
        reportFailure("Save failed: ", saved.error());
        return;
    }
    // From here on the coordinator's answer counts, not the text field: the identifier and name it
    // returns are selected, reloaded and shown. A successful reload also clears the dirty flag.
    selected_ = VeltoThemeStudioCustomer{saved->identifier};
    reloadRows(selected_);
    loadSelection(*selected_);
    showStatus("Saved and using " + saved->displayName, false);
}

// Loading the selection again is the reset: name, fields, preview and buttons are set from the
// saved theme and the dirty flag is cleared.
void VeltoCustomerThemeStudioController::resetDraft() {
    if (!selected_) {
        return;
    }
    loadSelection(*selected_);
    showStatus("Draft restored to the saved theme", false);
}

// Turns a theme name into a file name without its extension. Day/Night: 2 becomes Day-Night- 2,
// and a name made of blanks becomes Velto Theme. Replacing single bytes is enough, as a slash or
// colon byte is not part of a longer UTF-8 sequence.
std::string VeltoCustomerThemeStudioController::exportFileName(std::string_view displayName) {
    std::string joined(displayName);
    std::ranges::replace(joined, '/', '-');
    std::ranges::replace(joined, ':', '-');
    QString trimmed = qText(joined).trimmed();
    // QString::trimmed covers ASCII and Latin-1 blanks; the rest of Unicode's
    // spaces and line breaks are trimmed here.
    auto blank = [](QChar character) { return character.isSpace() || character == QChar(0x2028) || character == QChar(0x2029); };
    while (!trimmed.isEmpty() && blank(trimmed.front())) {
        trimmed.remove(0, 1);
    }
    while (!trimmed.isEmpty() && blank(trimmed.back())) {
        trimmed.chop(1);
    }
    return trimmed.isEmpty() ? std::string("Velto Theme") : trimmed.toStdString();
}

void VeltoCustomerThemeStudioController::exportTheme() {
    auto stored = storedSnapshot();
    if (!stored || !window_) {
        return;
    }
    QFileDialog* panel = makePanel(window_, "Export Velto Theme", "VeltoThemesExportPanel");
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(qText(exportFileName(stored->displayName) + ".velto-theme.json"));
    QPointer<VeltoCustomerThemeStudioController> controller(this);
    // The callback carries the identifier, so it does not depend on the selection at the time the
    // file is chosen.
    const std::string identifier = stored->identifier;
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [controller, identifier](const QString& path) {
        if (!controller || path.isEmpty()) {
            return;
        }
        if (auto exported = controller->coordinator_.exportTheme(identifier, path.toStdString()); !exported) {
            controller->reportFailure("Export failed: ", exported.error());
            return;
        }
        controller->showStatus("Exported " + QFileInfo(path).fileName().toStdString(), false);
    });
    panel->open();
}

void VeltoCustomerThemeStudioController::deleteTheme() {
    auto stored = storedSnapshot();
    if (!stored || !window_) {
        return;
    }
    bool active = coordinator_.isActiveTheme(stored->identifier);
    auto* alert = new QMessageBox(window_);
    alert->setObjectName(QStringLiteral("VeltoThemesDeleteAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Critical);
    alert->setText(qText("Delete \u201C" + stored->displayName + "\u201D?"));
    alert->setInformativeText(active ? QStringLiteral("Velto will switch to VeltoDark first. This cannot be undone.")
                                     : QStringLiteral("This removes Velto's stored copy. This cannot be undone."));
    QPushButton* confirm = alert->addButton(QStringLiteral("Delete Theme"), QMessageBox::DestructiveRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    QPointer<VeltoCustomerThemeStudioController> controller(this);
    const VeltoThemeSnapshot snapshot = *stored;
    // The result code is ignored: with added buttons, comparing the clicked button is what tells
    // Delete from Cancel or Escape. The callback keeps its own snapshot, because the name is still
    // needed after the theme has been deleted.
    QObject::connect(alert, &QMessageBox::finished, alert, [controller, alert, confirm, snapshot](int) {
        if (!controller || alert->clickedButton() != confirm) {
            return;
        }
        if (auto deleted = controller->coordinator_.deleteTheme(snapshot.identifier); !deleted) {
            controller->reportFailure("Delete failed: ", deleted.error());
            return;
        }
        // selected_ changes first, so that nothing below asks for the deleted theme. The row is
        // then selected and the theme loaded before the status text, which the load would replace.
        controller->selected_ = VeltoThemeName::veltoDark;
        controller->reloadRows(controller->selected_);
        controller->loadSelection(*controller->selected_);
        controller->showStatus("Deleted " + snapshot.displayName, false);
    });
    alert->open();
}

} // namespace velto
