/*
 * Turns a tree of `MathNode` values into one attributed line. `layout` starts a recursive walk in
 * `Layout`: symbols, names, scripts and radicals become runs of text with their own font and
 * baseline, while fractions, decorations, stacks and matrices are measured from their laid-out
 * parts and wrapped in a single attachment cell. The size `s` travels down the tree and shrinks or
 * grows by a factor where a construct needs it. A node is charged against the caller's
 * `MathLayoutWork` before it is laid out, and a refused node yields an empty line. The font face
 * cache is the one piece of state kept between calls.
 */
#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "desktop/fonts/VeltoFontResolver.hpp"
#include "desktop/rich/FractionAttachmentCell.hpp"
#include "desktop/rich/MathDecorationAttachmentCell.hpp"
#include "desktop/rich/MathMatrixAttachmentCell.hpp"
#include "desktop/rich/MathStackAttachmentCell.hpp"
#include "desktop/rich/MathTypesetter.hpp"
#include "desktop/text/VeltoTextLine.hpp"
#include "markdown/base/SaturatingArithmetic.hpp"

namespace velto::MathTypesetter {
namespace {

constexpr int64_t visitCharge = 128;
constexpr int64_t chargePerStringByte = 16;
constexpr int64_t chargePerChild = 8;
constexpr double stackGaps = 4;
// Equals `underlineLift` of the decoration cell, which raises the body by this much; change the
// two together.
constexpr double underlineBodyGap = 2;
constexpr double decorationMinimumWidth = 2;
constexpr double accentRoomFactor = 0.28;
constexpr double accentMinimumRoom = 5;
constexpr double fractionWidthPadding = 8;
// The fraction cell uses 5 of these 7 units when drawing: 3 above the rule and 2 below it.
constexpr double fractionHeightPadding = 7;
constexpr double matrixSidePadding = 28;
constexpr double matrixVerticalPadding = 8;

// The face the theme's math font names, resolved once per name.
std::optional<VeltoFontFace> mathFace(const VeltoTheme& theme) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::optional<VeltoFontFace>> faces;
    // Held through the resolve as well, so two threads cannot resolve the same name at once or
    // change the map during a lookup.
    std::lock_guard lock(mutex);
    const auto found = faces.find(theme.typography.mathName);
    if (found != faces.end()) return found->second;
    std::optional<VeltoFontFace> face;
    // Only the face is kept, so the size of 12 has no effect on the sizes used later. A name that
    // fails to resolve is stored as none, and is not tried again.
    if (const auto font = VeltoFontResolver::resolve(theme.typography.mathName, 12)) face = font->face;
    faces.emplace(theme.typography.mathName, face);
    return face;
}

VeltoTextAttributes attributesOf(const VeltoTheme& theme, VeltoFont font, double kern) {
    VeltoTextAttributes attributes;
    attributes.font = std::move(font);
    attributes.foreground = VeltoColors::qColor(theme.text);
    attributes.kern = kern;
    attributes.preferredFallback = mathFace(theme);
    return attributes;
}

// The cost of one node without its children, which pay for themselves when the walk reaches them.
// A symbol of 3 bytes costs 128 + 3 * 16 = 176, and a row of 5 items 128 + 5 * 8 = 168. The sums
// saturate, so a huge node cannot wrap round to a small or negative charge.
int64_t chargeOf(const MathNode& node) {
    const auto bytes = [](const std::string& text) {
        return saturatingMultiply(chargePerStringByte, static_cast<int64_t>(text.size()));
    };
    switch (node.kind()) {
    case MathNode::Kind::symbol:
        return saturatingAdd(visitCharge, bytes(node.as<MathNode::Symbol>()->text));
    case MathNode::Kind::text:
        return saturatingAdd(visitCharge, bytes(node.as<MathNode::Text>()->text));
    case MathNode::Kind::operatorName:
        return saturatingAdd(visitCharge, bytes(node.as<MathNode::OperatorName>()->name));
    case MathNode::Kind::row:
        return saturatingAdd(visitCharge, saturatingMultiply(chargePerChild, static_cast<int64_t>(
                                                                                 node.as<MathNode::Row>()->items.size())));
    case MathNode::Kind::matrix: {
        // Counted row by row, as rows may differ in length.
        int64_t cells = 0;
        for (const auto& row : node.as<MathNode::Matrix>()->rows) cells = saturatingAdd(cells, static_cast<int64_t>(row.size()));
        return saturatingAdd(visitCharge, saturatingMultiply(chargePerChild, cells));
    }
    default:
        return visitCharge;
    }
}

// Numbers past the saturation point refuse the visit.
bool admitted(const MathNode& node, MathLayoutWork& work) {
    const int64_t charge = chargeOf(node);
    // The test on the left comes first, so a saturated charge is refused without reaching `work`.
    return charge != std::numeric_limits<int64_t>::max() && work.visit(charge);
}

// Holds references to the theme and the work budget, so it must not outlive the call that made it.
// The call operator is const, yet it still spends the budget through the reference.
struct Layout {
    const VeltoTheme& theme;
    bool display;
    MathLayoutWork& work;

