/*
 * Takes documents from opening to closing, first with a canvas attached and then under a
 * controller that holds several. The canvas test attaches the window's canvas before reading the
 * file, expects both to share one edit path, and then follows edit, failure and close. The
 * controller test builds its documents through a factory, writes recovery journals by flushing,
 * and answers the review prompts from a script. The fixture supplies the folder, the read-only
 * paths and the journal listing that the steps share.
 */
#include "desktop/document/VeltoMacDocumentPreferences.hpp"
#include "desktop/framework/DocumentController.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"
#include "desktop/tests/document/DocumentTestSupport.hpp"
#include "editor/tokens/TokenEstimate.hpp"

namespace velto {
namespace {

using testing::DocumentTest;

TEST_F(DocumentTest, AWritableValidDocumentOpensItsCanvasForEditing) {
    testing::CanvasServices services;
    struct Row {
        bool writable;
        VeltoMacCanvasView::Mode mode;
    };
    for (const Row& row : {Row{true, VeltoMacCanvasView::Mode::rendered}, Row{false, VeltoMacCanvasView::Mode::view}}) {
        const std::string path = folder / "a.md";
        testing::writeFile(path, "# Title\n\nText\n");
        if (!row.writable) readOnlyPaths.insert(path);
        testing::CanvasWindow window(services);
        auto document = makeDocument();
        document->setFileURL(path);
        document->setCanvas(window.canvas);
        ASSERT_TRUE(document->read(path, "text/markdown"));
        EXPECT_EQ(window.canvas->editPath(), document->editPath());
        EXPECT_EQ(window.canvas->documentURL(), path);
        // Reading leaves the canvas in view mode for both rows. The writable row moves to rendered
        // after refreshEditability, so the check must come before that call.
        EXPECT_EQ(window.canvas->mode(), VeltoMacCanvasView::Mode::view);
        document->refreshEditability();
        EXPECT_EQ(window.canvas->mode(), row.mode) << row.writable;

        // The canvas reports byte changes to the document's edited state.
        ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "x")));
        // The edit above went straight to the edit path, so the test calls the callback itself,
        // after checking that it is set.
        ASSERT_TRUE(window.canvas->bytesDidChange);
        window.canvas->bytesDidChange();
        EXPECT_TRUE(document->isDocumentEdited());
        // The file has 14 bytes: 7 for the title, 2 line breaks, 4 for the text and a final break.
        // The inserted x makes 15.
        EXPECT_EQ(document->toolbarController().documentByteCount(), 15u);
        EXPECT_EQ(document->toolbarController().documentProfile(),
                  TokenEstimate::detect(testing::bytes("x# Title\n\nText\n")));

        // A failing journal shows in the canvas's tool tip.
        document->handleRecoveryFailure("Journal gone");
        EXPECT_EQ(window.canvas->toolTip().toStdString(), "Journal gone");
        document->close();
        // The set belongs to the fixture and both rows use the same path, so an entry left here
        // would make a later row read-only.
        readOnlyPaths.clear();
    }
}

TEST_F(DocumentTest, TheControllerOpensOneDocumentPerPathAndQuitReviewDiscardsJournals) {
    VeltoMacDocumentPreferences::setFollowsLiveEditsByDefault(false, defaults);
    DocumentController controller(scripted.interaction);
    controller.setDocumentFactory([this] { return std::make_unique<VeltoMacDocument>(environment()); });
    testing::writeFile(folder / "a.md", "a\n");
    testing::writeFile(folder / "b.md", "b\n");
    std::vector<VeltoMacDocument*> opened;
    for (const std::string name : {"a.md", "b.md", "a.md"}) {
        controller.openDocument(folder / name, false, [&](Document* document, std::optional<DocumentError> error) {
            EXPECT_FALSE(error);
            opened.push_back(static_cast<VeltoMacDocument*>(document));
        });
    }
    ASSERT_EQ(opened.size(), 3u);
    // The third request names a.md again and must get the open document back, hence three
    // callbacks but two documents.
    EXPECT_EQ(opened[0], opened[2]);
    EXPECT_EQ(controller.documents().size(), 2u);
    for (VeltoMacDocument* document : {opened[0], opened[1]}) {
        ASSERT_TRUE(document->editPath()->apply(testing::insertion(0, "edit ")));
        ASSERT_TRUE(document->flushEditRecovery());
    }
    EXPECT_EQ(journalFiles().size(), 2u);

    scripted.alertAnswers = {2};
    // Starts as the opposite of the expected answer, so a review that never calls back fails the
    // check.
    bool proceeds = true;
    controller.reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; });
    EXPECT_FALSE(proceeds);
    EXPECT_EQ(controller.documents().size(), 2u);
    EXPECT_EQ(journalFiles().size(), 2u);

    // Don't Save for the first, Save for the second.
    scripted.alertAnswers = {1, 0};
    controller.reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; });
    EXPECT_TRUE(proceeds);
    // The discarded edit must not reach a.md, while b.md gets its inserted text. The discarded
    // document closes and the saved one stays open, which leaves one.
    EXPECT_EQ(testing::readFile(folder / "a.md"), "a\n");
    EXPECT_EQ(testing::readFile(folder / "b.md"), "edit b\n");
    ASSERT_EQ(controller.documents().size(), 1u);
    runBackground(); // the saved document's old journal is retired
    EXPECT_EQ(journalFiles().size(), 1u); // the saved document's fresh journal
    controller.closeAllDocuments();
    EXPECT_TRUE(controller.documents().empty());
    EXPECT_TRUE(journalFiles().empty());
}

} // namespace
} // namespace velto
