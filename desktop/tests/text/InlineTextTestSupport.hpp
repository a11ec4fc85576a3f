/*
 * Gives inline text tests a parsed document with all that is needed to turn its lines into
 * attributed text. InlineBand parses the text, derives runs, concealed ranges and code colours
 * from the parse, and hands them on through arguments(). Images come from a cache whose answer the
 * test sets, so results do not depend on files. The theme and the table of concealed roles are
 * built once and shared by all bands.
 */
#pragma once

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TextTestSupport.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"
#include "editor/presentation/EditorConcealment.hpp"
#include "editor/presentation/EditorFeatureBindings.hpp"
#include "editor/theme/VeltoThemeCatalog.hpp"
#include "markdown/parse/ContainerEngine.hpp"
#include "markdown/parse/FeatureRegistry.hpp"
#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"

namespace velto::testing {

// An image cache that has every image ready at one natural size, or none.
struct ReadyImageCache final : VeltoMacImageCache {
    // Empty at first, so images answer with their destination as placeholder text. A test sets a
    // size through blocks->cache to make each image ready at that size.
    std::optional<QSize> natural;
    VeltoImageCacheAnswer image(std::string_view destination, const std::optional<std::string>&, double,
                                VeltoRemoteImageAuthorization) override {
        if (!natural) return VeltoImageCacheAnswer::placeholderText(std::string(destination));
        QImage image(*natural, QImage::Format_ARGB32);
        // A QImage created from a size has uninitialised pixels, so it is filled before use.
        image.fill(Qt::red);
        return VeltoImageCacheAnswer::readyImage(VeltoImage::bitmap(image));
    }
};

struct ImageBlocks final : VeltoMacRichBlocks {
    std::shared_ptr<ReadyImageCache> cache = std::make_shared<ReadyImageCache>();
    // The method is const but returns a mutable cache; this works because constness does not pass
    // through the shared_ptr.
    VeltoMacImageCache& imageCache() const override { return *cache; }
};

inline const VeltoThemeDefinition& lightTheme() {
    static const VeltoThemeDefinition theme = VeltoThemeCatalog::definition(VeltoThemeName::githubLight);
    return theme;
}

// The name is always githubLight, whatever theme is passed, so this suits the theme from
// lightTheme().
inline StyleMetricsID metricsOf(const VeltoThemeDefinition& theme) {
    return StyleMetricsID(VeltoThemeName::githubLight, theme.appearance, theme.typography.canvasBodySize, 1.0, 1,
                          theme.typography.canvasMonoSize);
}

inline const EditorConcealmentRoleTable& registeredConcealedRoles() {
    static const EditorConcealmentRoleTable table =
        EditorFeatureBindings::concealedRoles(FeatureRegistry::registeredFeatures());
    return table;
}

// A parsed document with its run table, concealment, code colours and a
// measurer whose image cache the test controls.
struct InlineBand {
    // Member order matters, as members are initialised in declaration order: parsed reads source,
    // and runTable, concealed and codeColors read parsed. Moving source or parsed down would make
    // the others use an unbuilt object.
    BufferMarkdownSource source;
    ParsedWindow parsed;
    EditorInlineRunTable runTable;
    std::vector<ByteRange> concealed;
    SyntaxHighlightColorTable codeColors;
    // Stays above measurer, which takes this pointer in the constructor.
    std::shared_ptr<ImageBlocks> blocks = std::make_shared<ImageBlocks>();
    VeltoMacTextMeasurer measurer;
    VeltoColor baseColor = lightTheme().text;

    // The text is copied into source, so it need not outlive the call. The inputting range affects
    // only which ranges are concealed, not the parse.
    explicit InlineBand(std::string_view text, std::optional<ByteRange> inputting = std::nullopt)
        : source(std::vector<uint8_t>(text.begin(), text.end())),
          parsed(engine().parse(source, {0, source.byteCount()}, ParseContext::documentStart())),
          runTable(parsed.spans, &source, nullptr, nullptr, parsed.scannedRange),
          concealed(EditorConcealment::concealedRanges(parsed.spans, inputting, registeredConcealedRoles()).concealed),
          codeColors(parsed.spans, source),
          measurer(lightTheme(), metricsOf(lightTheme()), std::nullopt, VeltoRemoteImageAuthorization::withheld,
                   blocks) {}

    // Static because the constructor calls it while members are still being built; one engine then
    // serves all bands.
    static const ContainerEngine& engine() {
        static const ContainerEngine engine(FeatureRegistry::registeredFeatures());
        return engine;
    }

    // Builds a line by hand, without layout: the block is taken to be the line itself, and fields
    // not set here keep their defaults.
    EditorDisplayLine line(ByteRange range, EditorTextStyle style = EditorTextStyle::body) const {
        EditorDisplayLine line;
        line.sourceRange = range;
        line.blockRange = range;
        line.style = style;
        return line;
    }
    EditorDisplayLine wholeLine(EditorTextStyle style = EditorTextStyle::body) const {
        return line({0, source.byteCount()}, style);
    }

    // Shared by attributed() and projection(), so both work from the same inputs for a line.
    VeltoMacInlineText::LineArguments arguments(const EditorDisplayLine& line) const {
        return {line, concealed, runTable, source, lightTheme(), measurer, baseColor, codeColors};
    }
    VeltoAttributedLine attributed(const EditorDisplayLine& line) const {
        return VeltoMacInlineText::attributedLine(arguments(line));
    }
    VeltoMacSourceProjection projection(const EditorDisplayLine& line) const {
        return VeltoMacInlineText::sourceProjection(arguments(line));
    }
};

// The pieces of an attributed line: text of each run.
inline std::vector<std::u16string> runTexts(const VeltoAttributedLine& line) {
    std::vector<std::u16string> texts;
    // Run offsets index the UTF-16 text, not the source bytes, so they can be applied to text()
    // directly.
    for (const auto& run : line.runs()) texts.push_back(line.text().substr(run.start, run.length));
    return texts;
}

} // namespace velto::testing
