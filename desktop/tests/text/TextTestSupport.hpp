#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"

namespace velto::testing {

// A Qt application for tests that draw (offscreen platform).
inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);
}

inline VeltoFont interFont(double size = 14) {
    return *VeltoFontResolver::resolve("Inter", size);
}

inline VeltoFont monoFont(double size = 13) { return VeltoFontResolver::monospacedSystemFont(size); }

inline VeltoTextLine lineOf(std::u16string_view text, const VeltoFont& font) {
    VeltoTextAttributes attributes;
    attributes.font = font;
    return VeltoTextLine(VeltoAttributedLine(text, attributes));
}

// Glyph count of a line over all its runs.
inline std::size_t glyphCount(const VeltoTextLine& line) {
    std::size_t count = 0;
    for (const auto& run : line.runs()) count += run.glyphs.size();
    return count;
}

// The standard output of a program, empty when it does not finish in 20 seconds.
inline QString outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace velto::testing
