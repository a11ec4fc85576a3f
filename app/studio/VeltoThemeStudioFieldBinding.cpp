/*
 * Builds the controls for one theme field and carries the user's edits back through the commit
 * callback. Typed text is parsed by VeltoThemeFieldText: a refused entry beeps and leaves the
 * draft alone, and an accepted one is corrected, mostly shown again in its normal form, and
 * committed. Slider moves and picked colours take their own paths, because they need snapping or
 * rounding first. The controls are held by QPointer, so the commit methods can run after a row is
 * destroyed. All bindings share one colour dialog, which reports to the binding whose swatch was
 * clicked last.
 */
#include "app/studio/VeltoThemeStudioFieldBinding.hpp"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <cmath>

#include "app/studio/VeltoThemeFieldText.hpp"

namespace velto {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

QColor qColor(const VeltoThemeColorToken& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// Claims Return in ShortcutOverride, so that Return commits the field and
// never reaches the window's Save & Use shortcut.
class ReturnKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    // Qt sends ShortcutOverride before it looks for a matching shortcut, and accepting it makes
    // the key arrive as an ordinary key press. That later press is not filtered, so the line edit
    // still sees Return and emits editingFinished.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A colour swatch over a checkerboard, so that alpha shows.
class ColorWell final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Painting reads this directly, so whoever changes it must also call update().
    VeltoThemeColorToken color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect area = rect().adjusted(1, 1, -1, -1);
        for (int y = area.top(); y <= area.bottom(); y += 5) {
            for (int x = area.left(); x <= area.right(); x += 5) {
                // Cells are five pixels wide and alternate by the parity of column plus row. In
                // the 45 by 25 swatch the area is 43 pixels wide, so the ninth column is cut to 3
                // pixels by the intersection.
                bool light = ((x - area.left()) / 5 + (y - area.top()) / 5) % 2 == 0;
                painter.fillRect(QRect(x, y, 5, 5).intersected(area), light ? Qt::white : QColor(0xCC, 0xCC, 0xCC));
            }
        }
        painter.fillRect(area, qColor(color));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
        // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, so
        // the rectangle is shrunk to keep the border inside the area.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
};

// Kept apart from sharedColorDialog so that closing can look for the dialog without creating one.
// The QPointer turns null if the dialog is deleted, and the next request then builds a new one.
QPointer<QColorDialog>& colorDialog() {
    static QPointer<QColorDialog> dialog;
    return dialog;
}

// The application's one colour dialog, non-modal, with alpha.
QColorDialog& sharedColorDialog() {
    QPointer<QColorDialog>& dialog = colorDialog();
    if (!dialog) {
        dialog = new QColorDialog;
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        dialog->setModal(false);
    }
    return *dialog;
}

QHBoxLayout* rowLayout(QWidget* control, int spacing) {
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

VeltoThemeStudioFieldBinding::VeltoThemeStudioFieldBinding(VeltoThemeFieldDescriptor descriptor, Commit commit,
                                                           std::function<void()> beep)
    : descriptor_(std::move(descriptor)), commit_(std::move(commit)), beep_(std::move(beep)) {
    // Other kinds leave range_ empty, which makes the number methods refuse to act on them.
    if (descriptor_.kind.kind == VeltoThemeEditableKind::Case::number) {
        integer_ = descriptor_.kind.integer;
        range_ = descriptor_.kind.range;
    }
}

void VeltoThemeStudioFieldBinding::closeColorPanel() {
    if (QColorDialog* dialog = colorDialog()) {
        // Closing hides the dialog but keeps the object for the next click.
        dialog->close();
    }
}

// Counts steps from the minimum to the nearest position: with minimum 0.5 and step 0.25, the value
// 1.3 is 3.2 steps up and gives position 3.
int VeltoThemeStudioFieldBinding::sliderPosition(double value) const {
    if (!range_ || range_->step <= 0) {
        return 0;
    }
    return static_cast<int>(std::lround((value - range_->minimum) / range_->step));
}

double VeltoThemeStudioFieldBinding::sliderValue(int position) const {
    // Needs range_ to be set. The last position may lie past the end: with a range of 0 to 1 and
    // step 0.3, position 4 would be 1.2 and is cut to 1.
    return std::min(range_->minimum + position * range_->step, range_->maximum);
}

QLineEdit* VeltoThemeStudioFieldBinding::makeField(const QString& text, int width, const QString& accessibleName,
                                                   void (VeltoThemeStudioFieldBinding::*action)()) {
    auto* field = new QLineEdit(text);
    field->setFixedWidth(width);
    field->setAccessibleName(accessibleName);
    field->setObjectName(accessibleName);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
    // The field owns the filter, so both are destroyed together.
    field->installEventFilter(new ReturnKeeper(field));
    // Fires on Return, or when focus leaves an edited field. Naming this binding as the context
    // ends the connection when the binding is destroyed, even if the field lives on.
    QObject::connect(field, &QLineEdit::editingFinished, this, [this, action] { (this->*action)(); });
    return field;
}

// Both the descriptor's kind and the type held by the value must match, otherwise the row shows
// only "Unavailable". The returned widget has no parent, so the caller must give it one or delete
// it. Another call points the binding's members at the new controls of that kind.
QWidget* VeltoThemeStudioFieldBinding::makeControl(const VeltoThemeEditableValue& value, bool editable) {
    const QString path = qText(descriptor_.jsonPath);
    auto* control = new QWidget;
    using Case = VeltoThemeEditableKind::Case;
    const Case kind = descriptor_.kind.kind;
    if (kind == Case::number && std::holds_alternative<double>(value) && range_) {
        double number = std::get<double>(value);
        auto* layout = rowLayout(control, 7);
        auto* slider = new QSlider(Qt::Horizontal);
        // Rounding up adds a position for a last, partial step: 3.33 steps give positions 0 to 4.
        slider->setRange(0, static_cast<int>(std::ceil((range_->maximum - range_->minimum) / range_->step)));
        // Set before valueChanged is connected, so building the row commits nothing.
        slider->setValue(sliderPosition(number));
        slider->setTracking(true);
        slider->setAccessibleName(path);
        slider->setObjectName(path);
        QObject::connect(slider, &QSlider::valueChanged, this, [this](int position) {
            // Skips changes that the binding makes itself. Without this, moving the slider from
            // code would run changeNumber again and commit a second value.
            if (!settingSlider_) {
                changeNumber(sliderValue(position));
            }
        });
        numberSlider_ = slider;
        numberField_ = makeField(qText(VeltoThemeFieldText::formattedNumber(number, integer_)), 62, path + " value",
                                 &VeltoThemeStudioFieldBinding::commitNumberField);
        numberField_->setAlignment(Qt::AlignRight);
        layout->addWidget(slider, 1);
        layout->addWidget(numberField_);
    } else if (kind == Case::string && std::holds_alternative<std::string>(value)) {
        auto* layout = rowLayout(control, 0);
        auto* popup = new QComboBox;
        popup->setAccessibleName(path);
        popup->setObjectName(path);
        for (const std::string& choice : descriptor_.kind.choices) {
            popup->addItem(qText(choice), qText(choice));
        }
        // A value that is not among the choices gives index -1, which leaves the popup without a
        // selection.
        popup->setCurrentIndex(popup->findData(qText(std::get<std::string>(value))));
        // Unlike currentIndexChanged, activated comes only from the user, so setting the index in
        // code commits nothing.
        QObject::connect(popup, &QComboBox::activated, this, [this, popup](int index) {
            QVariant choice = popup->itemData(index);
            if (index >= 0 && choice.typeId() == QMetaType::QString) {
                commit_(VeltoThemeEditableValue{choice.toString().toStdString()});
            }
        });
        layout->addWidget(popup, 1);
    } else if (kind == Case::ratio && std::holds_alternative<VeltoRatio>(value)) {
        const VeltoRatio ratio = std::get<VeltoRatio>(value);
        auto* layout = rowLayout(control, 5);
        // Both fields use the same action, because an edit to either part needs the other to form
        // a ratio.
        numeratorField_ = makeField(QString::number(ratio.numerator), 50, path + " numerator",
                                    &VeltoThemeStudioFieldBinding::commitRatio);
        denominatorField_ = makeField(QString::number(ratio.denominator), 50, path + " denominator",
                                      &VeltoThemeStudioFieldBinding::commitRatio);
        numeratorField_->setAlignment(Qt::AlignRight);
        denominatorField_->setAlignment(Qt::AlignRight);
        layout->addWidget(numeratorField_);
        layout->addWidget(new QLabel(QStringLiteral("/")));
        layout->addWidget(denominatorField_);
        layout->addStretch(1);
    } else if (kind == Case::color && std::holds_alternative<VeltoThemeColorToken>(value)) {
        const VeltoThemeColorToken color = std::get<VeltoThemeColorToken>(value);
        auto* layout = rowLayout(control, 7);
        auto* well = new ColorWell;
        well->setFixedSize(45, 25);
        well->color = color;
        well->setAccessibleName(path);
        well->setObjectName(path);
        colorWell_ = well;
        QObject::connect(well, &QPushButton::clicked, this, [this] {
            QColorDialog& dialog = sharedColorDialog();
            // Detaches the binding that used the dialog before. This must precede setCurrentColor,
            // or that binding would receive this field's colour, and the new connection comes
            // after it so that opening the dialog does not commit either.
            QObject::disconnect(&dialog, &QColorDialog::currentColorChanged, nullptr, nullptr);
            // The colour is read at the time of the click, so it includes edits made since the row
            // was built.
            if (auto* well = static_cast<ColorWell*>(colorWell_.data())) {
                dialog.setCurrentColor(qColor(well->color));
            }
            // The dialog outlives the rows, so this binding is the connection's context and its
            // destruction ends the connection.
            QObject::connect(&dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
                QColor srgb = picked.toRgb();
                if (!srgb.isValid()) {
                    beep_();
                    return;
                }
                changeColor({srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()});
            });
            dialog.show();
            dialog.raise();
        });
        hexField_ = makeField(qText(VeltoThemeFieldText::hexText(color)), 92, path + " hexadecimal color",
                              &VeltoThemeStudioFieldBinding::commitHex);
        layout->addWidget(well);
        layout->addWidget(hexField_);
        layout->addStretch(1);
    } else {
        auto* layout = rowLayout(control, 0);
        auto* unavailable = new QLabel(QStringLiteral("Unavailable"));
        unavailable->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(unavailable);
    }
    // Disabling the container also disables the controls inside it.
    control->setEnabled(editable);
    return control;
}

void VeltoThemeStudioFieldBinding::changeNumber(double value) {
    if (!range_) {
        return;
    }
    double result = std::clamp(value, range_->minimum, range_->maximum);
    // Whole-number fields round, and others go to the nearest multiple of the step: with step
    // 0.25, the value 1.3 is 5.2 steps and becomes 1.25.
    result = integer_ ? std::round(result) : range_->step * std::round(result / range_->step);
    if (numberSlider_) {
        // setValue emits valueChanged before it returns, so the flag has to surround the call.
        settingSlider_ = true;
        numberSlider_->setValue(sliderPosition(result));
        settingSlider_ = false;
    }
    if (numberField_) {
        numberField_->setText(qText(VeltoThemeFieldText::formattedNumber(result, integer_)));
    }
    commit_(VeltoThemeEditableValue{result});
}

// A typed value is held to the range but not snapped to the step: with minimum 0 and step 0.25, a
// typed 1.3 is committed as 1.3 while the slider rests at position 5, which stands for 1.25.
void VeltoThemeStudioFieldBinding::commitNumberField() {
    auto typed = numberField_ ? VeltoThemeFieldText::number(numberField_->text().toStdString()) : std::nullopt;
    if (!range_ || !typed) {
        beep_();
        return;
    }
    double result = *typed;
    if (result < range_->minimum) {
        result = range_->minimum;
    }
    if (result > range_->maximum) {
        result = range_->maximum;
    }
    if (integer_) {
        result = std::round(result);
    }
    // The field must exist here, since a missing one gives no typed value and has already
    // returned.
    numberField_->setText(qText(VeltoThemeFieldText::formattedNumber(result, integer_)));
    if (numberSlider_ && std::isfinite(result)) {
        settingSlider_ = true;
        numberSlider_->setValue(sliderPosition(result));
        settingSlider_ = false;
    }
    commit_(VeltoThemeEditableValue{result});
}

void VeltoThemeStudioFieldBinding::commitRatio() {
    auto part = [](const QPointer<QLineEdit>& field) {
        // A destroyed field reads as empty text, which integer() refuses, so it ends in the beep
        // below.
        return VeltoThemeFieldText::integer(field ? field->text().toStdString() : std::string());
    };
    auto numerator = part(numeratorField_);
    auto denominator = part(denominatorField_);
    // A zero numerator is allowed but a zero denominator is not: 0/1 passes, while 1/0 and 65/64
    // are refused. Accepted text stays as typed.
    if (!numerator || !denominator || *numerator < 0 || *numerator > 64 || *denominator < 1 || *denominator > 64) {
        beep_();
        return;
    }
    commit_(VeltoThemeEditableValue{VeltoRatio(*numerator, *denominator)});
}

void VeltoThemeStudioFieldBinding::commitHex() {
    auto color = hexField_ ? VeltoThemeFieldText::colorToken(hexField_->text().toStdString()) : std::nullopt;
    if (!color) {
        beep_();
        return;
    }
    // Rewrites the text in normal form: " ff8000 " becomes "#FF8000".
    showColor(*color);
    commit_(VeltoThemeEditableValue{*color});
}

// Passes the picked colour through its hex text, so that the committed value equals what the field
// shows: a component of 0.5 becomes 128 / 255, about 0.502. Committing the unchanged text later
// then gives the same colour.
void VeltoThemeStudioFieldBinding::changeColor(const VeltoThemeColorToken& color) {
    VeltoThemeColorToken result =
        VeltoThemeFieldText::colorToken(VeltoThemeFieldText::hexText(color)).value_or(color);
    showColor(result);
    commit_(VeltoThemeEditableValue{result});
}

// Updates the display without committing. setText does not emit editingFinished, so this cannot
// lead back into commitHex.
void VeltoThemeStudioFieldBinding::showColor(const VeltoThemeColorToken& color) {
    if (hexField_) {
        hexField_->setText(qText(VeltoThemeFieldText::hexText(color)));
    }
    if (auto* well = static_cast<ColorWell*>(colorWell_.data())) {
        well->color = color;
        well->update();
    }
}

} // namespace velto
