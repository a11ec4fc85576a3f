/*
 * Holds three optional portal values and derives the appearance from them, with the application
 * palette as the fallback. Construction subscribes to changes and then starts three asynchronous
 * reads. Answers, change signals and the injected colour scheme and contrast all go through
 * update(), which emits changed() only if a derived result differs.
 */
#include "desktop/appearance/SystemAppearance.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace velto {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");

// The portal's Read wraps the value in one or two variants.
std::optional<uint32_t> unsignedValue(QVariant value) {
    // Removes one variant layer per pass, three at most. A read answer of a variant holding a
    // variant holding 1 takes two passes and gives 1.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    uint32_t result = value.toUInt(&ok);
    // A value that doesn't convert to a number counts as no answer.
    return ok ? std::optional(result) : std::nullopt;
}

} // namespace

SystemAppearance::SystemAppearance(bool readPortal, QObject* parent) : QObject(parent) {
    if (!readPortal) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no read starts, so isReadingPortal() stays false and the palette
    // decides.
    if (!bus.isConnected()) {
        return;
    }
    // Subscribed before the reads, so that a change made while they are under way is not missed.
    // The slot is found by its text signature, which has to match the declaration in the header.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    readPortalSetting(colorSchemeKey);
    readPortalSetting(contrastKey);
    readPortalSetting(reducedMotionKey);
}

SystemAppearance& SystemAppearance::shared() {
    static SystemAppearance* appearance = new SystemAppearance(true);
    return *appearance;
}

VeltoAppearance SystemAppearance::appearanceFor(std::optional<uint32_t> colorScheme,
                                                const QColor& applicationWindowColor) {
    // Any portal answer overrides the palette: 0 gives light even when the application's palette
    // is dark.
    if (colorScheme) {
        return *colorScheme == 1 ? VeltoAppearance::dark : VeltoAppearance::light;
    }
    // A window colour of #2b2b2e has lightness (43 + 46) / 2 / 255, about 0.17, and so counts as
    // dark.
    return applicationWindowColor.lightnessF() < 0.5 ? VeltoAppearance::dark : VeltoAppearance::light;
}

VeltoAppearance SystemAppearance::effectiveAppearance() const {
    // The application's palette, never a window's themed one.
    return appearanceFor(colorScheme_, QGuiApplication::palette().color(QPalette::Window));
}

bool SystemAppearance::increasedContrast() const { return increasedContrastFor(contrast_); }

void SystemAppearance::injectColorScheme(std::optional<uint32_t> colorScheme) { update(colorScheme_, colorScheme); }

void SystemAppearance::injectContrast(std::optional<uint32_t> contrast) { update(contrast_, contrast); }

// Set directly, without changed(), since neither the appearance nor the contrast depends on it.
void SystemAppearance::injectReducedMotion(std::optional<uint32_t> reducedMotion) { reducedMotion_ = reducedMotion; }

// Any key other than the first two maps to reduced motion, so callers must pass one of the three
// known keys.
std::optional<uint32_t>& SystemAppearance::slotFor(const QString& key) {
    if (key == colorSchemeKey) return colorScheme_;
    if (key == contrastKey) return contrast_;
    return reducedMotion_;
}

// `slot` refers to one of the members, so the old results must be computed before it is assigned.
// Going from none to 0 with a light palette emits nothing; going on to 1 does.
void SystemAppearance::update(std::optional<uint32_t>& slot, std::optional<uint32_t> value) {
    VeltoAppearance before = effectiveAppearance();
    bool contrastBefore = increasedContrast();
    slot = value;
    if (effectiveAppearance() != before || increasedContrast() != contrastBefore) {
        emit changed();
    }
}

void SystemAppearance::readPortalSetting(const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceGroup << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    ++pendingReads_;
    // An error leaves the stored value alone. The value is applied before the count drops, so
    // whoever hears portalReadsFinished sees the last answer too. The watcher is deleted later
    // because it is still emitting its signal here.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusVariant> reply = *finished;
        finished->deleteLater();
        if (!reply.isError()) update(slotFor(key), unsignedValue(QVariant::fromValue(reply.value())));
        if (--pendingReads_ == 0) emit portalReadsFinished();
    });
}

void SystemAppearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The portal reports changes of other settings as well; without this filter slotFor() would
    // store them as reduced motion.
    if (group != appearanceGroup || (key != colorSchemeKey && key != contrastKey && key != reducedMotionKey)) {
        return;
    }
    update(slotFor(key), unsignedValue(QVariant::fromValue(value)));
}

} // namespace velto
