#pragma once

#include "import/importgeometry.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

class MarkObject;

// The pieces of GeometryImporter::importToDocument that tests reach directly.
namespace GeometryImporterDetail {

// One shape object to create. In PerElement mode `path` is the element's
// local path around the origin; in the other modes it is in scene
// coordinates. The parametric fields mean what the Element fields of the
// same name mean.
struct Group
{
    int srcId = 0;
    QTransform mirror;
    QPainterPath path;
    int layerIndex = 0;
    QString layerName;
    bool isCircle = false;
    QRectF circleBounds;
    QPointF center;
    QList<FillParams> fills;
    QString name;
    int type = ImportGeometry::Element::Polyline;
    double rotationDeg = 0;
    double rectW = 0;
    double rectH = 0;
    double cornerTL = 0;
    double cornerTR = 0;
    double cornerBR = 0;
    double cornerBL = 0;
    double ellipseRx = 0;
    double ellipseRy = 0;
    int polygonSides = 3;
    double polygonW = 0;
    double polygonH = 0;
    double polygonStartAngleRad = 0;
    bool polygonStar = false;
    double polygonInnerRatio = 0.5;
};

// How the elements are gathered into shape objects, in creation order: the
// one object, the layers by ascending index, or the elements in file order.
// Outlines of one layer are added one after the other, never united (a union
// would close open lines).
QList<Group> buildGroups(const ImportGeometry& geometry, ImportOptions::Mode mode);

// Of the first three fill groups, each active one is set on the object, and
// the last active one decides whether the outline is marked as well.
void applyFillRule(MarkObject& object, const QList<FillParams>& fills);

// The objects an import created, by where they came from in the model.
struct CreatedObjects
{
    QHash<int, quint64> bySrcId;
    QList<quint64> imageIds;   // one per model image, 0 when none was made
    QList<quint64> controlIds; // one per model control step, 0 when none
};

// After every object is in the document: the source groups become groups
// (one undo step each), hatches of groups that did not are handed to their
// members, and the mark order follows the file's object order.
void rebuildSourceGroups(MarkDocument* document, const ImportGeometry& geometry, const ImportOptions& options,
                         const CreatedObjects& created);

} // namespace GeometryImporterDetail
