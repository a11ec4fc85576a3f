/*
 * Drives the opener against a real controller through both of its entry points, and checks that
 * each call yields one presented document with a window of its own. The second test takes the
 * temporary folder away, and then neither entry point may leave a document behind or reach the
 * presenting callback.
 */
#include "app/VeltoMacUntitledDocumentOpener.hpp"

#include <QMainWindow>

#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.hpp"
#include "desktop/window/VeltoMacDocumentWindow.hpp"

namespace velto {
namespace {

TEST(VeltoMacUntitledDocumentOpener, EachNewAddsOneDocumentWithItsOwnWindow) {
    testing::application();
    DocumentController controller;
    controller.setDocumentFactory([] { return std::make_unique<VeltoMacWindowedDocument>(); });
    std::vector<Document*> presented;
    VeltoMacUntitledDocumentOpener opener(controller, [&](Document& document) { presented.push_back(&document); });

    opener.newDocument();
    ASSERT_TRUE(opener.openUntitledDocument());
    const auto documents = controller.documents();
    ASSERT_EQ(documents.size(), 2u);
    // The callback must run once per document, in the order the controller lists them, so a
    // repeated or swapped presentation fails here.
    EXPECT_EQ(presented, (std::vector<Document*>{documents[0], documents[1]}));
    ASSERT_NE(documents[0]->firstWindow(), nullptr);
    ASSERT_NE(documents[1]->firstWindow(), nullptr);
    EXPECT_NE(documents[0]->firstWindow(), documents[1]->firstWindow());
    EXPECT_TRUE(documents[1]->firstWindow()->isVisible());
    controller.closeAllDocuments();
}

TEST(VeltoMacUntitledDocumentOpener, NoBackingFileOpensNothing) {
    testing::application();
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/nonexistent/velto-untitled");
    DocumentController controller;
    int presented = 0;
    VeltoMacUntitledDocumentOpener opener(controller, [&](Document&) { ++presented; });
    const bool opened = opener.openUntitledDocument();
    opener.newDocument();
    // Put back before the expectations, since the variable belongs to the whole process.
    qputenv("TMPDIR", saved);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(controller.documents().empty());
    EXPECT_EQ(presented, 0);
}

} // namespace
} // namespace velto
