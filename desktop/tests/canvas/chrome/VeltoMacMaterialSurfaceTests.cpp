/*
 * Checks what the format bar and the construct control report through their shared surface
 * interface: the widget that carries the material, the content widgets and the collapse anchor.
 * Content must be a direct child of the material widget, and the bar's row must lie wholly inside
 * its one content view.
 */
#include "desktop/canvas/chrome/VeltoMacMaterialSurface.hpp"

#include <vector>

#include <QHBoxLayout>
#include <QLineEdit>

#include "desktop/canvas/chrome/VeltoMacConstructControl.hpp"
#include "desktop/canvas/chrome/VeltoMacFormatBar.hpp"
#include "desktop/tests/canvas/CanvasTestSupport.hpp"

namespace velto {
namespace {

class MaterialSurfaceTest : public testing::CanvasTest {};

TEST_F(MaterialSurfaceTest, ChromeSurfacesNameTheirMaterialContentAndAnchor) {
    QWidget host;
    host.resize(800, 600);
    auto* bar = new VeltoMacFormatBar(QRectF{}, &host);
    auto* control = new VeltoMacConstructControl(QRectF{}, &host);
    const struct {
        const char* name;
        const VeltoMacMaterialSurface& surface;
        QWidget* material;
        std::vector<QWidget*> content;
    } cases[] = {
        {"format bar", *bar, bar, {bar->stackView()}},
        {"construct control", *control, control, {control->field(), control->tableRow()}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.surface.materialView(), entry.material);
        // The order counts here: the control lists its field before its table row.
        EXPECT_EQ(entry.surface.contentViews(), entry.content);
        EXPECT_EQ(entry.surface.collapseAnchor(), VeltoMacZenCollapseAnchor::center);
        for (QWidget* content : entry.content) {
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->parentWidget(), entry.material);
        }
    }
}

TEST_F(MaterialSurfaceTest, TheBarsContentViewHoldsTheWholeRowAndFillsTheBar) {
    QWidget host;
    host.resize(800, 600);
    auto* bar = new VeltoMacFormatBar(QRectF{}, &host);
    // Showing the host first matters, as Qt holds back resize events for hidden widgets and the
    // content could otherwise keep an old size after place.
    host.show();
    bar->place(&host);
    QWidget* content = bar->contentViews().front();
    EXPECT_EQ(bar->stack()->parentWidget(), content);
    ASSERT_GT(bar->stack()->count(), 0);
    for (int index = 0; index < bar->stack()->count(); ++index)
        EXPECT_EQ(bar->stack()->itemAt(index)->widget()->parentWidget(), content) << index;
    // Content coordinates are relative to the bar, so they equal its rect and not its geometry.
    EXPECT_EQ(content->geometry(), bar->rect());
}

} // namespace
} // namespace velto
