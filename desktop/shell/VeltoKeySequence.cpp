#include "desktop/shell/VeltoKeySequence.hpp"

#include <QKeyCombination>

#include <string_view>

namespace velto {
namespace {

// The Qt key of a key-equivalent character or of a function key ("F11").
// Letters map to their upper-case key code, as Qt names keys; everything
// else is its own code point.
Qt::Key keyFor(const std::string& key) {
    if (key.size() > 1 && key.front() == 'F') {
        int number = 0;
        for (char digit : std::string_view(key).substr(1)) {
            if (digit < '0' || digit > '9') return Qt::Key_unknown;
            number = number * 10 + (digit - '0');
        }
        if (number < 1 || number > 35) return Qt::Key_unknown;
        return static_cast<Qt::Key>(Qt::Key_F1 + number - 1);
    }
    if (key.size() != 1) return Qt::Key_unknown;
    const unsigned char c = static_cast<unsigned char>(key.front());
    if (c >= 'a' && c <= 'z') return static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    return static_cast<Qt::Key>(c);
}

} // namespace

Qt::KeyboardModifiers modifierMask(const VeltoKeyChord::Modifiers& modifiers) {
    Qt::KeyboardModifiers mask;
    if (modifiers.contains(VeltoKeyChord::Modifiers::command())) mask |= Qt::ControlModifier;
    if (modifiers.contains(VeltoKeyChord::Modifiers::option())) mask |= Qt::AltModifier;
    if (modifiers.contains(VeltoKeyChord::Modifiers::shift())) mask |= Qt::ShiftModifier;
    if (modifiers.contains(VeltoKeyChord::Modifiers::control())) mask |= Qt::MetaModifier;
    return mask;
}

QKeySequence keySequence(const std::optional<VeltoKeyChord>& chord) {
    if (!chord) return {};
    const Qt::Key key = keyFor(chord->key);
    if (key == Qt::Key_unknown) return {};
    return QKeySequence(QKeyCombination(modifierMask(chord->modifiers), key));
}

} // namespace velto
