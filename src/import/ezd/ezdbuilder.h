#pragma once

#include "import/importgeometry.h"

#include <QPainterPath>
#include <QStringList>

namespace Ezd {

// The write side of the EZD reader: turns decoded shapes into model records
// in the model's conventions (Y down, local path around a centre, one layer
// "PEN_n" per pen, one srcId counter) and files them into the group being
// read or the top level.
struct Builder
{
    explicit Builder(ImportGeometry& g) : geometry(g) {}

    ImportGeometry& geometry;
    QPainterPath combinedPath; // every stored path in scene coordinates
    int skippedObjects = 0;
    QStringList fontNames;
    int nextSrcId = 1;
    int curGroup = -1; // -1: the top level
    // Decoded bitmap pixels so far; bounds what one file may decode.
    qint64 imagePixels = 0;
    int skippedImages = 0;

    bool curGroupValid() const { return curGroup >= 0 && curGroup < geometry.groups.size(); }
    int layerFor(int pen);
    // path in the file's Y-up frame.
    void addPath(const QPainterPath& path, int pen, bool isCircle, int ezdType, bool openLine);
    void appendChildRef(const ImportGeometry::ChildRef& ref);
};

} // namespace Ezd
