/*
 * Gathers the editing and presentation halves of the Markdown features into one table, so that
 * callers can walk them without including each companion header. A row joins a name with a
 * default-constructed object of each kind, and the objects set themselves up in their own
 * constructors. The table is made on the first request and handed out afterwards as a read-only
 * view.
 */
#include "editor/commands/features/FeatureCompanions.hpp"

#include <vector>

#include "editor/commands/features/BlockQuoteEditing.hpp"
#include "editor/commands/features/BlockQuotePresentation.hpp"
#include "editor/commands/features/CalloutEditing.hpp"
#include "editor/commands/features/CalloutPresentation.hpp"
#include "editor/commands/features/CharacterReferenceEditing.hpp"
#include "editor/commands/features/CharacterReferencePresentation.hpp"
#include "editor/commands/features/EmojiEditing.hpp"
#include "editor/commands/features/EmojiPresentation.hpp"
#include "editor/commands/features/EmphasisEditing.hpp"
#include "editor/commands/features/EmphasisPresentation.hpp"
#include "editor/commands/features/FencedCodeBlockEditing.hpp"
#include "editor/commands/features/FencedCodeBlockPresentation.hpp"
#include "editor/commands/features/FootnoteEditing.hpp"
#include "editor/commands/features/FootnotePresentation.hpp"
#include "editor/commands/features/FrontMatterEditing.hpp"
#include "editor/commands/features/FrontMatterPresentation.hpp"
#include "editor/commands/features/HeadingEditing.hpp"
#include "editor/commands/features/HeadingPresentation.hpp"
#include "editor/commands/features/HighlightEditing.hpp"
#include "editor/commands/features/HighlightPresentation.hpp"
#include "editor/commands/features/HtmlBlockEditing.hpp"
#include "editor/commands/features/HtmlBlockPresentation.hpp"
#include "editor/commands/features/HtmlCommentEditing.hpp"
#include "editor/commands/features/HtmlCommentPresentation.hpp"
#include "editor/commands/features/IndentedCodeBlockEditing.hpp"
#include "editor/commands/features/IndentedCodeBlockPresentation.hpp"
#include "editor/commands/features/InlineCodeEditing.hpp"
#include "editor/commands/features/InlineCodePresentation.hpp"
#include "editor/commands/features/LineBreakEditing.hpp"
#include "editor/commands/features/LineBreakPresentation.hpp"
#include "editor/commands/features/LinkEditing.hpp"
#include "editor/commands/features/LinkPresentation.hpp"
#include "editor/commands/features/ListEditing.hpp"
#include "editor/commands/features/ListPresentation.hpp"
#include "editor/commands/features/MathEditing.hpp"
#include "editor/commands/features/MathPresentation.hpp"
#include "editor/commands/features/MermaidEditing.hpp"
#include "editor/commands/features/MermaidPresentation.hpp"
#include "editor/commands/features/ParagraphEditing.hpp"
#include "editor/commands/features/ParagraphPresentation.hpp"
#include "editor/commands/features/SafeTagEditing.hpp"
#include "editor/commands/features/SafeTagPresentation.hpp"
#include "editor/commands/features/SyntaxHighlightEditing.hpp"
#include "editor/commands/features/SyntaxHighlightPresentation.hpp"
#include "editor/commands/features/TableEditing.hpp"
#include "editor/commands/features/TablePresentation.hpp"
#include "editor/commands/features/ThematicBreakEditing.hpp"
#include "editor/commands/features/ThematicBreakPresentation.hpp"

namespace velto {

// The returned span points into the static vector and copies nothing. It stays valid until static
// objects are destroyed at exit, because the vector is never changed after it is built. Callers
// see the rows in the order written below.
std::span<const FeatureCompanions> allFeatureCompanions() {
    // A function-local static is initialised once, on the first call, and the language makes
    // concurrent first calls wait for it. Each row is filled by position: name, editing,
    // presentation. Default construction is enough because a companion such as BlockQuoteEditing
    // sets its linePrefix itself. Features without special behaviour still get a full row, as
    // Emoji does with two empty companions. A new feature needs its two includes above and a row
    // here; nothing registers itself.
    static const std::vector<FeatureCompanions> table{
        {"Paragraph", ParagraphEditing(), ParagraphPresentation()},
        {"Heading", HeadingEditing(), HeadingPresentation()},
        {"FencedCodeBlock", FencedCodeBlockEditing(), FencedCodeBlockPresentation()},
        {"ThematicBreak", ThematicBreakEditing(), ThematicBreakPresentation()},
        {"BlockQuote", BlockQuoteEditing(), BlockQuotePresentation()},
        {"List", ListEditing(), ListPresentation()},
        {"IndentedCodeBlock", IndentedCodeBlockEditing(), IndentedCodeBlockPresentation()},
        {"Table", TableEditing(), TablePresentation()},
        {"Callout", CalloutEditing(), CalloutPresentation()},
        {"LineBreak", LineBreakEditing(), LineBreakPresentation()},
        {"Emphasis", EmphasisEditing(), EmphasisPresentation()},
        {"Highlight", HighlightEditing(), HighlightPresentation()},
        {"SafeTag", SafeTagEditing(), SafeTagPresentation()},
        {"FrontMatter", FrontMatterEditing(), FrontMatterPresentation()},
        {"HtmlComment", HtmlCommentEditing(), HtmlCommentPresentation()},
        {"HtmlBlock", HtmlBlockEditing(), HtmlBlockPresentation()},
        {"Emoji", EmojiEditing(), EmojiPresentation()},
        {"Footnote", FootnoteEditing(), FootnotePresentation()},
        {"InlineCode", InlineCodeEditing(), InlineCodePresentation()},
        {"Link", LinkEditing(), LinkPresentation()},
        {"CharacterReference", CharacterReferenceEditing(), CharacterReferencePresentation()},
        {"Math", MathEditing(), MathPresentation()},
        {"Mermaid", MermaidEditing(), MermaidPresentation()},
        {"SyntaxHighlight", SyntaxHighlightEditing(), SyntaxHighlightPresentation()},
    };
    // The vector converts to a span of const elements, so callers can read the rows but cannot
    // add, drop or reassign them through it.
    return table;
}

} // namespace velto