    VeltoAttributedLine operator()(const MathNode& node, double s) const {
        // The parent carries on around the empty line, so a refusal deep in the tree gives a
        // partial result and no error from here. The check must precede the switch, or the
        // children would be walked before their parent is paid for.
        if (!admitted(node, work)) return {};
        switch (node.kind()) {
        case MathNode::Kind::row: {
            VeltoAttributedLine result;
            for (const auto& item : node.as<MathNode::Row>()->items) result.append((*this)(item, s));
            return result;
        }
        case MathNode::Kind::symbol:
            return textOf(node.as<MathNode::Symbol>()->text, baseAttributes(theme, s));
        case MathNode::Kind::text:
            return textOf(node.as<MathNode::Text>()->text, attributesOf(theme, theme.bodyFont(textFactor * s), 0));
        case MathNode::Kind::fraction:
            return fraction(*node.as<MathNode::Fraction>(), s);
        case MathNode::Kind::radical:
            return radical(node.as<MathNode::Radical>()->radicand, s);
        case MathNode::Kind::superscript: {
            const auto& payload = *node.as<MathNode::Superscript>();
            return withScripts(payload.base, {{&payload.exponent, superscriptOffset}}, scriptFactor, s);
        }
        case MathNode::Kind::subscripted: {
            const auto& payload = *node.as<MathNode::Subscripted>();
            return withScripts(payload.base, {{&payload.subscriptNode, subscriptOffset}}, scriptFactor, s);
        }
        case MathNode::Kind::scripts: {
            const auto& payload = *node.as<MathNode::Scripts>();
            // The scripts are appended in this order, so the superscript follows the subscript
            // along the line instead of standing above it.
            return withScripts(payload.base,
                               {{&payload.subscriptNode, subscriptOffset}, {&payload.superscriptNode, superscriptOffset}},
                               scriptPairFactor, s);
        }
        case MathNode::Kind::styled: {
            const auto& payload = *node.as<MathNode::Styled>();
            VeltoAttributedLine body = (*this)(payload.body, s);
            // Applied after the body is laid out, so it replaces the fonts the children chose, and
            // an outer style wins over a nested one. Parts inside an attachment cell keep their
            // fonts, because they were shaped when that cell was built.
            body.setFont(0, body.text().size(), styleFont(payload.style, s));
            return body;
        }
        case MathNode::Kind::operatorName: {
            const auto& payload = *node.as<MathNode::OperatorName>();
            // Only display math enlarges an operator that takes limits; inline it keeps size `s`
            // but still gets the large operator's kern.
            const double size = payload.limits && display ? largeOperatorFactor * s : s;
            return textOf(payload.name, attributesOf(theme, theme.displayFont(size, VeltoFontWeight::regular),
                                                     payload.limits ? largeOperatorKern : operatorKern));
        }
        case MathNode::Kind::accent: {
            const auto& payload = *node.as<MathNode::Accent>();
            return decoration(payload.body, accentGlyph(payload.accent), false, false, s);
        }
        case MathNode::Kind::overline:
            return decoration(node.as<MathNode::Overline>()->body, std::nullopt, true, false, s);
        case MathNode::Kind::underline:
            return decoration(node.as<MathNode::Underline>()->body, std::nullopt, false, true, s);
        case MathNode::Kind::overUnder:
            return stack(*node.as<MathNode::OverUnder>(), s);
        case MathNode::Kind::delimited: {
            const auto& payload = *node.as<MathNode::Delimited>();
            // The delimiters are plain text sized from `s` alone, so they do not grow with a tall
            // body.
            VeltoAttributedLine result = textOf(payload.left, baseAttributes(theme, delimiterFactor * s));
            result.append((*this)(payload.body, s));
            result.append(payload.right, baseAttributes(theme, delimiterFactor * s));
            return result;
        }
        case MathNode::Kind::matrix:
            return matrix(*node.as<MathNode::Matrix>(), s);
        case MathNode::Kind::spacing:
            return VeltoAttributedLine(spacingText(node.as<MathNode::Spacing>()->spacing), baseAttributes(theme, s));
        case MathNode::Kind::space:
            return VeltoAttributedLine(u"\u2009", baseAttributes(theme, s));
        }
        // Reached only by a kind outside the cases above; it adds nothing to the line.
        return {};
    }

