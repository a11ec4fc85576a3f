#pragma once

class QObject;
class QWidget;

namespace velto {

// How the zen surfaces (the format bar, the construct control, the token
// badge) and the chrome cover meet assistive technologies: while a zen
// transition hides a surface, its interface answers invisible with no
// children; the cover is always hidden.
namespace VeltoMacZenAccessible {

// Marks the view hidden or visible to accessibility, announcing a change.
void setHidden(QWidget* view, bool hidden);
bool isHidden(const QObject* view);
// Installs the interfaces' factory, once.
void installFactory();

} // namespace VeltoMacZenAccessible

} // namespace velto
