/*
 * Files paths and texts as model records: it mirrors Y, gives the record a layer and, unless it is
 * a nested text, an id from nextSrcId, then lists that id under the current group or the root. All
 * methods work on the one ImportGeometry the Builder refers to, and curGroup decides where a
 * record goes. Code that merges elements has to report it afterwards: remapGroupRefs repairs
 * references held by id, noteRemoval those held by element index. Missing either leaves groups or
 * text outlines pointing at elements that are gone.
 */
#include "import/ezd/ezdbuilder.h"

#include "import/readerpaths.h"

#include <QPainterPathStroker>

#include <cmath>

namespace Ezd {

namespace {
// A width or height at or below this counts as zero in addPath.
constexpr double kDegenerate = 1e-9;
constexpr double kOutlineWidthMm = 0.1;
// Pens are numbered 0..255; a number beyond is damage and would otherwise
// make the layer-name list grow without bound.
constexpr int kMaxPen = 255;
// Also the threshold for character width, though there a smaller value becomes 0 and not 10.
constexpr double kMinTextHeight = 0.01;
constexpr double kMinScale = 1e-6;
// Shapes narrower or lower than this take no extra fills in prependFills.
constexpr double kMinFillExtent = 0.2;
constexpr int kMaxFills = 3;

template <typename T>
void fillTextFields(T& t, Builder& b, const QString& text, const QString& fontFamily, double height,
                    const QPointF& position, double rotation, int pen, const QString& name, double scaleX,
                    double scaleY, double charWidth, int ezdType)
{
    t.ezdType = ezdType;
    t.text = text;
    t.fontFamily = fontFamily;
    t.name = name;
    // The comparisons are written so that NaN fails them too and lands on the fallback.
    t.height = height > kMinTextHeight ? height : 10;
    t.charWidth = charWidth > kMinTextHeight ? charWidth : 0;
    t.scaleX = scaleX > kMinScale ? scaleX : 1;
    t.scaleY = scaleY > kMinScale ? scaleY : 1;
    // Mirroring Y also reverses the sense of rotation, so both signs change: (3, 5) at 30 degrees
    // becomes (3, -5) at -30.
    t.center = QPointF(position.x(), -position.y());
    t.rotationDeg = -rotation;
    // layerFor has to run before the name lookup, because it grows layerNames until this index
    // exists.
    t.layerIndex = b.layerFor(pen);
    t.layerName = b.geometry.layerNames.at(t.layerIndex);
}

// A reference list with remapped ids; an element or text reference that
// names an id already kept is dropped.
QList<ImportGeometry::ChildRef> remapRefs(const QList<ImportGeometry::ChildRef>& refs, const QSet<int>& removed,
                                          int newId)
{
    QList<ImportGeometry::ChildRef> out;
    QSet<int> kept;
    for (ImportGeometry::ChildRef ref : refs) {
        // Group references hold an index into groups, not a srcId, so they pass through unchanged
        // even when the number equals a removed id.
        const bool byId = ref.kind == ImportGeometry::ChildRef::ElementSrc || ref.kind == ImportGeometry::ChildRef::TextSrc;
        if (byId) {
            // The id is replaced before the duplicate test. With 5 and 6 merged into 4, the list
            // 4, 5, 6, 9 becomes 4, 9 and keeps its order.
            if (removed.contains(ref.ref))
                ref.ref = newId;
            if (kept.contains(ref.ref))
                continue;
            kept.insert(ref.ref);
        }
        out.append(ref);
    }
    return out;
}
} // namespace

bool nearValue(double a, double b)
{
    // For 0 and 1e-13 the offset values differ by 1e-13, which scales to 0.1 and passes against 1;
    // for 0 and 1e-11 it scales to 10 and fails.
    const double x = a + 1;
    const double y = b + 1;
    return std::abs(x - y) * 1e12 <= qMin(std::abs(x), std::abs(y));
}

void appendDistinctFill(QList<FillParams>& list, const FillParams& p)
{
    if (!p.isActive() || list.size() >= kMaxFills)
        return;
    for (const FillParams& q : std::as_const(list)) {
        if (q.fillLayer == p.fillLayer && nearValue(q.spacing, p.spacing) && nearValue(q.angle, p.angle))
            return;
    }
    list.append(p);
}

int Builder::layerFor(int pen)
{
    // A pen out of range is filed under layer 0, so the shape itself is kept.
    const int layer = pen < 0 || pen > kMaxPen ? 0 : pen;
    // The gaps are filled as well, so that layer index and pen number stay equal: pen 5 on an
    // empty list creates PEN_0 to PEN_5.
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
    // A lone move-to draws nothing, so it takes no id and leaves no record.
    if (n == 0 || (n == 1 && path.elementAt(0).isMoveTo()))
        return;
    QPainterPath scene = ReaderPaths::flipY().map(path);
    QRectF rect = scene.boundingRect();
    // One flat direction is enough, so a horizontal or vertical line counts as degenerate as well.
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
        // The stroke replaces the shape, so the rectangle has to be measured again; the centre
        // below is taken from it.
        scene = stroke;
        rect = stroke.boundingRect();
    }

