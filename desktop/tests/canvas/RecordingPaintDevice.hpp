/*
 * Captures painting as a list of plain values; no pixels are produced. QPainter asks the device
 * for its engine and sends it state changes and drawing calls. The engine caches the pen, brush
 * and transform as they change and copies them into the elements it appends to the device's
 * vector. Elements therefore stand in drawing order and pile up across painters until the caller
 * clears the vector.
 */
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <vector>

namespace velto::testing {

// A paint device that records what is drawn on it: each path (rectangles
// become paths) with its pen, brush and transform, each image, and where each
// text item is drawn. Geometry is in the painter's user space; `transform`
// maps it to the device.
class RecordingPaintDevice final : public QPaintDevice {
public:
    struct Element {
        enum class Kind { path, image, text } kind = Kind::path;
        QPainterPath path;
        QPen pen;
        QBrush brush;
        QTransform transform;
        QRectF rect;   // image target, or the bounds of a path
        QPointF point; // text origin
        // A path with both a pen and a brush counts as filled, not as stroked, so the two answers
        // exclude each other. Ask this of paths: an image element keeps a default QPen, whose
        // style is solid.
        bool stroked() const { return pen.style() != Qt::NoPen && brush.style() == Qt::NoBrush; }
        bool filled() const { return brush.style() != Qt::NoBrush; }
        // The bounds on the device.
        QRectF deviceRect() const { return transform.mapRect(rect); }
    };

    explicit RecordingPaintDevice(QSize size = {1200, 900}) : size_(size), engine_(this) {}
    // QPaintDevice declares this function const, yet the painter needs an engine it can change,
    // hence the cast on the member.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }
    std::vector<Element> elements;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // At 96 dots per inch and 25.4 mm per inch, mm = px * 25.4 / 96, scaled by ten to stay in
        // integers: 1200 px gives 317 mm, the fraction being dropped.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(RecordingPaintDevice* device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override {
            // A state carries a meaningful value only for what its dirty flags name, so anything
            // else keeps its cached value.
            if (state.state() & DirtyPen) pen_ = state.pen();
            if (state.state() & DirtyBrush) brush_ = state.brush();
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        void drawPath(const QPainterPath& path) override { add(path); }
        void drawRects(const QRectF* rects, int count) override {
            for (int i = 0; i < count; ++i) {
                // Each rectangle gets a path and thus an element of its own, so one call with
                // three rectangles records three.
                QPainterPath path;
                path.addRect(rects[i]);
                add(path);
            }
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
            add(path);
        }
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { addImage(r); }
        void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { addImage(r); }
        void drawTextItem(const QPointF& p, const QTextItem&) override {
            Element element;
            element.kind = Element::Kind::text;
            // Only the origin is recorded; rect stays empty, so map point through transform to
            // find text on the device.
            element.point = p;
            element.pen = pen_;
            element.transform = transform_;
            device_->elements.push_back(element);
        }

    private:
        RecordingPaintDevice* device_;
        QPen pen_;
        QBrush brush_;
        QTransform transform_;
        void add(const QPainterPath& path) {
            Element element;
            element.path = path;
            element.pen = pen_;
            element.brush = brush_;
            element.transform = transform_;
            element.rect = path.boundingRect();
            device_->elements.push_back(element);
        }
        void addImage(const QRectF& rect) {
            Element element;
            element.kind = Element::Kind::image;
            element.rect = rect;
            element.transform = transform_;
            device_->elements.push_back(element);
        }
    };

    QSize size_;
    Engine engine_;
};

} // namespace velto::testing
