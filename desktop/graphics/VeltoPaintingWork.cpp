#include "desktop/graphics/VeltoPaintingWork.hpp"

#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "platform/dispatch/GlobalQueues.hpp"
#include "platform/dispatch/WorkGate.hpp"

namespace velto::VeltoPaintingWork {

namespace {

void closeAtEnd() { close(); }

// Sets up what painting work uses of Qt's process-wide state (the font
// cache and engines, text shaping, the raster engine, the image format
// plugins), so that what tears it down at exit is registered before the
// gate's exit handler, and runs after it.
void setUpPaintingState() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.drawText(QPointF(0, 8), QStringLiteral("a"));
    painter.end();
    QImageReader::supportedImageFormats();
}

WorkGate& gate() {
    // Lives as long as the process. Made by the first job asked for, after
    // the painting state it must outlive; an application object destroyed
    // first closes it from its own clean-up.
    static auto* shared = [] {
        setUpPaintingState();
        auto* made = new WorkGate([](WorkGate::Job runner) { GlobalQueues::userInitiated().start(std::move(runner)); });
        std::atexit(closeAtEnd);
        if (QCoreApplication::instance()) qAddPostRoutine(closeAtEnd);
        return made;
    }();
    return *shared;
}

} // namespace

void start(std::function<void()> job) { gate().start(std::move(job)); }

void close() { gate().close(closingWait); }

} // namespace velto::VeltoPaintingWork