    ImportGeometry::Element e;
    e.type = isCircle ? ImportGeometry::Element::Circle : ImportGeometry::Element::Polyline;
    e.srcId = nextSrcId++;
    e.ezdType = ezdType;
    e.closed = true;
    // closed is set for every path, so this flag is what marks an open line. A diagonal line is
    // not degenerate but has two path elements, move and line, which is why the count is tested as
    // well.
    e.fromOpenLine = openLine && (degenerate || (!isCircle && n == 2));
    // Counts the path as it was passed in, not the stroke that may have replaced it.
    e.sourcePointCount = n;
    // localPath moved by center gives the scene path again; merging elements relies on this.
    e.center = rect.center();
    e.localPath = scene.translated(-e.center);
    e.localBounds = e.localPath.boundingRect();
    e.layerIndex = layerFor(pen);
    e.layerName = geometry.layerNames.at(e.layerIndex);

    // A group holds the id twice: in the flat childSrcIds, and in children, which keeps elements,
    // texts and groups together in reading order. At the top level there is just rootChildren.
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

void Builder::addText(const QString& text, const QString& fontFamily, double height, const QPointF& position,
                      double rotation, int pen, const QString& name, double scaleX, double scaleY, double charWidth,
                      int ezdType)
{
    // Returns before an id is drawn, so an empty text leaves no gap in the numbering.
    if (text.isEmpty())
        return;
    ImportGeometry::TextElement t;
    fillTextFields(t, *this, text, fontFamily, height, position, rotation, pen, name, scaleX, scaleY, charWidth,
                   ezdType);
    t.srcId = nextSrcId++;
    if (curGroupValid())
        geometry.groups[curGroup].childSrcIds.append(t.srcId);
    appendChildRef({ImportGeometry::ChildRef::TextSrc, t.srcId});
    geometry.texts.append(t);
}

int Builder::addNestedText(const QString& text, const QString& fontFamily, double height, const QPointF& position,
                           double rotation, int pen, const QString& name, double scaleX, double scaleY,
                           double charWidth, int ezdType, int parentText)
{
    if (text.isEmpty())
        return -1;
    ImportGeometry::NestedText t;
    fillTextFields(t, *this, text, fontFamily, height, position, rotation, pen, name, scaleX, scaleY, charWidth,
                   ezdType);
    // A nested text gets no srcId and no child reference. It is tied to its parent by parentText
    // and found again by the returned index.
    t.parentText = parentText;
    t.ezdPen = pen;
    geometry.nestedTexts.append(t);
    return int(geometry.nestedTexts.size() - 1);
}

void Builder::remapGroupRefs(const QSet<int>& removedSrcIds, int newSrcId)
{
    // Ids start at 1, so zero or less is no valid replacement.
    if (removedSrcIds.isEmpty() || newSrcId <= 0)
        return;
    for (ImportGeometry::GroupElement& g : geometry.groups) {
        QList<int> ids;
        QSet<int> seen;
        for (int id : std::as_const(g.childSrcIds)) {
            // Several removed children collapse into one entry, at the place of the first of them.
            const int v = removedSrcIds.contains(id) ? newSrcId : id;
            if (!seen.contains(v)) {
                seen.insert(v);
                ids.append(v);
            }
        }
        g.childSrcIds = ids;
        g.children = remapRefs(g.children, removedSrcIds, newSrcId);
    }
    geometry.rootChildren = remapRefs(geometry.rootChildren, removedSrcIds, newSrcId);
}

// Text outlines are stored as index ranges into elements, so they have to follow when elements
// disappear. Call it after the merge with the old indices; with count 0 nothing changes.
void Builder::noteRemoval(int from, int count)
{
    if (count < 1)
        return;
    const int end = from + count;
    for (ImportGeometry::TextElement& t : geometry.texts) {
        if (t.outlineFirst < 0 || t.outlineCount <= 0)
            continue;
        const int f = t.outlineFirst;
        const int e = f + t.outlineCount;
        if (from > 0) {
            // The outline lies wholly before the removed range and keeps its indices.
            if (from >= e)
                continue;
            if (end <= f) {
                // The outline lies wholly behind it: first 10 becomes 6 when four elements from 3
                // on are removed.
                t.outlineFirst = f - count;
            } else {
                // The ranges overlap, so the merged element now stands for the outline. An outline
                // of 5 to 8 with three elements removed from 6 on becomes the single element 5.
                t.outlineFirst = from - 1;
                t.outlineCount = 1;
            }
        } else if (end <= f) {
            t.outlineFirst = f - count;
        } else if (end < e) {
            t.outlineFirst = 0;
            t.outlineCount = 1;
        } else {
            // Nothing of the outline is left; -1 and 0 are the values the test at the top of the
            // loop skips.
            t.outlineFirst = -1;
            t.outlineCount = 0;
        }
    }
}

void Builder::prependFills(ImportGeometry::Element& element, const QList<FillParams>& fills)
{
    if (element.localBounds.width() < kMinFillExtent || element.localBounds.height() < kMinFillExtent)
        return;
    QList<FillParams> out;
    // The new fills go in first, so when the three places run out it is the element's own fills
    // that are dropped.
    for (const FillParams& p : fills)
        appendDistinctFill(out, p);
    for (const FillParams& p : std::as_const(element.fills))
        appendDistinctFill(out, p);
    element.fills = out;
}

} // namespace Ezd
