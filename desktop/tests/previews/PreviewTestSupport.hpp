#pragma once

#include <string>

#include <gtest/gtest.h>

#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/documents/DocumentFileTestSupport.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::testing {

// A widget application and a private folder for the Markdown files previewed.
class PreviewFileTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWidgetApplication(); }

    // Writes `text` to `name` in the folder; answers its path.
    std::string file(const std::string& text, const std::string& name = "note.md") {
        const std::string path = folder / name;
        writeFile(path, text);
        return path;
    }

    TestFolder folder;
};

} // namespace velto::testing
