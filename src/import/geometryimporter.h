#pragma once

#include "document/markdocument.h"
#include "import/importgeometry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>
#include <vector>

class MarkObject;
class MarkText;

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
// The group of one element in PerElement mode (its path not empty).
Group groupOfElement(const ImportGeometry::Element& element);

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

// A family the platform silently replaces with another font is not available.
bool fontFamilyAvailable(const QString& family);
// The library stroke or SHX font file of the family; empty when none or
// several files match.
QString nuvFontPathForFamily(const QString& family);

// Depth of a source group: links to its parent followed until a root, an
// index beyond the list or the group itself, at most 64.
int groupDepth(const QList<ImportGeometry::GroupElement>& groups, int index);

// What the import makes of one source text or barcode.
struct TextPlan
{
    ImportGeometry::TextElement element;
    bool hasBounds = false;   // only plans with a placement box make an object
    bool useFallback = false; // the object shows the source outline
    QRectF bounds;            // scene box before the placement offset
    int barcodeSym = -1;
};

// One plan per text of the model, in model order. Needs a GUI application
// for system fonts.
QList<TextPlan> planTexts(const ImportGeometry& geometry, const ImportOptions& options);
// The missing-font line, or an empty string.
QString missingFontNotice(const QList<TextPlan>& plans);

// The four clean-up passes over the working copy (texts removed) before the
// shapes are grouped; `source` is the model as passed in. Notes for the user
// are appended to `warnings`.
void cleanUpElements(ImportGeometry& work, const ImportGeometry& source, const QList<TextPlan>& plans,
                     const ImportOptions& options, QStringList& warnings);

// Copies the source's spacing, slant and layout settings onto the text.
void applyEzCadTextLayout(MarkText& text, const ImportGeometry::TextElement& source);
// Rotation, scale and position of a text after the source's text metrics.
void applyEzCadTextSizing(MarkText& text, const ImportGeometry::TextElement& element, const QPointF& anchor,
                          bool useSourceScale);
// The source outline in the object's local coordinates (moved by `offset`
// only when `object` is null).
QPainterPath fallbackLocalPath(const MarkObject* object, const ImportGeometry::Element& outline,
                               const QPointF& offset);

// The object of one plan, with position, mirror, name and fills but not yet
// its layer; null when the plan makes none. Font load failures go into
// `warnings`.
std::unique_ptr<MarkObject> makePlannedObject(const TextPlan& plan, const ImportGeometry& source,
                                              const ImportOptions& options, const QPointF& offset,
                                              QStringList& warnings);

} // namespace GeometryImporterDetail

// The import between its steps: the model and options, the text plans, the
// notes so far and the shapes made but not yet added.
struct GeometryImporter::Prepared
{
    Prepared();
    ~Prepared();
    Prepared(Prepared&&) noexcept;
    Prepared& operator=(Prepared&&) noexcept;

    ImportGeometry geometry;
    ImportOptions options;
    QList<GeometryImporterDetail::TextPlan> plans;
    QStringList warnings;
    bool nothingToPlace = false; // the clean-up left nothing: "无可导入的图元"
    QPointF offset;
    bool batch = false; // from 1000 shape groups on: one batch without undo
    std::vector<std::unique_ptr<MarkObject>> shapes;
    QList<int> shapeSrcIds; // parallel to shapes
    // A batch's shapes numbered where they were made, with their index.
    MarkDocument::BatchTicket ticket;
    QHash<quint64, MarkObject*> numberedIndex;
    int circleCount = 0;
    int layerMappedCount = 0;
    QElapsedTimer clock; // from the planning on, for the timing line
};
