#pragma once

// Shared pieces of the benchmarks that draw with Qt: the QFont of a
// text-measurer font (to put Qt's own text path beside ours), the platform
// measurer in the light theme, and the entry that runs the benchmarks inside
// a Qt application.

#include <QFont>
#include <QGuiApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <memory>

#include "desktop/fonts/VeltoFont.hpp"
#include "desktop/text/VeltoMacTextMeasurer.hpp"
#include "desktop/text/VeltoShapingFaces.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"

namespace velto::bench {

inline QFont qtFontFor(const VeltoFont& font) {
    const auto& face = VeltoShapingFaces::face(font.face);
    QFont qfont(QString::fromStdString(font.face.familyName));
    if (!face.styleName.empty()) qfont.setStyleName(QString::fromStdString(face.styleName));
    qfont.setPixelSize(static_cast<int>(font.size));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

inline VeltoThemeDefinition benchDefinition() { return VeltoThemeCatalog::definition(VeltoThemeName::veltoLight); }

// The measurer the canvas uses, cold.
inline std::unique_ptr<VeltoMacTextMeasurer> newMeasurer() {
    const auto definition = benchDefinition();
    const StyleMetricsID metrics(VeltoThemeName::veltoLight, definition.appearance,
                                 definition.typography.canvasBodySize, 1.0, 1, definition.typography.canvasMonoSize);
    return std::make_unique<VeltoMacTextMeasurer>(definition, metrics, std::nullopt,
                                                  VeltoRemoteImageAuthorization::withheld);
}

// Runs the registered benchmarks in a Qt application (offscreen unless a
// platform is set).
inline int runQtBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velto::bench