    static VeltoAttributedLine textOf(const std::string& text, const VeltoTextAttributes& attributes) {
        VeltoAttributedLine line;
        line.append(std::string_view(text), attributes);
        return line;
    }

    static VeltoAttributedLine attachmentOf(std::shared_ptr<const VeltoTextAttachmentCell> cell) {
        VeltoAttributedLine line;
        line.appendAttachment(std::move(cell));
        return line;
    }

    QColor textColor() const { return VeltoColors::qColor(theme.text); }

    VeltoAttributedLine fraction(const MathNode::Fraction& payload, double s) const {
        // Both parts use the reduced size, so a fraction nested in a fraction is reduced twice.
        const VeltoAttributedLine numerator = (*this)(payload.numerator, fractionFactor * s);
        const VeltoAttributedLine denominator = (*this)(payload.denominator, fractionFactor * s);
        const QSizeF top = naturalSize(numerator);
        const QSizeF bottom = naturalSize(denominator);
        const double scale = display ? displayFractionScale : inlineFractionScale;
        // The wider part sets the width. Parts of 30 x 20 and 50 x 20 at a scale of 1.05 give (50
        // + 8) * 1.05 = 60.9 wide and (20 + 20 + 7) * 1.05 = 49.35 high.
        const QSizeF measured((std::max(top.width(), bottom.width()) + fractionWidthPadding) * scale,
                              (top.height() + bottom.height() + fractionHeightPadding) * scale);
        return attachmentOf(
            std::make_shared<const FractionAttachmentCell>(numerator, denominator, textColor(), scale, measured));
    }

    VeltoAttributedLine radical(const MathNode& radicand, double s) const {
        VeltoAttributedLine result(u"\u221A", baseAttributes(theme, radicalSignFactor * s));
        VeltoAttributedLine body = (*this)(radicand, s);
        const std::size_t length = body.text().size();
        // The radicand is empty when its node has no text or was refused; the sign then stands
        // alone.
        if (length > 0) {
            body.setUnderline(0, length, VeltoUnderlineStyle::single, textColor());
            // Added, not set, so that scripts within the radicand keep their own offset on top of
            // the lift.
            body.addBaselineOffset(0, length, radicandLift);
        }
        result.append(body);
        return result;
    }

