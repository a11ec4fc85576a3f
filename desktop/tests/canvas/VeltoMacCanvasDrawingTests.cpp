#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "desktop/canvas/VeltoMacChrome.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/canvas/RecordingPaintDevice.hpp"
#include "desktop/theme/VeltoColor.hpp"

namespace velto::testing {
namespace {

using Element = RecordingPaintDevice::Element;
using Mode = VeltoMacCanvasView::Mode;

class CanvasDrawingTest : public CanvasTest {
protected:
    CanvasServices services;

    static std::vector<Element> record(VeltoMacCanvasView& canvas, QRectF dirty) {
        RecordingPaintDevice device;
        QPainter painter(&device);
        canvas.draw(painter, dirty);
        painter.end();
        return device.elements;
    }
    static QRectF everything() { return {0, 0, 1200, 100000}; }
    static std::vector<Element> filledWith(const std::vector<Element>& elements, const QColor& color) {
        std::vector<Element> found;
        for (const auto& element : elements)
            if (element.kind == Element::Kind::path && element.filled() && element.brush.color() == color)
                found.push_back(element);
        return found;
    }
    static std::vector<Element> strokedWith(const std::vector<Element>& elements, const QColor& color) {
        std::vector<Element> found;
        for (const auto& element : elements)
            if (element.kind == Element::Kind::path && element.stroked() && element.pen.color() == color)
                found.push_back(element);
        return found;
    }
    static std::size_t texts(const std::vector<Element>& elements) {
        return std::count_if(elements.begin(), elements.end(),
                             [](const Element& element) { return element.kind == Element::Kind::text; });
    }
};

TEST_F(CanvasDrawingTest, RendersAVariedDocumentToAnImage) {
    CanvasWindow view(services, {760, 900});
    view.open("---\ntitle: Demo\n---\n\n# Heading one\n\nSome *emphasis*, **bold**, `code` and a [link](https://x.org).\n\n"
              "> A quoted line\n\n> [!WARNING] Read Me\n> Careful here.\n\n- bullet\n  - nested\n1. first\n7. seventh\n"
              "- [ ] open task\n- [x] done task\n\n```\nlet x = 1;\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\n"
              "---\n\n<div>\n\n</div>\n");
    QImage image(760, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.canvas->draw(painter, QRectF(0, 0, 760, 900));
    painter.end();
    if (const char* path = std::getenv("VELTO_CANVAS_PNG")) image.save(path);
    const QColor background = VeltoColors::qColor(view.canvas->themeDefinition().background);
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), background.rgb());
    EXPECT_TRUE(view.canvas->hasReportedFirstPaint());
}

} // namespace
} // namespace velto::testing
