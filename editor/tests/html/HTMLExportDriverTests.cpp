/*
 * Runs whole exports and checks the contract around them: the page shell, the reported counts, the
 * output limit, cancellation and each way to fail. An export first goes through the source for
 * reference definitions, then renders it window by window, and the sink receives what has been
 * buffered. A failure comes back as a value holding either an export error or a write failure.
 * Most tests collect the sink's bytes in a string, so they can also check what was delivered
 * before a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/html/HTMLEscapes.hpp"
#include "editor/html/HTMLThemeStyles.hpp"
#include "editor/tests/html/HTMLExportTestSupport.hpp"

namespace velto {
namespace {

using namespace HTMLExportTestSupport;

using Outcome = std::expected<EditorHTMLExportResult, EditorHTMLExportFailure>;

// Fills out through the sink as the export runs, so out can hold a partial page when the result is
// a failure. Callers pass a new string for each run.
Outcome exportPage(const MarkdownSource& source, std::string& out, const std::function<bool()>& isCancelled = {},
                   EditorHTMLExportLimits limits = EditorHTMLExportLimits::standard(),
                   const EditorHTMLSourceReadCheck& readCheck = {}) {
    return EditorHTMLDocumentExporter::exportHTML(source, defaultStyle(), "T", limits, isCancelled, collecting(out),
                                                  readCheck);
}

TEST(HTMLExportDriver, EmptySourceGivesThePageShell) {
    const HTMLThemeStyles styles{defaultStyle()};
    // Built from the same theme styles as the export, so a change of theme values does not break
    // this test, but a change in the shell's order or escaping does.
    const std::string article = "<article style=\"" + escapeHTMLAttribute(styles.articleStyle()) + "\">\n";
    const std::string expectedPage =
        "<!doctype html>\n<html style=\"" + escapeHTMLAttribute(styles.rootStyle()) + "\">\n<head>\n" +
        "<meta charset=\"utf-8\">\n" + "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n" +
        "<meta name=\"color-scheme\" content=\"dark\">\n" + "<meta name=\"theme-color\" content=\"#000000\">\n" +
        "<title>a&lt;b&gt;&amp;\"c\"</title>\n</head>\n" + "<body style=\"" +
        escapeHTMLAttribute(styles.bodyStyle()) + "\">\n" + article + "</article>\n</body>\n</html>\n";
    // With a title exported gives the full page, and without one only the article. The title is
    // escaped as text, so its quotes stay.
    EXPECT_EQ(exported("", ContainerEngine::windowChunkBytes, std::string("a<b>&\"c\"")), expectedPage);
    EXPECT_EQ(exported(""), article + "</article>\n");

    const BufferMarkdownSource source = sourceOf("# x\n");
    std::string out;
    const Outcome result = EditorHTMLFragmentExporter::exportHTML(source, defaultStyle(),
                                                                  EditorHTMLExportLimits::standard(), {}, collecting(out));
    ASSERT_TRUE(result.has_value());
    // The source is 4 bytes long, and the output count must equal what the sink really received.
    EXPECT_EQ(*result, (EditorHTMLExportResult{4, out.size(), 0}));
    EXPECT_TRUE(out.starts_with("<article ")) << out;
}

TEST(HTMLExportDriver, ResultCountsBytesAndDefinitions) {
    // The label a is defined twice, so three definition lines count as 2, and the link must use
    // the first address.
    const std::string markdown = "[a]: http://a.org\n[b]: http://b.org\n[a]: http://c.org\n\n[x][a]\n";
    const BufferMarkdownSource source = sourceOf(markdown);
    std::string out;
    std::vector<std::size_t> calls;
    const Outcome result = EditorHTMLDocumentExporter::exportHTML(source, defaultStyle(), "T", EditorHTMLExportLimits::standard(),
                                                                  {}, collecting(out, &calls));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->sourceBytes, markdown.size());
    EXPECT_EQ(result->outputBytes, out.size());
    EXPECT_EQ(result->referenceDefinitions, 2);
    EXPECT_EQ(calls.size(), 1u) << "a small page reaches the sink at the final flush";
    EXPECT_NE(out.find("href=\"http://a.org\""), std::string::npos) << "the first definition wins";
}

TEST(HTMLExportDriver, OutputLimitIsExact) {
    const std::string markdown = "# Heading\n\nSome *text* and a [link](http://x.org).\n";
    const BufferMarkdownSource source = sourceOf(markdown);
    std::string full;
    const Outcome whole = exportPage(source, full);
    ASSERT_TRUE(whole.has_value());

    std::string exact;
    // The limit is inclusive: a page of exactly that many bytes passes, and one byte less is
    // refused.
    EXPECT_TRUE(exportPage(source, exact, {}, EditorHTMLExportLimits{full.size()}).has_value());
    EXPECT_EQ(exact, full);

    std::string shorter;
    const Outcome refused = exportPage(source, shorter, {}, EditorHTMLExportLimits{full.size() - 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), EditorHTMLExportFailure(EditorHTMLExportError::outputLimitExceeded(full.size() - 1)));
    // Asks only for fewer bytes than the full page, since a limit can be hit after part of the
    // output has gone out.
    EXPECT_LT(shorter.size(), full.size());
}

TEST(HTMLExportDriver, CancellationIsAskedAtEachPoint) {
    // Several windows each way: 2,000 paragraph lines (a window finishes the
    // line it started, so one long line would be one window).
    std::string markdown;
    for (int line = 0; line < 2'000; ++line) {
        markdown += std::string(99, 'a') + '\n';
    }
    const BufferMarkdownSource source = sourceOf(markdown);
    // Answer true at the n-th question: every point ends with `cancelled`.
    int questions = 0;
    {
        std::string out;
        // This first run never cancels and only counts the questions. The loop below then cancels
        // once at each of those points.
        ASSERT_TRUE(exportPage(source, out, [&questions] { ++questions; return false; }).has_value());
    }
    ASSERT_GE(questions, 6) << "start, discovery windows, after discovery, render windows, before closing";
    for (int cancelAt = 1; cancelAt <= questions; ++cancelAt) {
        int asked = 0;
        std::string out;
        // True is answered for a single question only. An exporter that ignored it and asked again
        // would hear false and finish, so this proves that the first true ends the run.
        const Outcome result = exportPage(source, out, [&] { return ++asked == cancelAt; });
        ASSERT_FALSE(result.has_value()) << cancelAt;
        EXPECT_EQ(result.error(), EditorHTMLExportFailure(EditorHTMLExportError::cancelled())) << cancelAt;
        // The first question comes before any byte is written, so only this case can demand empty
        // output.
        if (cancelAt == 1) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(HTMLExportDriver, SinkFailureEndsTheExportUnchanged) {
    const BufferMarkdownSource source = sourceOf("# a\n\nb\n");
    int calls = 0;
    const auto failing = [&calls](std::span<const uint8_t>) -> std::expected<void, EditorHTMLWriteFailure> {
        ++calls;
        // The number 28 must come back as given, not turned into a general export error.
        return std::unexpected(EditorHTMLWriteFailure{28});
    };
    const Outcome result = EditorHTMLDocumentExporter::exportHTML(source, defaultStyle(), "T",
                                                                  EditorHTMLExportLimits::standard(), {}, failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), EditorHTMLExportFailure(EditorHTMLWriteFailure{28}));
    EXPECT_EQ(calls, 1) << "only the final flush reached the sink";
}

TEST(HTMLExportDriver, TooManyReferenceDefinitionsFailBeforeAnyOutput) {
    std::string markdown;
    // The loop includes 16384 itself, so it writes 16385 definitions, one more than allowed. Each
    // label is different because repeated labels are not counted.
    for (int index = 0; index <= 16384; ++index) {
        markdown += "[d" + std::to_string(index) + "]: http://x.org\n";
    }
    const BufferMarkdownSource source = sourceOf(markdown);
    std::string out;
    const Outcome result = exportPage(source, out);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              EditorHTMLExportFailure(EditorHTMLExportError::referenceDefinitionLimitExceeded(16384)));
    // Definitions are gathered before rendering starts, so this failure leaves the sink untouched.
    EXPECT_TRUE(out.empty());
}

TEST(HTMLExportDriver, AShortReadNeverExportsAsSuccess) {
    const BufferMarkdownSource source = sourceOf("# a\n\nbody\n");
    std::string out;
    // The read check reports a bad read although the source is complete. The export has to ask it
    // before the final flush, or the buffered page would already be delivered.
    const Outcome result = exportPage(source, out, {}, EditorHTMLExportLimits::standard(), [] { return false; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), EditorHTMLExportFailure(EditorHTMLExportError::sourceReadFailed()));
    EXPECT_TRUE(out.empty()) << "nothing buffered is delivered";
    std::string good;
    // The same source passes once the check answers true, so the failure above came from the check
    // alone.
    EXPECT_TRUE(exportPage(source, good, {}, EditorHTMLExportLimits::standard(), [] { return true; }).has_value());
}

// A source whose reads stop early (as a truncated mapping's do) makes the
// parser stall: the export fails instead of writing a shorter page.
class ShortSource final : public MarkdownSource {
public:
    // The claimed size may be larger than the text; the difference is the part that can never be
    // read.
    ShortSource(std::string text, uint64_t claimed) : text_(std::move(text)), claimed_(claimed) {}
    uint64_t byteCount() const override { return claimed_; }
    uint64_t generation() const override { return 0; }
    ByteWindow bytes(ByteRange range) const override {
        const ByteRange served = range.clamped(text_.size());
        if (served.isEmpty()) {
            // Beyond the real text the window is empty but still placed at the requested start,
            // held within the claimed size, so the caller sees no progress rather than a jump
            // back.
            return ByteWindow::empty(range.clamped(claimed_).lowerBound);
        }
        // The window points into text_ without copying, so it is valid only while this source
        // lives.
        return {served, std::span(reinterpret_cast<const uint8_t*>(text_.data()) + served.lowerBound, served.count()), 0};
    }
    std::optional<uint64_t> scanForward(uint64_t from, BytePredicate predicate) const override {
        // The search includes from itself and stops at the real end, so the claimed bytes beyond
        // it are never matched.
        for (uint64_t at = from; at < text_.size(); ++at) {
            if (predicate(static_cast<uint8_t>(text_[at]))) {
                return at;
            }
        }
        return std::nullopt;
    }
    std::optional<uint64_t> scanBackward(uint64_t from, BytePredicate predicate) const override {
        // The search excludes from, and a start beyond the text is first pulled back to its end.
        // Testing at - 1 while at is above 0 keeps the unsigned counter from wrapping.
        for (uint64_t at = std::min<uint64_t>(from, text_.size()); at > 0; --at) {
            if (predicate(static_cast<uint8_t>(text_[at - 1]))) {
                return at - 1;
            }
        }
        return std::nullopt;
    }

private:
    std::string text_;
    uint64_t claimed_;
};

TEST(HTMLExportDriver, ParserThatCannotAdvanceFailsWithItsOffset) {
    // The text has 10 bytes and the source claims 100000, so the parser runs out of input long
    // before the end it expects.
    const ShortSource source("# a\n\nbody\n", 100'000);
    std::string out;
    const Outcome result = exportPage(source, out);
    ASSERT_FALSE(result.has_value());
    const auto* error = std::get_if<EditorHTMLExportError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, EditorHTMLExportError::Code::parserDidNotAdvance);
    // All 10 real bytes have to be passed before the stall. The exact offset is left open.
    EXPECT_GE(error->bytes, 10u);
}

// Nesting past the parser's limits raises notices, which neither stop the
// export nor appear in it.
TEST(HTMLExportDriver, LimitNoticesDoNotStopTheExport) {
    // A hundred quote markers ask for a hundred nested quotes around one paragraph.
    std::string deep(100, '>');
    deep += " x\n";
    // Only the paragraph's text is checked, not how many quotes were opened around it.
    EXPECT_NE(bodyOf(deep).find("x</p>"), std::string::npos);
}

} // namespace
} // namespace velto
