/*
 * Builds the export panel's accessory widget over a per-test preference store and checks its
 * layout, command field, theme choice and focus. The widget reads the stored command when it is
 * constructed, so tests that need a stored value set it first and build the view afterwards. The
 * publish checkbox decides whether the command text is validated at all, while the theme popup
 * independently decides which style the export uses.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "desktop/export/VeltoHTMLPublishAccessoryView.hpp"
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/tests/appearance/AppearanceTestSupport.hpp"
#include "desktop/tests/export/PDFTestSupport.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto {
namespace {

class AccessoryTest : public ::testing::Test {
protected:
    // Widgets cannot be constructed without a QApplication. The helper creates one only if none
    // exists, so running it before each test leaves a single shared instance.
    void SetUp() override { testing::ensurePDFApplication(); }
    testing::TestDefaults store;
};

TEST_F(AccessoryTest, LaysOutItsFiveControlsWithTheirNames) {
    const VeltoHTMLPublishAccessoryView view(store.defaults);
    EXPECT_EQ(view.size(), QSize(480, 130));
    struct Row {
        QWidget* control;
        QRect frame;
        const char* objectName;
        const char* accessibleName;
    };
    // The rows stand in the order in which the view adds its controls, because the loop below also
    // uses the row index as the child index.
    const Row rows[] = {
        {view.themeLabel(), {0, 5, 56, 20}, "", ""},
        {view.themePopup(), {60, 3, 220, 26}, "VeltoHTMLExportTheme", "HTML export theme"},
        {view.publishCheckbox(), {0, 37, 480, 20}, "VeltoHTMLPublishCheckbox", ""},
        {view.commandField(), {0, 64, 480, 24}, "VeltoHTMLPublishCommand", "Publish command"},
        {view.hintLabel(), {0, 96, 480, 32}, "VeltoHTMLPublishHint", ""},
    };
    // QObject lists children in the order they were added, which is also Qt's default tab order,
    // so moving a control's creation fails here even if its frame is unchanged.
    const QObjectList children = view.children();
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(children.at(static_cast<qsizetype>(index)), row.control) << index << ": added in order";
        EXPECT_EQ(row.control->geometry(), row.frame) << index;
        EXPECT_EQ(row.control->objectName().toStdString(), row.objectName) << index;
        EXPECT_EQ(row.control->accessibleName().toStdString(), row.accessibleName) << index;
    }
    EXPECT_EQ(view.themeLabel()->text(), "Theme:");
    EXPECT_EQ(view.publishCheckbox()->text(), "Run publish script after saving");
    EXPECT_EQ(view.hintLabel()->text().toStdString(),
              "Use @filename for the saved HTML page. Runs once in your login shell, so it must be on that shell\u2019s "
              "PATH or written as a full path. The command is saved locally.");
    EXPECT_TRUE(view.hintLabel()->wordWrap());
    EXPECT_EQ(view.hintLabel()->font().pixelSize(), 11);
    EXPECT_EQ(view.hintLabel()->font().family().toStdString(), VeltoFontResolver::systemFont(11).face.familyName);
    EXPECT_EQ(view.hintLabel()->foregroundRole(), QPalette::PlaceholderText);

    const char* const titles[] = {"Current Editor", "VeltoDark", "VeltoLight", "GitHub Light", "GitHub Dark",
                                  "Tessarwick"};
    // The count is asserted first so that the loop below covers the whole popup and a surplus item
    // cannot go unnoticed.
    ASSERT_EQ(view.themePopup()->count(), 6);
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(view.themePopup()->itemText(index).toStdString(), titles[index]);
        // Each item carries its own position as data, so reordering the titles means renumbering
        // the data too.
        EXPECT_EQ(view.themePopup()->itemData(index).toInt(), index);
    }
    EXPECT_EQ(view.themePopup()->currentIndex(), 0);
}

TEST_F(AccessoryTest, TheFieldShowsTheStoredCommandAndValidatesOnlyWhilePublishing) {
    {
        VeltoHTMLPublishAccessoryView view(store.defaults);
        EXPECT_EQ(view.commandField()->text(), "");
        EXPECT_EQ(view.commandField()->placeholderText(), "publish --profile my_webprofile @filename");
        EXPECT_FALSE(view.commandField()->isEnabled());
    }
    // The new value is set after the first view is gone, and a second view is built to pick it up.
    store.defaults.set(VeltoHTMLPublishPreferences::key, PropertyList(std::string("upload page")));
    VeltoHTMLPublishAccessoryView view(store.defaults);
    EXPECT_EQ(view.commandField()->text(), "upload page") << "shown unchanged";
    // The result has two layers: the outer one says whether the input is acceptable, the inner one
    // whether there is a command to run. "upload page" lacks @filename, yet passes here with an
    // empty inner value because publishing is off.
    ASSERT_TRUE(view.acceptedCommand());
    EXPECT_FALSE(*view.acceptedCommand()) << "the box is off";

    view.setPublishingForTesting(true);
    EXPECT_TRUE(view.commandField()->isEnabled());
    // The same text is now refused, since switching publishing on brings in the template rules.
    ASSERT_FALSE(view.acceptedCommand());
    EXPECT_EQ(view.acceptedCommand().error(), VeltoHTMLPublishError::missingPlaceholder());
    view.commandField()->setText(" upload @filename ");
    ASSERT_TRUE(view.acceptedCommand());
    EXPECT_EQ((*view.acceptedCommand())->templateText(), " upload @filename ");

    view.setPublishingForTesting(false);
    EXPECT_FALSE(view.commandField()->isEnabled());
    EXPECT_EQ(view.commandField()->text(), " upload @filename ") << "kept";
    EXPECT_EQ(VeltoHTMLPublishPreferences::commandTemplate(store.defaults), "upload page") << "never written";
}

TEST_F(AccessoryTest, TheThemeChoiceGivesTheStyle) {
    VeltoHTMLPublishAccessoryView view(store.defaults);
    // The 140 differs from nothing in the popup: it belongs to the current style and must survive
    // a theme change, as the last check shows.
    const EditorHTMLExportStyle current(VeltoThemeCatalog::definition(VeltoThemeName::veltoLight), 140);
    EXPECT_EQ(view.exportThemeSelection(), VeltoHTMLExportThemeSelection::currentEditor());
    EXPECT_EQ(view.exportStyle(current), current);
    // Looking the item up by its title keeps this test independent of the popup order.
    view.themePopup()->setCurrentIndex(view.themePopup()->findText("GitHub Dark"));
    EXPECT_EQ(view.exportThemeSelection(), VeltoHTMLExportThemeSelection::named(VeltoThemeName::githubDark));
    EXPECT_EQ(view.exportStyle(current),
              EditorHTMLExportStyle(VeltoThemeCatalog::definition(VeltoThemeName::githubDark), 140));
}

TEST_F(AccessoryTest, TurningPublishingOnMovesTheFocusToTheField) {
    QWidget window;
    // The window is the parent and deletes the view, so there is no delete here.
    auto* view = new VeltoHTMLPublishAccessoryView(store.defaults, &window);
    window.show();
    // Qt reports a focus widget only for an active window, so the window is activated before the
    // focus is examined.
    QApplication::setActiveWindow(&window);
    // Focus starts on the checkbox, so the final check cannot pass merely because the field had it
    // from the beginning.
    view->publishCheckbox()->setFocus();
    view->publishCheckbox()->click();
    EXPECT_TRUE(view->publishesAfterSave());
    EXPECT_EQ(QApplication::focusWidget(), view->commandField());
}

} // namespace
} // namespace velto
