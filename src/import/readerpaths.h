#pragma once

#include "import/importgeometry.h"

#include <QList>
#include <QPainterPath>
#include <QTransform>

// Path helpers the vector readers share.
namespace ReaderPaths {

// Y-up source coordinates to the scene's Y-down frame.
inline QTransform flipY() { return QTransform::fromScale(1, -1); }

// One path per subpath (move, then its lines); curves are skipped and
// subpaths without a line dropped.
QList<QPainterPath> splitIntoSubpaths(const QPainterPath& path);

// A Polyline element of a scene path: centred on its bounding box.
ImportGeometry::Element centredElement(const QPainterPath& scenePath);

// True when a path has area to mark: not empty, bounding box of positive
// width and height.
bool hasArea(const QPainterPath& path);

} // namespace ReaderPaths
