#pragma once

#include <QPainterPath>

// Helpers shared by the text object's source files.
namespace MarkTextDetail {

// The thread of a GUI application object; false without one, since fonts and
// outlines need the GUI module.
bool onGuiThread();
const QPainterPath& emptyPath();

} // namespace MarkTextDetail
