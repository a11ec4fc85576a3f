/*
 * Builds a new palette by value on each call and keeps no state. The light one is copied from a
 * Fusion style that lives only for the call; the dark one starts from the default palette and has
 * its roles replaced with fixed colours, first for all states and then for disabled widgets.
 */
#include "desktop/appearance/AppearancePalettes.hpp"

#include <memory>

#include <QStyle>
#include <QStyleFactory>

namespace velto::AppearancePalettes {

QPalette light() {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The factory returns null when it has no such style; the default palette then stands in.
    return fusion ? fusion->standardPalette() : QPalette();
}

QPalette dark() {
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor alternateBase(0x26, 0x26, 0x29);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor disabledText(0x7c, 0x7c, 0x82);
    const QColor button(0x35, 0x35, 0x39);
    const QColor highlight(0x3d, 0x6f, 0xd6);
    const QColor link(0x6c, 0xa8, 0xff);

    QPalette palette;
    // setColor without a group sets the active, inactive and disabled colours together. The
    // disabled overrides below must therefore stay after these lines, or they would be
    // overwritten.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternateBase);
    palette.setColor(QPalette::ToolTipBase, alternateBase);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x5f, 0x57));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x3e, 0x3e, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x23, 0x23, 0x26));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, QColor(0x0c, 0x0c, 0x0d));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xf0));
    // Text on windows, in fields and on buttons shares one grey when disabled, the same as
    // placeholder text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    // A disabled selection turns grey in place of the blue highlight.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x56));
    return palette;
}

} // namespace velto::AppearancePalettes
