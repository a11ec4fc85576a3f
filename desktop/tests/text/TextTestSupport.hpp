/*
 * Gives the text tests their shared tools: a Qt application made on demand, fonts and single-font
 * lines to shape, an exact comparison of two shaped lines, and a painter that stores draw calls as
 * plain data. A typical test shapes a line, draws it into the painter and then reads the recorded
 * vectors. The application has to exist before fonts and text are used, so suites create it in
 * their set-up step.
 */
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/graphics/VeltoImage.hpp"
#include "desktop/text/VeltoAttributedLine.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "desktop/text/VeltoTextPainter.hpp"

namespace velto::testing {

// A Qt application for tests that draw (offscreen platform).
inline void ensureGuiApplication() {
    // QGuiApplication keeps a reference to argc and goes on using argv, so all three have to
    // outlive it; hence static.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time, so a later call keeps the existing one. It is
    // not deleted here and lives until the process ends.
    if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);
}

inline VeltoFont interFont(double size = 14) {
    // Needs Inter to be resolvable, since the result is dereferenced directly.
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
    // Glyphs are not characters: "e" followed by U+0301 can shape to a single glyph and then
    // counts as one.
    for (const auto& run : line.runs()) count += run.glyphs.size();
    return count;
}

// Everything drawing reads of a shaped line.
inline void expectSameLine(const VeltoTextLine& kept, const VeltoTextLine& shaped) {
    // Numbers are compared exactly, without a tolerance, so even a rounding difference in a
    // position fails.
    EXPECT_EQ(kept.text(), shaped.text());
    EXPECT_EQ(kept.attributeRuns(), shaped.attributeRuns());
    EXPECT_EQ(kept.width(), shaped.width());
    EXPECT_EQ(kept.ascent(), shaped.ascent());
    EXPECT_EQ(kept.descent(), shaped.descent());
    // Must stop here on a mismatch, because the loop indexes both run lists by the length of the
    // first. A failed ASSERT leaves just this helper; the calling test carries on.
    ASSERT_EQ(kept.runs().size(), shaped.runs().size());
    for (std::size_t index = 0; index < kept.runs().size(); ++index) {
        const auto& a = kept.runs()[index];
        const auto& b = shaped.runs()[index];
        EXPECT_EQ(a.attributeRun, b.attributeRun);
        EXPECT_EQ(a.font, b.font);
        EXPECT_EQ(a.face, b.face);
        EXPECT_EQ(a.rightToLeft, b.rightToLeft);
        EXPECT_EQ(a.placeholder, b.placeholder);
        EXPECT_EQ(a.stringStart, b.stringStart);
        EXPECT_EQ(a.stringEnd, b.stringEnd);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.baselineShift, b.baselineShift);
        EXPECT_EQ(a.glyphs, b.glyphs);
        EXPECT_EQ(a.xs, b.xs);
        EXPECT_EQ(a.ys, b.ys);
        EXPECT_EQ(a.advances, b.advances);
        EXPECT_EQ(a.stringIndices, b.stringIndices);
        EXPECT_EQ(a.drawn, b.drawn);
    }
    // Goes up to and including size(), as the end of the text has an offset too: for "ab" it
    // compares 0, 1 and 2.
    for (std::size_t index = 0; index <= kept.text().size(); ++index)
        EXPECT_EQ(kept.offsetForStringIndex(index), shaped.offsetForStringIndex(index));
}

// Records what a text line or cell draws, in the order drawn.
struct RecordingPainter final : VeltoTextPainter {
    struct Fill {
        QRectF rect;
        QColor color;
    };
    struct Glyphs {
        std::vector<uint32_t> ids;
        std::vector<QPointF> positions;
        QColor color;
        QString family;
        double pixelSize = 0;
    };
    struct Line {
        QLineF line;
        double thickness = 0;
        QColor color;
    };
    // Keeps the bounds alone, so a rounded and a square shape of the same extent record alike.
    struct Path {
        QRectF bounds;
        QColor color;
        bool stroked = false;
        double thickness = 0;
    };
    // Order is kept within a vector but not between vectors. Path fills and strokes share one, so
    // which came first can be tested.
    std::vector<Fill> fills;
    std::vector<Glyphs> glyphs;
    std::vector<Line> lines;
    std::vector<Path> paths;
    std::vector<std::pair<QRectF, QSizeF>> images;
    std::vector<std::optional<QRectF>> clips;

    void fillRect(const QRectF& rect, const QColor& color) override { fills.push_back({rect, color}); }
    void drawGlyphs(const QRawFont& font, std::span<const uint32_t> ids, std::span<const QPointF> positions,
                    const QColor& color) override {
        // The spans merely view the caller's memory, so ids and positions are copied to stay
        // readable after the call.
        glyphs.push_back({{ids.begin(), ids.end()}, {positions.begin(), positions.end()}, color, font.familyName(),
                          font.pixelSize()});
    }
    void drawLine(const QLineF& line, double thickness, Qt::PenStyle, const QColor& color) override {
        lines.push_back({line, thickness, color});
    }
    void fillPath(const QPainterPath& path, const QColor& color) override {
        paths.push_back({path.boundingRect(), color, false, 0});
    }
    void strokePath(const QPainterPath& path, double thickness, const QColor& color) override {
        paths.push_back({path.boundingRect(), color, true, thickness});
    }
    void drawImage(const QRectF& rect, const VeltoImage& image) override { images.emplace_back(rect, image.size()); }
    void setClipRect(std::optional<QRectF> rect) override { clips.push_back(rect); }

    // Reads the filled paths, not the rectangles passed to fillRect. A shape both filled and
    // stroked counts once.
    std::vector<QRectF> filledRects() const {
        std::vector<QRectF> rects;
        for (const auto& path : paths) {
            if (!path.stroked) rects.push_back(path.bounds);
        }
        return rects;
    }
};

// The standard output of a program, empty when it does not finish in 20 seconds.
inline QString outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program cannot be started, so a missing tool gives an empty string as
    // well. The exit code is not looked at.
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace velto::testing
