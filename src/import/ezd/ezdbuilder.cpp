#include "import/ezd/ezdbuilder.h"

#include "import/readerpaths.h"

#include <QPainterPathStroker>

namespace Ezd {

namespace {
constexpr double kDegenerate = 1e-9;
constexpr double kOutlineWidthMm = 0.1;
// Pens are numbered 0..255; a number beyond is damage and would otherwise
// make the layer-name list grow without bound.
constexpr int kMaxPen = 255;
} // namespace

int Builder::layerFor(int pen)
{
    const int layer = pen < 0 || pen > kMaxPen ? 0 : pen;
    while (geometry.layerNames.size() <= layer)
        geometry.layerNames.append(QStringLiteral("PEN_%1").arg(geometry.layerNames.size()));
    return layer;
}

void Builder::appendChildRef(const ImportGeometry::ChildRef& ref)
{
    if (curGroupValid())
        geometry.groups[curGroup].children.append(ref);
    else
        geometry.rootChildren.append(ref);
}

void Builder::addPath(const QPainterPath& path, int pen, bool isCircle, int ezdType, bool openLine)
{
    const int n = path.elementCount();
    if (n == 0 || (n == 1 && path.elementAt(0).isMoveTo()))
        return;
    QPainterPath scene = ReaderPaths::flipY().map(path);
    QRectF rect = scene.boundingRect();
    const bool degenerate = rect.width() <= kDegenerate || rect.height() <= kDegenerate;
    if (degenerate && !isCircle && !openLine) {
        // A closed shape without area still has to be visible and markable.
        QPainterPathStroker stroker;
        stroker.setWidth(kOutlineWidthMm);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        const QPainterPath stroke = stroker.createStroke(scene);
        if (stroke.isEmpty())
            return;
        scene = stroke;
        rect = stroke.boundingRect();
    }

    ImportGeometry::Element e;
    e.type = isCircle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
    e.srcId = nextSrcId++;
    e.ezdType = ezdType;
    e.closed = true;
    e.fromOpenLine = openLine && (degenerate || (!isCircle && n == 2));
    e.sourcePointCount = n;
    e.center = rect.center();
    e.localPath = scene.translated(-e.center);
    e.localBounds = e.localPath.boundingRect();
    e.layerIndex = layerFor(pen);
    e.layerName = geometry.layerNames.at(e.layerIndex);

    if (curGroupValid())
        geometry.groups[curGroup].childSrcIds.append(e.srcId);
    appendChildRef({ImportGeometry::ChildRef::ElementSrc, e.srcId});
    geometry.elements.append(e);
    if (isCircle)
        ++geometry.circleCount;
    else
        ++geometry.polylineCount;
    combinedPath.addPath(scene);
}

} // namespace Ezd
