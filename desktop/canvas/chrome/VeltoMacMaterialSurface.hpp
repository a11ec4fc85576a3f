#pragma once

#include <cstdint>
#include <vector>

class QWidget;

namespace velto {

// Where a surface collapses while zen mode is entered or left.
enum class VeltoMacZenCollapseAnchor : uint8_t { center, trailing };

// A chrome view with a material background that the zen transition
// animates: the view carrying the material, the content laid over it and
// the point it collapses towards.
class VeltoMacMaterialSurface {
public:
    virtual QWidget* materialView() const = 0;
    // At most two, in order; none when nothing is laid over the material yet.
    virtual std::vector<QWidget*> contentViews() const = 0;
    virtual VeltoMacZenCollapseAnchor collapseAnchor() const = 0;

protected:
    VeltoMacMaterialSurface() = default;
    VeltoMacMaterialSurface(const VeltoMacMaterialSurface&) = default;
    VeltoMacMaterialSurface& operator=(const VeltoMacMaterialSurface&) = default;
    ~VeltoMacMaterialSurface() = default;
};

} // namespace velto
