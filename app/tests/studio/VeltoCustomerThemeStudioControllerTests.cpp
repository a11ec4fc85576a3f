/*
 * Drives the Themes window through its real widgets, found by object name, and checks what the
 * controller and coordinator hold afterwards. A click changes the list's selection, the controller
 * loads that theme into an editable draft, and the buttons pass creation, saving, import and
 * deletion on to the coordinator. Unsaved edits lock the selection and most buttons until they are
 * saved or reset. Rows run in a fixed order: a heading at 0, built-in themes at 1 to 5, a heading
 * at 6 and customer themes from 7.
 */
#include "app/studio/VeltoCustomerThemeStudioController.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>
#include <string>

#include "app/studio/VeltoCustomerThemeCoordinator.hpp"
#include "app/tests/studio/ThemesWindowTestSupport.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;

struct ThemesWindow : ThemesWindowTest {
    // Searches the whole widget tree below the window, so a test does not depend on the layout. A
    // wrong name or type is reported here with the name that failed.
    template <typename Widget> Widget* find(const char* name) {
        auto* widget = controller->window()->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    QListView* list() { return find<QListView>("VeltoThemesList"); }
    // Selects a row as a click does.
    void click(int row) {
        // Goes through the selection model without a mouse event, so the row need not be scrolled
        // into view. ClearAndSelect leaves just this row selected.
        QModelIndex index = list()->model()->index(row, 0);
        list()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    // Gives -1 when nothing is selected, which no expected row equals.
    int selectedRow() {
        QModelIndexList rows = list()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    void editName(const QString& text) {
        QLineEdit* name = find<QLineEdit>("VeltoThemesName");
        // QLineEdit does not send textEdited for text set by code, so the signal that typing would
        // cause is emitted by hand.
        name->setText(text);
        emit name->textEdited(text);
    }
    // Empty when a built-in theme is selected, so a non-empty result also proves that the
    // selection moved to a customer theme. Something must be selected when this is called.
    std::string createdIdentifier() {
        const auto* customer = std::get_if<VeltoThemeStudioCustomer>(&*controller->selected());
        return customer ? customer->identifier : std::string();
    }
};

TEST_F(ThemesWindow, FirstShowListsTheThemesAndLoadsVeltoDark) {
    controller->show();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_EQ(controller->window()->windowTitle(), "Themes");
    EXPECT_EQ(controller->window()->minimumSize(), QSize(1120, 680));
    // Five built-in themes and two headings, with nothing yet under the second heading.
    ASSERT_EQ(controller->rows().size(), 7u);
    EXPECT_EQ(list()->model()->rowCount(), 7);
    EXPECT_EQ(list()->model()->index(0, 0).data().toString(), "Built-in Themes");
    EXPECT_EQ(list()->model()->index(3, 0).data().toString(), "GitHub Light");
    EXPECT_EQ(list()->model()->index(6, 0).data().toString(), "My Themes");
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(find<QLabel>("VeltoThemesSource")->text(), "Built in \u00B7 duplicate to customize");
    EXPECT_TRUE(find<QLineEdit>("VeltoThemesName")->isReadOnly());
    EXPECT_EQ(find<QLineEdit>("VeltoThemesName")->text(), "VeltoDark");
    EXPECT_EQ(status(), std::to_string(controller->model()->descriptors().size()) + " editable theme fields");
    // A heading cannot stay selected: the selection returns to the theme in row 1, and the beep
    // count at the end shows that this happens silently.
    for (int heading : {0, 6}) {
        click(heading);
        EXPECT_EQ(selectedRow(), 1) << heading;
    }
    click(3);
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(controller->selected(), VeltoThemeStudioSelection{VeltoThemeName::githubLight});
    // Both buttons stay off for a built-in theme, which has to be duplicated before it can be
    // changed or exported.
    EXPECT_FALSE(button("VeltoThemesExport")->isEnabled());
    EXPECT_FALSE(button("VeltoThemesSaveAndUse")->isEnabled());
    EXPECT_EQ(beeps, 0);
}

// Every field row is laid out in full after each way of changing the
// selection in the shown window: a click, the Down key, Duplicate, and a
// theme under "My Themes".
TEST_F(ThemesWindow, EveryChangeOfSelectionShowsTheWholeFieldList) {
    controller->show();
    const auto expectWholeFieldList = [&](const char* change) {
        SCOPED_TRACE(change);
        // Layout and visibility changes are partly carried out by queued events, so these must run
        // before any geometry is measured.
        QApplication::processEvents();
        QWidget* document = find<QWidget>("VeltoThemesFields");
        ASSERT_NE(document, nullptr);
        std::size_t rows = 0;
        // Starting at -1 lets the first row begin at 0. QRect's bottom is the last row of pixels
        // inside it, so a label 20 high at 0 ends at 19 and the next may start at 20; an overlap
        // fails the check.
        int previousBottom = -1;
        for (const QLabel* label : document->findChildren<QLabel*>()) {
            if (label->toolTip().isEmpty()) continue; // a section title
            ++rows;
            // Labels may sit in nested containers, so their positions are converted to the field
            // document's coordinates before they are compared.
            const QRect area(label->mapTo(document, QPoint(0, 0)), label->size());
            EXPECT_TRUE(label->isVisible()) << label->toolTip().toStdString();
            EXPECT_GE(area.height(), label->fontMetrics().height()) << label->toolTip().toStdString();
            EXPECT_GT(area.top(), previousBottom) << label->toolTip().toStdString();
            EXPECT_TRUE(document->rect().contains(area)) << label->toolTip().toStdString();
            previousBottom = area.bottom();
        }
        EXPECT_EQ(rows, controller->fieldBindings().size());
        // Keeps the count above from passing on a nearly empty list with equally few bindings.
        EXPECT_GT(rows, 100u);
    };
    expectWholeFieldList("first show");
    click(2);
    expectWholeFieldList("a click on VeltoLight");
    list()->setFocus();
    // Sent straight to the list, so the result does not depend on the test window having the
    // keyboard focus. Starting at row 2, it must land on row 3.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list(), &down);
    ASSERT_EQ(selectedRow(), 3);
    expectWholeFieldList("the Down key");
    button("VeltoThemesDuplicate")->click();
    ASSERT_FALSE(createdIdentifier().empty());
    expectWholeFieldList("Duplicate");
    // The duplicate is already selected in row 7, so another row is chosen first to make the
    // second click a real change.
    click(1);
    click(7);
    ASSERT_FALSE(createdIdentifier().empty());
    expectWholeFieldList("a theme under My Themes");
    controller->window()->close();
    controller->show();
    expectWholeFieldList("closed and shown again");
}

// Follows one unsaved rename through a refused selection, a closed window and finally a reset.
TEST_F(ThemesWindow, ADirtyDraftHoldsTheSelectionUntilResetAndSurvivesClosing) {
    controller->show();
    click(3);
    // New copies whatever is selected, here the theme in row 3, and selects the copy as the first
    // row under My Themes.
    button("VeltoThemesNew")->click();
    std::string identifier = createdIdentifier();
    ASSERT_FALSE(identifier.empty());
    EXPECT_EQ(controller->rows().size(), 8u);
    EXPECT_EQ(selectedRow(), 7);
    EXPECT_EQ(find<QLabel>("VeltoThemesSource")->text(), "My Theme \u00B7 based on GitHub Light");
    EXPECT_FALSE(find<QLineEdit>("VeltoThemesName")->isReadOnly());
    EXPECT_EQ(find<QLineEdit>("VeltoThemesName")->text(), "GitHub Light Copy");

    editName("Renamed");
    EXPECT_TRUE(controller->isDirty());
    EXPECT_EQ(status(), "Unsaved name change");
    // With unsaved changes the click is undone: row 7 is selected again, one beep sounds and the
    // status names the two ways out.
    click(1);
    EXPECT_EQ(selectedRow(), 7);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(status(), "Save & Use or Reset before choosing another theme.");
    // All of these would leave the draft or act on the stored theme instead of it, so only Reset
    // and Save & Use remain enabled.
    for (const char* name : {"VeltoThemesNew", "VeltoThemesDuplicate", "VeltoThemesImport", "VeltoThemesUse",
                             "VeltoThemesExport", "VeltoThemesDelete"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(button("VeltoThemesReset")->isEnabled());
    EXPECT_TRUE(button("VeltoThemesSaveAndUse")->isEnabled());

    // Closing hides the window but keeps the controller and its draft, so the edited name is there
    // when it is shown again.
    controller->window()->close();
    controller->show();
    EXPECT_TRUE(controller->isDirty());
    EXPECT_EQ(find<QLineEdit>("VeltoThemesName")->text(), "Renamed");

    button("VeltoThemesReset")->click();
    EXPECT_FALSE(controller->isDirty());
    EXPECT_EQ(find<QLineEdit>("VeltoThemesName")->text(), "GitHub Light Copy");
    EXPECT_EQ(status(), "Draft restored to the saved theme");
}

// A refused save has to leave the draft dirty, so that the user can correct the name and try
// again, as the second half does.
TEST_F(ThemesWindow, SaveAndUseStoresTheCanonicalNameAndRefusesAnEmptyOne) {
    controller->show();
    button("VeltoThemesNew")->click();
    std::string identifier = createdIdentifier();
    // Only spaces, which trim to an empty name. The codec's own message is shown after "Save
    // failed: ".
    editName("   ");
    button("VeltoThemesSaveAndUse")->click();
    EXPECT_EQ(status(), "Save failed: " + VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::invalidName).message());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(controller->isDirty());

    editName("  Evening  ");
    button("VeltoThemesSaveAndUse")->click();
    EXPECT_FALSE(controller->isDirty());
    EXPECT_EQ(status(), "Saved and using Evening");
    EXPECT_TRUE(coordinator->isActiveTheme(identifier));
    // The stored name has lost its outer spaces, and the tick after it marks the theme in use.
    EXPECT_EQ(list()->model()->index(7, 0).data().toString(), "Evening  \u2713");
}

TEST_F(ThemesWindow, UseDuplicateAndDelete) {
    controller->show();
    click(3);
    button("VeltoThemesUse")->click();
    EXPECT_EQ(status(), "Using GitHub Light");

    // Taken from a built-in theme, the copy must carry the same definition under a new identifier.
    button("VeltoThemesDuplicate")->click();
    std::string identifier = createdIdentifier();
    ASSERT_FALSE(identifier.empty());
    EXPECT_EQ(coordinator->customerThemeSnapshot(identifier)->definition,
              VeltoThemeCatalog::definition(VeltoThemeName::githubLight));

    // Cancels first and confirms second, on the same theme, so the first pass also shows that
    // cancelling keeps the stored copy.
    for (bool confirm : {false, true}) {
        button("VeltoThemesDelete")->click();
        auto* alert = controller->window()->findChild<QMessageBox*>(QStringLiteral("VeltoThemesDeleteAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Delete \u201CGitHub Light Copy\u201D?");
        EXPECT_EQ(alert->informativeText(), "This removes Velto's stored copy. This cannot be undone.");
        QAbstractButton* choice = alert->buttons().front();
        for (QAbstractButton* candidate : alert->buttons()) {
            // Picks the button whose role fits the pass: the one that is not "Delete Theme" when
            // `confirm` is false, and "Delete Theme" when it is true.
            if ((candidate->text() == "Delete Theme") == confirm) choice = candidate;
        }
        choice->click();
        // Qt postpones deferred deletion to the event loop, which does not run here. Without this
        // the second pass could find the closed alert by its name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(coordinator->customerThemeSnapshot(identifier).has_value(), !confirm);
    }
    // The selected theme no longer exists, so the selection falls back to the first built-in
    // theme.
    EXPECT_EQ(controller->selected(), VeltoThemeStudioSelection{VeltoThemeName::veltoDark});
    EXPECT_EQ(status(), "Deleted GitHub Light Copy");
}

TEST_F(ThemesWindow, ImportAndExportThroughThePanels) {
    controller->show();
    std::string source = home / "shared.velto-theme.json";
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before the import reads it.
    std::ofstream(source) << VeltoThemeCodec::encode(VeltoPortableThemeDocument::make(
                                                          "Shared", VeltoThemeName::tessarwick,
                                                          VeltoThemeCatalog::definition(VeltoThemeName::tessarwick)),
                                                      true)
                                 .value_or("");
    auto panel = [this](const char* name) {
        auto* dialog = controller->window()->findChild<QFileDialog*>(QString::fromLatin1(name));
        EXPECT_NE(dialog, nullptr) << name;
        return dialog;
    };
    // Dismissing the panel must not add a row.
    button("VeltoThemesImport")->click();
    panel("VeltoThemesImportPanel")->reject();
    EXPECT_EQ(controller->rows().size(), 7u);
    button("VeltoThemesImport")->click();
    QFileDialog* import = panel("VeltoThemesImportPanel");
    EXPECT_EQ(import->windowTitle(), "Import Velto Theme");
    // Emitting the signal stands in for the user's choice, so the dialog need not be operated or
    // find the file itself.
    emit import->fileSelected(QString::fromStdString(source));
    import->close();
    EXPECT_EQ(status(), "Imported shared.velto-theme.json");
    EXPECT_EQ(find<QLineEdit>("VeltoThemesName")->text(), "Shared");

    // Available because the imported theme is now selected, belongs to the user and has no unsaved
    // changes.
    button("VeltoThemesExport")->click();
    QFileDialog* exporting = panel("VeltoThemesExportPanel");
    EXPECT_EQ(exporting->windowTitle(), "Export Velto Theme");
    std::string target = home / "out.velto-theme.json";
    emit exporting->fileSelected(QString::fromStdString(target));
    exporting->close();
    EXPECT_EQ(status(), "Exported out.velto-theme.json");
    EXPECT_TRUE(std::filesystem::exists(target));
}

// The result has no extension. Slashes and colons each become a hyphen, so "A/B: C" gives "A-B-
// C". Trimming also covers Unicode spaces and line separators, and a name with nothing left falls
// back to "Velto Theme".
TEST_F(ThemesWindow, ExportFileNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A/B: C", "A-B- C"}, {"   ", "Velto Theme"}, {"\u2003Night\u2028", "Night"}, {"Plain", "Plain"}};
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(VeltoCustomerThemeStudioController::exportFileName(name), stem) << name;
    }
}

// A stored theme can exist while its editing model cannot be built. The row must still be
// selectable, but with no model there is no name to edit and nothing to save.
TEST_F(ThemesWindow, AModelThatCannotBeMadeLeavesNothingToSave) {
    controller->show();
    button("VeltoThemesNew")->click();
    std::string identifier = createdIdentifier();
    // The first controller goes before its replacement is made; the created theme lives on in the
    // coordinator and is again in row 7.
    controller.reset();
    // This factory fails for every definition, built-in ones included, so the window must also
    // open without a model.
    makeController({.beep = {}, .makeModel = [](const VeltoThemeDefinition&)
                                    -> std::expected<VeltoThemeEditingModel, VeltoThemeCodecError> {
                        return std::unexpected(VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape));
                    }});
    controller->show();
    click(7);
    // The selection moves even though loading failed, and the status line gives the codec's
    // reason.
    EXPECT_EQ(controller->selected(), VeltoThemeStudioSelection{VeltoThemeStudioCustomer{identifier}});
    EXPECT_FALSE(controller->model().has_value());
    EXPECT_TRUE(find<QLineEdit>("VeltoThemesName")->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("VeltoThemesName")->isReadOnly());
    EXPECT_FALSE(button("VeltoThemesSaveAndUse")->isEnabled());
    EXPECT_EQ(status(), VeltoThemeCodecError::of(VeltoThemeCodecError::Kind::unexpectedShape).message());
}

} // namespace
} // namespace velto
