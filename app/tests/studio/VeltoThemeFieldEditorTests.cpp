/*
 * Checks the conversion between typed text and theme values, then drives the theme window through
 * its field bindings, line edits and key presses. An edit goes from a widget or binding through
 * the controller into its model, and the tests read the outcome from the model, the field's text,
 * the status line and the beep count. Editing tests open a customer theme first, because the
 * fields of a built-in theme are disabled.
 */
#include "app/studio/VeltoThemeFieldText.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>

#include "app/studio/VeltoCustomerThemeCoordinator.hpp"
#include "app/studio/VeltoCustomerThemeStudioController.hpp"
#include "app/studio/VeltoThemeStudioFieldBinding.hpp"
#include "app/tests/studio/ThemesWindowTestSupport.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"

namespace velto {
namespace {

using namespace StudioTestSupport;
namespace Text = VeltoThemeFieldText;

TEST(VeltoThemeFieldText, FormatsNumbersAndColours) {
    // Fractions are rounded to four places and lose trailing zeros, so 0.00004 becomes plain 0.
    // Whole number fields round halves away from zero, which gives -3 for -2.5.
    const std::vector<std::tuple<double, bool, std::string>> numbers = {
        {14, false, "14"},   {1.5, false, "1.5"}, {0.25, false, "0.25"}, {1.23456, false, "1.2346"},
        {0.00004, false, "0"}, {3.5, true, "4"},  {-2.5, true, "-3"},    {2000, false, "2000"}};
    for (const auto& [value, integer, text] : numbers) {
        EXPECT_EQ(Text::formattedNumber(value, integer), text) << value;
    }
    // 0.5 times 255 is 127.5 and rounds up to 128, or 80 in hexadecimal. The alpha pair is left
    // out when the colour is opaque, and components outside 0 to 1 are clamped first.
    EXPECT_EQ(Text::hexText({1, 0.5, 0, 1}), "#FF8000");
    EXPECT_EQ(Text::hexText({1, 0.5, 0, 0.5}), "#FF800080");
    EXPECT_EQ(Text::hexText({1.5, -1, 0, 1}), "#FF0000");
}

TEST(VeltoThemeFieldText, ParsesTypedText) {
    EXPECT_EQ(Text::colorToken("#ff8000"), VeltoThemeColorToken::fromRGB(0xFF8000));
    EXPECT_EQ(Text::colorToken("##FF8000"), VeltoThemeColorToken::fromRGB(0xFF8000));
    EXPECT_EQ(Text::colorToken(" FF800080\n"), (VeltoThemeColorToken{1, 128 / 255.0, 0, 128 / 255.0}));
    // After outer whitespace and leading number signs are removed, exactly six or eight
    // hexadecimal digits must remain. Seven digits, an inner space or a sign are refused.
    for (const char* refused : {"#FFF", "FF80 00", "", "#", "+F8000", "GG8000", "FF80000"}) {
        EXPECT_EQ(Text::colorToken(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(Text::number("+5"), 5.0);
    EXPECT_EQ(Text::number("1e1"), 10.0);
    // Infinity and NaN count as parsed numbers here; what becomes of them is decided when the
    // field is edited.
    EXPECT_EQ(Text::number("inf"), std::numeric_limits<double>::infinity());
    // The fallback of 0 makes the check fail if nothing was parsed.
    EXPECT_TRUE(std::isnan(Text::number("nan").value_or(0)));
    // Unlike colours, numbers are not trimmed, and a comma is not taken as a decimal separator.
    for (const char* refused : {"abc", " 5", "5 ", "", "+", "+-5", "1,5"}) {
        EXPECT_EQ(Text::number(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(Text::integer("-1"), -1);
    EXPECT_EQ(Text::integer("+64"), 64);
    // A number too large for the integer type gives no value instead of wrapping round.
    for (const char* refused : {"", "-", "1.0", "99999999999999999999", " 1"}) {
        EXPECT_EQ(Text::integer(refused), std::nullopt) << refused;
    }
}

struct FieldEditor : ThemesWindowTest {
    void SetUp() override {
        ThemesWindowTest::SetUp();
        controller->show();
    }

    void openCustomerTheme() { controller->window()->findChild<QPushButton*>("VeltoThemesNew")->click(); }

    // Looks the binding up again on each call, so no reference is kept while the controller
    // changes its fields.
    VeltoThemeStudioFieldBinding& binding(std::string_view path) {
        for (const auto& binding : controller->fieldBindings()) {
            if (binding->descriptor().jsonPath == path) return *binding;
        }
        ADD_FAILURE() << path;
        return *controller->fieldBindings().front();
    }
    // Control names are the JSON path, in most cases followed by a suffix such as " value", so a
    // test can reach a widget without knowing the layout.
    template <typename Widget> Widget* control(const QString& name) {
        auto* widget = controller->window()->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Types into a field and ends its editing as Return does.
    void type(const QString& name, const QString& text) {
        QLineEdit* field = control<QLineEdit>(name);
        field->setText(text);
        // setText does not emit editingFinished, so without this line the text would change but
        // never be committed.
        emit field->editingFinished();
    }
    double value(std::string_view path) {
        // Reads the model rather than the widget, so it shows what was stored. std::get throws if
        // the field is not a plain number.
        return std::get<double>(*controller->model()->value(binding(path).descriptor()));
    }
};

TEST_F(FieldEditor, NumberFieldsSnapClampAndRefuse) {
    openCustomerTheme();
    const char* size = "typography.canvasHeadingSizes[0]";
    // The step is 0.25, so 12.3 moves to the nearest multiple, 12.25.
    binding(size).changeNumber(12.3);
    EXPECT_EQ(value(size), 12.25);
    EXPECT_EQ(control<QLineEdit>(QString(size) + " value")->text(), "12.25");
    EXPECT_EQ(status(), std::string("Unsaved change \u00B7 ") + size);
    EXPECT_TRUE(controller->window()->findChild<QPushButton*>("VeltoThemesSaveAndUse")->isEnabled());
    // Kept to show that one typed edit raises the revision by exactly one.
    uint64_t revision = controller->draftRevision();

    type(QString(size) + " value", "12.3");
    // Typed numbers keep their exact value; the step applies to changeNumber above, not to the
    // text field.
    EXPECT_EQ(value(size), 12.3);
    EXPECT_EQ(controller->draftRevision(), revision + 1);
    type(QString(size) + " value", "500");
    EXPECT_EQ(value(size), 200);
    EXPECT_EQ(control<QLineEdit>(QString(size) + " value")->text(), "200");
    type(QString(size) + " value", "+5");
    EXPECT_EQ(value(size), 5);
    type(QString(size) + " value", "inf");
    // Infinity is clamped to the maximum like any number that is too large. Clamping is silent, so
    // the beep count is still 0 afterwards.
    EXPECT_EQ(value(size), 200);
    EXPECT_EQ(beeps, 0);
    for (const char* refused : {"abc", " 5"}) {
        type(QString(size) + " value", refused);
    }
    EXPECT_EQ(beeps, 2);
    // NaN parses but has no place in a range, so it cannot be clamped. It is refused with the
    // model's own error, and the earlier 200 stays.
    type(QString(size) + " value", "nan");
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(status(), VeltoThemeCodecError::withText(VeltoThemeCodecError::Kind::invalidNumber, size).message());
    EXPECT_EQ(value(size), 200);

    // The binding rounds 3.5 to 4 before it reaches the model, which would refuse a fraction for
    // this field.
    binding("rhythm.codeInsetSpaces").changeNumber(3.5);
    EXPECT_EQ(controller->model()->definition().rhythm.codeInsetSpaces, 4);
    EXPECT_EQ(control<QLineEdit>("rhythm.codeInsetSpaces value")->text(), "4");
}

TEST_F(FieldEditor, RatiosAndColours) {
    openCustomerTheme();
    const std::vector<std::tuple<QString, QString, bool>> ratios = {
        {"0", "64", true}, {"1", "0", false}, {"65", "1", false}, {"-1", "2", false}, {"", "2", false}};
    int expectedBeeps = 0;
    for (const auto& [numerator, denominator, accepted] : ratios) {
        // The numerator must be filled in first, because the edit is committed when the
        // denominator finishes and both texts are read then.
        control<QLineEdit>("rhythm.blockGap numerator")->setText(numerator);
        type("rhythm.blockGap denominator", denominator);
        expectedBeeps += accepted ? 0 : 1;
        EXPECT_EQ(beeps, expectedBeeps) << numerator.toStdString() << "/" << denominator.toStdString();
    }
    // The four refused pairs after it have left the first one, 0/64, in place.
    EXPECT_EQ(controller->model()->definition().rhythm.blockGap, VeltoRatio(0, 64));

    type("background hexadecimal color", "#ff8000");
    EXPECT_EQ(control<QLineEdit>("background hexadecimal color")->text(), "#FF8000");
    EXPECT_EQ(controller->model()->definition().background, VeltoThemeColorToken::fromRGB(0xFF8000));
    type("background hexadecimal color", "FF800080");
    EXPECT_EQ(control<QLineEdit>("background hexadecimal color")->text(), "#FF800080");
    // The last two digits, 80, are 128 in decimal, and the alpha is stored as that many 255ths.
    EXPECT_EQ(controller->model()->definition().background.alpha, 128 / 255.0);
    for (const char* refused : {"#FFF", "FF80 00"}) {
        type("background hexadecimal color", refused);
    }
    EXPECT_EQ(beeps, expectedBeeps + 2);

    binding("accent").changeColor({0.1, 0.2, 0.3, 0.4});
    VeltoThemeColorToken accent = controller->model()->definition().accent;
    for (double component : {accent.red, accent.green, accent.blue, accent.alpha}) {
        // Picked colours are rounded to whole 255ths: 0.1 would be 25.5 of them and has to move,
        // while 0.4 is 102. The hexadecimal text can then show the stored colour without loss.
        EXPECT_EQ(std::round(component * 255) / 255, component);
    }
    EXPECT_EQ(control<QLineEdit>("accent hexadecimal color")->text(), QString::fromStdString(Text::hexText(accent)));
}

TEST_F(FieldEditor, BuiltInFieldsAreShownDisabled) {
    // No customer theme is opened here, yet every descriptor still gets its binding.
    ASSERT_EQ(controller->fieldBindings().size(), controller->model()->descriptors().size());
    EXPECT_FALSE(control<QSlider>("rhythm.pageSideMargin")->isEnabled());
    EXPECT_FALSE(control<QLineEdit>("accent hexadecimal color")->isEnabled());
    int colourTitles = 0;
    for (QLabel* label : controller->window()->findChildren<QLabel*>()) {
        colourTitles += label->text() == "Colors" ? 1 : 0;
    }
    // Rows keep their path order, so the heading tints split the colours between headingText and
    // highContrastMutedText, and the section title appears again after them.
    EXPECT_GT(colourTitles, 1);
}

TEST_F(FieldEditor, ReturnCommitsAFieldButSavesOnlyFromTheList) {
    openCustomerTheme();
    QApplication::setActiveWindow(controller->window());
    // Keyboard focus depends on an active window, so the test stops here if the window does not
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    QLineEdit* field = control<QLineEdit>("rhythm.codeInsetSpaces value");
    field->setFocus();
    field->setText("7");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(controller->model()->definition().rhythm.codeInsetSpaces, 7);
    // Return inside a field commits the number to the draft but must not trigger the save.
    EXPECT_TRUE(controller->isDirty());

    QListView* list = controller->window()->findChild<QListView*>("VeltoThemesList");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(controller->isDirty());
    // rfind from position 0 is a prefix test, which leaves the rest of the message open.
    EXPECT_EQ(status().rfind("Saved and using ", 0), 0u) << status();
    const auto* customer = std::get_if<VeltoThemeStudioCustomer>(&*controller->selected());
    ASSERT_NE(customer, nullptr);
    // Read from the coordinator instead of the controller's model, to show that the edit went
    // beyond the draft.
    EXPECT_EQ(coordinator->customerThemeSnapshot(customer->identifier)->definition.rhythm.codeInsetSpaces, 7);
}

} // namespace
} // namespace velto
