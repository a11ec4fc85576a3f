/*
 * Supplies image tests with a Qt application, decoder limits, encoded image bytes and a way to
 * compare results. Encoded bytes come either from fixture files or from Qt's own writers, and the
 * text overloads reduce a loader's answer to one string.
 */
#pragma once

#include "desktop/images/MarkdownImageLoader.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velto::testing {

// A Qt application for the whole program: SVG text needs its font database.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, because Qt keeps references to argc and argv for as long as the application
        // lives. A process may hold one application object, hence the check for an existing
        // instance.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QGuiApplication(argc, argv);
    }
};

// The limits the image cache passes.
inline MarkdownImageLoader::Limits cacheLimits() { return {268'435'456, 16'777'216, 33'554'432, 640, 2}; }

// Read in binary and through stream buffer iterators, so no byte is translated or skipped. A file
// that cannot be opened gives an empty vector, not an error; callers have to check for that.
inline std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream file(std::string(VELTO_TEST_FIXTURES) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> toBytes(const QByteArray& data) { return {data.begin(), data.end()}; }

// The image written by Qt in `format`, with an optional EXIF transformation.
inline std::vector<uint8_t> encoded(const QImage& image, const char* format,
                                    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Has to be set before write(), which is what puts it into the output. A failed write is not
    // reported here and shows in the returned bytes.
    writer.setTransformation(transformation);
    writer.write(image);
    return toBytes(data);
}

// RGB32 has no alpha channel, so the picture is opaque.
inline QImage filled(int width, int height, QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Any success becomes "image", so one string comparison covers both outcomes and a mismatch prints
// the failure's own sentence.
inline std::string text(const MarkdownEncodedImagePreparationResult& result) {
    if (const auto* failure = std::get_if<MarkdownImageFailure>(&result)) return failure->text;
    return "image";
}

// A remote answer keeps its URL behind a prefix, which lets callers tell it from a failure.
inline std::string text(const MarkdownImagePreparationResult& result) {
    if (const auto* failure = std::get_if<MarkdownImageFailure>(&result)) return failure->text;
    if (const auto* remote = std::get_if<MarkdownImageRemote>(&result)) return "remote " + remote->url;
    return "image";
}

} // namespace velto::testing
