#pragma once

#include <cstdint>
#include <optional>

#include <QColor>
#include <QObject>
#include <QString>

#include "editor/theme/VeltoAppearance.hpp"

class QDBusVariant;
class QDBusPendingCallWatcher;

namespace velto {

// The system's light or dark appearance and its increased-contrast choice.
//
// Dark exactly when the desktop portal's org.freedesktop.appearance
// "color-scheme" is 1 (0, "no preference", and 2 are light); without a portal
// answer, dark when the application palette's window colour has HSL
// lightness below 0.5. The portal's "contrast" 1 turns increased contrast on,
// its "reduced-motion" 1 reduced motion (off where the portal lacks the key).
// The portal is read asynchronously and followed through SettingChanged.
// Tests inject values. Lives on the main thread.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    // `readPortal` false: no D-Bus traffic (tests, other hosts).
    explicit SystemAppearance(bool readPortal, QObject* parent = nullptr);

    // The application's instance, reading the portal; created on first use.
    static SystemAppearance& shared();

    VeltoAppearance effectiveAppearance() const;
    bool increasedContrast() const;
    bool reducedMotion() const { return reducedMotion_ == 1u; }
    // Whether portal reads started at construction are still unanswered.
    bool isReadingPortal() const { return pendingReads_ > 0; }

    // Values as if the portal had answered; none forgets the answer.
    void injectColorScheme(std::optional<uint32_t> colorScheme);
    void injectContrast(std::optional<uint32_t> contrast);
    void injectReducedMotion(std::optional<uint32_t> reducedMotion);

    // The rules, for any inputs.
    static VeltoAppearance appearanceFor(std::optional<uint32_t> colorScheme, const QColor& applicationWindowColor);
    static bool increasedContrastFor(std::optional<uint32_t> contrast) { return contrast == 1u; }

signals:
    // The effective appearance or the contrast choice changed.
    void changed();
    // The last unanswered portal read ended, with an answer or an error.
    void portalReadsFinished();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::optional<uint32_t> colorScheme_;
    std::optional<uint32_t> contrast_;
    std::optional<uint32_t> reducedMotion_;
    int pendingReads_ = 0;

    void readPortalSetting(const QString& key);
    std::optional<uint32_t>& slotFor(const QString& key);
    void update(std::optional<uint32_t>& slot, std::optional<uint32_t> value);
};

} // namespace velto