    struct Script {
        // Not owned: it points into the payload of the node being laid out, which outlives the
        // call to `withScripts`.
        const MathNode* node;
        double offset; // a factor of the base's size
    };

    // Lays out the base at full size, then appends the scripts in list order, each at `factor *
    // s`.
    VeltoAttributedLine withScripts(const MathNode& base, std::initializer_list<Script> scripts, double factor,
                                    double s) const {
        VeltoAttributedLine result = (*this)(base, s);
        for (const Script& script : scripts) {
            VeltoAttributedLine laidOut = (*this)(*script.node, factor * s);
            // Scaled by `s` and not by the script's smaller size, so a script's shift depends on
            // the base alone.
            laidOut.setBaselineOffset(0, laidOut.text().size(), script.offset * s);
            result.append(laidOut);
        }
        return result;
    }

    VeltoFont styleFont(MathStyle style, double s) const {
        switch (style) {
        case MathStyle::roman:
            // Roman shares the final return, which also serves a value outside the enumeration.
            break;
        case MathStyle::italic:
            return VeltoFontManager::convertToItalic(theme.displayFont(s, VeltoFontWeight::regular));
        case MathStyle::bold:
            return theme.displayFont(s, VeltoFontWeight::bold);
        case MathStyle::sansSerif:
            return VeltoFontResolver::systemFont(s);
        case MathStyle::monospaced:
            return theme.monoFont(s, VeltoFontWeight::regular);
        }
        return theme.displayFont(s, VeltoFontWeight::regular);
    }

    // The wide forms of hat and tilde use the same glyph as the narrow ones, so an accent is not
    // stretched over a wide body.
    static std::u16string accentGlyph(MathAccent accent) {
        switch (accent) {
        case MathAccent::hat:
        case MathAccent::widehat:
            return u"^";
        case MathAccent::bar:
            return u"\u00AF";
        case MathAccent::vector:
            return u"\u2192";
        case MathAccent::dot:
            return u"\u02D9";
        case MathAccent::doubleDot:
            return u"\u00A8";
        case MathAccent::tilde:
        case MathAccent::wideTilde:
            break;
        }
        return u"\u02DC";
    }

    VeltoAttributedLine decoration(const MathNode& bodyNode, std::optional<std::u16string> glyph, bool overline,
                                   bool underline, double s) const {
        const VeltoAttributedLine body = (*this)(bodyNode, s);
        const QSizeF size = naturalSize(body);
        // An overline gets the same room as an accent. A body 20 high leaves 5.6 above it; one 15
        // high would leave 4.2 and gets 5.
        const double room = underline ? underlineBodyGap : std::max(accentRoomFactor * size.height(), accentMinimumRoom);
        // The minimum width gives the cell some extent, and a rule some length, even when the body
        // is empty.
        const QSizeF measured(std::max(size.width(), decorationMinimumWidth), size.height() + room);
        return attachmentOf(std::make_shared<const MathDecorationAttachmentCell>(body, std::move(glyph), textColor(),
                                                                                 overline, underline, measured));
    }

    VeltoAttributedLine stack(const MathNode::OverUnder& payload, double s) const {
        const VeltoAttributedLine base = (*this)(payload.base, s);
        // None means the node has no such part, which differs from a part that was laid out as an
        // empty line.
        const auto part = [&](const std::optional<MathNode>& node) -> std::optional<VeltoAttributedLine> {
            if (!node) return std::nullopt;
            return (*this)(*node, scriptFactor * s);
        };
        // The base, the upper part and the lower part draw on one budget in this order, so the
        // later ones are refused first when it runs short.
        const auto over = part(payload.over);
        const auto under = part(payload.under);
        double width = naturalSize(base).width();
        // The gaps are counted in full even if a part is absent. A base of 40 x 20 with parts of
        // 10 x 8 above and 60 x 8 below measures 60 x (20 + 4 + 8 + 8), that is 60 x 40.
        double height = naturalSize(base).height() + stackGaps;
        for (const auto* piece : {&over, &under}) {
            if (!*piece) continue;
            const QSizeF size = naturalSize(**piece);
            width = std::max(width, size.width());
            height += size.height();
        }
        return attachmentOf(std::make_shared<const MathStackAttachmentCell>(base, over, under, QSizeF(width, height)));
    }

