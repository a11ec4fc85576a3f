/*
 * Flattens a parsed formula into text pieces that sit on the baseline, raised or lowered, and
 * appends them to a line in matching fonts and offsets. The tree walk gives up on the whole
 * formula at the first node it cannot show linearly. Pieces carry no styling, so their text can
 * also be used without building a styled line.
 */
#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/text/VeltoInlineMathPieces.hpp"
#include "desktop/text/VeltoMacInlineText.hpp"

namespace velto {
namespace {

using Place = VeltoInlineMathPiece::Place;

class MathWalk {
public:
    std::vector<VeltoInlineMathPiece> pieces;

    // False means the formula cannot be shown, and pieces may then hold the part already walked,
    // which the caller has to discard. inScript decides whether plain text comes out raised.
    bool node(const MathNode& node, bool inScript) {
        if (const auto* row = node.as<MathNode::Row>()) {
            for (const MathNode& item : row->items) {
                if (!this->node(item, inScript)) return false;
            }
            return true;
        }
        if (const auto* symbol = node.as<MathNode::Symbol>()) return string(symbol->text, inScript);
        if (const auto* text = node.as<MathNode::Text>()) return string(text->text, inScript);
        if (const auto* superscript = node.as<MathNode::Superscript>()) {
            if (!this->node(superscript->base, inScript)) return false;
            const MathNode* exponent = &superscript->exponent;
            // There is just one raised level, so a tower of exponents is laid side by side:
            // x^{y^z} gives x on the baseline and yz raised.
            while (const auto* nested = exponent->as<MathNode::Superscript>()) {
                if (!this->node(nested->base, true)) return false;
                exponent = &nested->exponent;
            }
            // These are the kinds the walk can show, less the superscript that the loop has
            // already used up.
            switch (exponent->kind()) {
            case MathNode::Kind::row:
            case MathNode::Kind::symbol:
            case MathNode::Kind::text:
            case MathNode::Kind::subscripted:
            case MathNode::Kind::space: return this->node(*exponent, true);
            default: return false;
            }
        }
        if (const auto* subscripted = node.as<MathNode::Subscripted>()) {
            if (!this->node(subscripted->base, inScript)) return false;
            // Only a single symbol can be lowered, and it is lowered even inside an exponent:
            // x^{a_i} gives x on the baseline, a raised and i lowered.
            const auto* symbol = subscripted->subscriptNode.as<MathNode::Symbol>();
            if (symbol == nullptr) return false;
            append(symbol->text, Place::lowered);
            return true;
        }
        if (node.kind() == MathNode::Kind::space) {
            // A space stays on the baseline even within a script, where it splits the raised text
            // into two pieces.
            append(" ", Place::baseline);
            return true;
        }
        return false;
    }

private:
    bool string(const std::string& text, bool inScript) {
        append(text, inScript ? Place::raised : Place::baseline);
        return true;
    }

    void append(const std::string& text, Place place) {
        if (text.empty()) return;
        // Neighbours in the same place are joined, so x, + and 1 become one piece x+1. No piece is
        // empty, and no two in a row share a place.
        if (!pieces.empty() && pieces.back().place == place) {
            pieces.back().text += text;
        } else {
            pieces.push_back({text, place});
        }
    }
};

} // namespace

std::optional<std::vector<VeltoInlineMathPiece>> inlineMathPieces(const MathNode& root) {
    MathWalk walk;
    // Failure drops the partial pieces. An empty row succeeds with an empty list, which is not the
    // same as no result.
    if (!walk.node(root, false)) return std::nullopt;
    return std::move(walk.pieces);
}

void appendInlineMath(VeltoAttributedLine& line, const std::vector<VeltoInlineMathPiece>& pieces,
                      const VeltoTextAttributes& attributes, const VeltoFont& font) {
    // Script size and offsets come from the given font, while baseline pieces keep the font in the
    // attributes. At size 20, scripts are 14 with a raise of 6.6 or a drop of 3.
    const VeltoFont scriptFace = VeltoFontManager::convertToSize(font, 0.7 * font.size);
    VeltoTextAttributes raised = attributes;
    raised.font = scriptFace;
    raised.baselineOffset = 0.33 * font.size;
    VeltoTextAttributes lowered = attributes;
    lowered.font = scriptFace;
    lowered.baselineOffset = -0.15 * font.size;
    for (const VeltoInlineMathPiece& piece : pieces) {
        line.append(piece.text, piece.place == Place::raised    ? raised
                                : piece.place == Place::lowered ? lowered
                                                                : attributes);
    }
}

namespace VeltoMacInlineText {

std::optional<VeltoAttributedLine> inlineMath(std::string_view text, const VeltoTextAttributes& attributes,
                                              const VeltoFont& font, VeltoInlineMathCache* cache) {
    const std::optional<MathNode> root = cache ? cache->parsed(text) : VeltoInlineMathCache::parse(text);
    if (!root) return std::nullopt;
    const auto pieces = inlineMathPieces(*root);
    if (!pieces) return std::nullopt;
    VeltoAttributedLine result;
    appendInlineMath(result, *pieces, attributes, font);
    return result;
}

} // namespace VeltoMacInlineText

} // namespace velto
