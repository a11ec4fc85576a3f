#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>

#include "app/studio/VeltoThemeFieldDescriptor.hpp"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSlider;
class QWidget;

namespace velto {

// Connects one field row's controls to the draft: reads, corrects or refuses
// what the user typed or picked, and hands an accepted value to `commit`.
class VeltoThemeStudioFieldBinding : public QObject {
public:
    using Commit = std::function<void(const VeltoThemeEditableValue&)>;

    VeltoThemeStudioFieldBinding(VeltoThemeFieldDescriptor descriptor, Commit commit, std::function<void()> beep);

    const VeltoThemeFieldDescriptor& descriptor() const { return descriptor_; }

    // The row's control for the current value; enabled only when editable.
    QWidget* makeControl(const VeltoThemeEditableValue& value, bool editable);

    // The slider's position as a value; public for the window's tests.
    void changeNumber(double value);
    void commitNumberField();
    void commitRatio();
    void commitHex();
    void changeColor(const VeltoThemeColorToken& color);

    // Closes the application's colour dialog, if open.
    static void closeColorPanel();

    // The slider's positions for a value and back.
    int sliderPosition(double value) const;
    double sliderValue(int position) const;

private:
    QLineEdit* makeField(const QString& text, int width, const QString& accessibleName, void (VeltoThemeStudioFieldBinding::*action)());
    void showColor(const VeltoThemeColorToken& color);

    VeltoThemeFieldDescriptor descriptor_;
    Commit commit_;
    std::function<void()> beep_;
    bool integer_ = false;
    std::optional<VeltoThemeNumericRange> range_;
    QPointer<QLineEdit> numberField_;
    QPointer<QSlider> numberSlider_;
    QPointer<QLineEdit> numeratorField_;
    QPointer<QLineEdit> denominatorField_;
    QPointer<QAbstractButton> colorWell_;
    QPointer<QLineEdit> hexField_;
    bool settingSlider_ = false;
};

} // namespace velto