    // Lays out the cells row by row while gathering the widest cell of each column and the tallest
    // of each row, then adds gaps and padding to get the size of the whole cell.
    VeltoAttributedLine matrix(const MathNode::Matrix& payload, double s) const {
        const VeltoFont delimiterFont = theme.displayFont(s, VeltoFontWeight::regular);
        std::vector<std::vector<VeltoAttributedLine>> rows;
        std::vector<double> columnWidths;
        std::vector<double> rowHeights;
        for (const auto& row : payload.rows) {
            auto& cells = rows.emplace_back();
            // A row without cells has nothing to measure, so it takes the font size as its height
            // and still holds its place.
            double height = row.empty() ? delimiterFont.size : 0;
            for (std::size_t column = 0; column < row.size(); ++column) {
                cells.push_back((*this)(row[column], matrixCellFactor * s));
                const QSizeF size = naturalSize(cells.back());
                // One new entry is enough, since `column` rises by one from 0. Rows may be ragged:
                // lengths of 2 and 3 give three columns, the last measured from the second row
                // alone.
                if (column >= columnWidths.size()) columnWidths.push_back(0);
                columnWidths[column] = std::max(columnWidths[column], size.width());
                height = std::max(height, size.height());
            }
            rowHeights.push_back(height);
        }
        const auto gaps = [](std::size_t count, double gap) {
            // There is one gap fewer than there are items. The test also covers a count of 0,
            // where `count - 1` would wrap round to a huge unsigned number.
            return count > 1 ? static_cast<double>(count - 1) * gap : 0.0;
        };
        double width = matrixSidePadding + gaps(columnWidths.size(), MathMatrixAttachmentCell::columnGap);
        for (double column : columnWidths) width += column;
        double height = matrixVerticalPadding + gaps(rowHeights.size(), MathMatrixAttachmentCell::rowGap);
        for (double row : rowHeights) height += row;
        // The widths and heights are moved away here, so the totals above must be taken first.
        return attachmentOf(std::make_shared<const MathMatrixAttachmentCell>(
            payload.environment, rows, textColor(), delimiterFont, std::move(columnWidths), std::move(rowHeights),
            QSizeF(width, height)));
    }

    // Spaces are characters of fixed width, so they scale with the font: a quarter of an em for
    // medium, a third for thick, one em for a quad and two for a qquad. A negative thin space
    // gives empty text and so leaves its neighbours where they are.
    static std::u16string spacingText(MathSpacing spacing) {
        switch (spacing) {
        case MathSpacing::thin:
            return u"\u2009";
        case MathSpacing::medium:
            return u"\u2005";
        case MathSpacing::thick:
            return u"\u2004";
        case MathSpacing::negativeThin:
            return u"";
        case MathSpacing::quad:
            return u"\u2003";
        case MathSpacing::qquad:
            return u"\u2003\u2003";
        }
        return u"";
    }
};

} // namespace

// The display face at regular weight with the base kern, shared by symbols, delimiters, spaces and
// the radical sign.
VeltoTextAttributes baseAttributes(const VeltoTheme& theme, double fontSize) {
    return attributesOf(theme, theme.displayFont(fontSize, VeltoFontWeight::regular), baseKern);
}

VeltoAttributedLine layout(const MathNode& node, const VeltoTheme& theme, double fontSize, bool display,
                           MathLayoutWork& work) {
    // The `Layout` is a temporary that lives only for this walk, and `fontSize` is the size at the
    // root. Charges are made to the caller's `work`, so a budget passed to several calls is shared
    // between them.
    return Layout{theme, display, work}(node, fontSize);
}

} // namespace velto::MathTypesetter
