/*
 * Writes an ImportGeometry as one indented JSON document to the path named by an environment
 * variable. sourceGeometryDump walks each list of the model and hands every item to a small
 * function that copies its fields, while the src helpers convert points, paths, fills and
 * references. SrcContourCollector follows references from texts and groups down to the element
 * indices they reach, from which outline lists and bounds are derived. Nothing here changes the
 * geometry, so the dump shows the model exactly as it stands at the moment of the call.
 */
#include "import/ezd/ezdsourcedump.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace Ezd {

namespace {

using ChildRef = ImportGeometry::ChildRef;

// Goes into the document through fromLatin1, so the text has to stay within Latin-1.
const char* const kNotes =
    "Written after parse but before text-outline removal, text-fill promotion and single-target HatchGroup "
    "folding. Text outline elements and raw HatchGroup shells are present. HATCH preview cache geometry is "
    "derived fill-line data and is not included. Element localPath is the parser-local path; worldPath applies "
    "mirror then center translation. Coordinates are TARVEX scene coordinates (mm, Y down).";

// The position in the table is the numeric type, so its order must match the values used by
// Element. Anything outside 0 to 4 gives Unknown.
QString typeName(int type)
{
    static const char* const names[] = {"Polyline", "Circle", "Rect", "Ellipse", "Polygon"};
    return type >= 0 && type < 5 ? QString::fromLatin1(names[type]) : QStringLiteral("Unknown");
}

QJsonArray intArray(const QList<int>& list)
{
    QJsonArray a;
    for (int v : list)
        a.append(v);
    return a;
}

QJsonArray refsJson(const QList<ChildRef>& refs)
{
    QJsonArray a;
    for (const ChildRef& r : refs)
        a.append(srcChildRefJson(r));
    return a;
}

// The iteration order of a QSet is arbitrary and can differ between runs. Sorting makes two dumps
// of the same model comparable line by line.
QList<int> ascending(const QSet<int>& set)
{
    QList<int> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Finds the groups that name this text as owner by scanning them all, in ascending order. The flag
// selects the field, because texts and nested texts are numbered in separate lists and the same
// index can occur in both.
QList<int> ownerGroups(const ImportGeometry& g, int index, bool nested)
{
    QList<int> out;
    for (int i = 0; i < g.groups.size(); ++i) {
        if ((nested ? g.groups.at(i).nestedTextOwner : g.groups.at(i).textOwner) == index)
            out.append(i);
    }
    return out;
}

// Copies the stored references unresolved, so indices and ids that lead nowhere remain visible.
// The index is written too, since other entries refer to groups by it.
QJsonObject groupJson(const ImportGeometry::GroupElement& gr, int index)
{
    QJsonObject o;
    o["index"] = index;
    o["name"] = gr.name;
    o["ezdPen"] = gr.ezdPen;
    o["ezdType"] = gr.ezdType;
    o["declaredChildCount"] = gr.declaredChildCount;
    o["isTextOutline"] = gr.isTextOutline;
    o["isHatchGroup"] = gr.isHatchGroup;
    o["textOwner"] = gr.textOwner;
    o["nestedTextOwner"] = gr.nestedTextOwner;
    o["parent"] = gr.parent;
    o["firstElem"] = gr.firstElem;
    o["elemCount"] = gr.elemCount;
    o["firstText"] = gr.firstText;
    o["textCount"] = gr.textCount;
    o["childSrcIds"] = intArray(gr.childSrcIds);
    o["childGroups"] = intArray(gr.childGroups);
    o["children"] = refsJson(gr.children);
    o["fills"] = srcFillsJson(gr.fills);
    return o;
}

QJsonObject elementJson(const ImportGeometry::Element& e, int index)
{
    QJsonObject o;
    o["index"] = index;
    o["srcId"] = e.srcId;
    o["ezdType"] = e.ezdType;
    o["ezdPen"] = e.ezdPen;
    o["type"] = e.type;
    o["typeName"] = typeName(e.type);
    o["name"] = e.name;
    o["layerIndex"] = e.layerIndex;
    o["layerName"] = e.layerName;
    o["closed"] = e.closed;
    o["fromOpenLine"] = e.fromOpenLine;
    o["sourcePointCount"] = e.sourcePointCount;
    o["center"] = srcPointJson(e.center);
    o["localBounds"] = srcRectJson(e.localBounds);
    // Built once and used for both worldBounds and worldPath, so the two always describe the same
    // shape.
    const QPainterPath world = e.localPath.translated(e.center);
    o["worldBounds"] = srcRectJson(world.boundingRect());
    o["mirror"] = srcMatrixJson(e.mirror);
    o["rotationDeg"] = e.rotationDeg;
    o["rectW"] = e.rectW;
    o["rectH"] = e.rectH;
    o["cornerTL"] = e.cornerTL;
    o["cornerTR"] = e.cornerTR;
    o["cornerBR"] = e.cornerBR;
    o["cornerBL"] = e.cornerBL;
    o["ellipseRx"] = e.ellipseRx;
    o["ellipseRy"] = e.ellipseRy;
    o["polygonSides"] = e.polygonSides;
    o["polygonW"] = e.polygonW;
    o["polygonH"] = e.polygonH;
    o["polygonStartAngleRad"] = e.polygonStartAngleRad;
    o["polygonStar"] = e.polygonStar;
    o["polygonInnerRatio"] = e.polygonInnerRatio;
    o["localPath"] = srcPathJson(e.localPath);
    o["worldPath"] = srcPathJson(world);
    o["fills"] = srcFillsJson(e.fills);
    return o;
}

// A template, so that TextElement and NestedText can share these keys merely by having the same
// field names. The callers add what only one of them has.
template <typename T>
void commonTextJson(QJsonObject& o, const T& t)
{
    o["ezdType"] = t.ezdType;
    o["ezdPen"] = t.ezdPen;
    o["text"] = t.text;
    o["fontFamily"] = t.fontFamily;
    o["name"] = t.name;
    o["height"] = t.height;
    o["charWidth"] = t.charWidth;
    o["align"] = t.align;
    o["vertical"] = t.vertical;
    o["mirror"] = srcMatrixJson(t.mirror);
    o["center"] = srcPointJson(t.center);
    o["rotationDeg"] = t.rotationDeg;
    o["scaleX"] = t.scaleX;
    o["scaleY"] = t.scaleY;
    o["layerIndex"] = t.layerIndex;
    o["layerName"] = t.layerName;
    o["outlineFirst"] = t.outlineFirst;
    o["outlineCount"] = t.outlineCount;
    o["fills"] = srcFillsJson(t.fills);
}

// Describes a text and the elements that make up its outline. These come from the collector, which
// also follows the groups owned by the text, so the list can hold more than the range outlineFirst
// and outlineCount give.
QJsonObject textJson(const ImportGeometry& g, const SrcContourCollector& collector, int index)
{
    const ImportGeometry::TextElement& t = g.texts.at(index);
    QJsonObject o;
    commonTextJson(o, t);
    o["index"] = index;
    o["srcId"] = t.srcId;
    o["charSpacing"] = t.charSpacing;
    o["charSpacingMode"] = t.charSpacingMode;
    o["textSpacing"] = t.textSpacing;
    o["equalCharWidth"] = t.equalCharWidth;
    o["charAngle"] = t.charAngle;
    o["lineSpacing"] = t.lineSpacing;
    o["layoutMode"] = t.layoutMode;
    o["arcDiameter"] = t.arcDiameter;
    o["arcBaseAngle"] = t.arcBaseAngle;
    o["arcLimitAngle"] = t.arcLimitAngle;
    o["arcTotalAngle"] = t.arcTotalAngle;
    o["bold"] = t.bold;
    o["italic"] = t.italic;
    o["emptyCharWidth"] = t.emptyCharWidth;
    o["barcodeSym"] = t.barcodeSym;
    o["containerGroup"] = t.containerGroup;
    o["ownerGroupIndices"] = intArray(ownerGroups(g, index, false));
    // Fresh sets for each text. They also serve as visited marks, and marks left from another text
    // would cut its groups out of this result.
    QSet<int> elements, texts, groups;
    collector.addText(index, elements, texts, groups);
    const QList<int> reached = ascending(elements);
    o["outlineElementIndices"] = intArray(reached);
    o["outlineWorldBounds"] = srcBoundsFromElementIndices(g, reached);
    return o;
}

QJsonObject nestedTextJson(const ImportGeometry& g, int index)
{
    const ImportGeometry::NestedText& t = g.nestedTexts.at(index);
    QJsonObject o;
    commonTextJson(o, t);
    o["index"] = index;
    o["parentText"] = t.parentText;
    o["ownerGroupIndices"] = intArray(ownerGroups(g, index, true));
    QList<int> range;
    // Uses the plain range without following owner groups. The 64-bit sum avoids overflow and the
    // size test cuts the end: first 8 and count 5 with 10 elements give 8 and 9. A negative first
    // index gives an empty list.
    for (qint64 i = t.outlineFirst; t.outlineFirst >= 0 && i < qint64(t.outlineFirst) + t.outlineCount
                                    && i < g.elements.size();
         ++i)
        range.append(int(i));
    o["outlineElementIndices"] = intArray(range);
    o["outlineWorldBounds"] = srcBoundsFromElementIndices(g, range);
    return o;
}

QJsonObject imageJson(const ImportGeometry::ImageElement& img, int index)
{
    QJsonObject o;
    o["index"] = index;
    o["ezdType"] = img.ezdType;
    o["name"] = img.name;
    o["sourcePath"] = img.sourcePath;
    o["center"] = srcPointJson(img.center);
    o["widthMM"] = img.widthMM;
    o["heightMM"] = img.heightMM;
    o["dpi"] = img.dpi;
    o["layerIndex"] = img.layerIndex;
    o["layerName"] = img.layerName;
    // These are pixel dimensions, next to the size in millimeters above. The pixels are not
    // written, and a null image reports 0 x 0.
    o["imageWidth"] = img.image.isNull() ? 0 : img.image.width();
    o["imageHeight"] = img.image.isNull() ? 0 : img.image.height();
    return o;
}

QJsonObject controlJson(const ImportGeometry::ControlObject& c, int index)
{
    QJsonObject o;
    o["index"] = index;
    o["ezdType"] = c.ezdType;
    o["name"] = c.name;
    o["center"] = srcPointJson(c.center);
    o["layerIndex"] = c.layerIndex;
    o["delayMs"] = double(c.delayMs);
    o["port"] = c.port;
    o["level"] = c.level;
    o["holdMs"] = c.holdMs;
    o["description"] = c.description;
    return o;
}

// Resolves one root reference to a name, a type and the elements below it. Element and text
// references hold a srcId and need the tables, while the other kinds hold an index into their own
// list.
QJsonObject rootObjectJson(const ImportGeometry& g, const SrcContourCollector& collector,
                           const QHash<int, int>& elementById, const QHash<int, int>& textById, const ChildRef& ref)
{
    QJsonObject o = srcChildRefJson(ref);
    QString name;
    // Stays -1, with an empty name, when the reference cannot be resolved. The entry is still
    // written, which keeps rootObjects in step with rootChildren.
    int ezdType = -1;
    switch (ref.kind) {
    case ChildRef::ElementSrc:
        if (elementById.contains(ref.ref)) {
            name = g.elements.at(elementById.value(ref.ref)).name;
            ezdType = g.elements.at(elementById.value(ref.ref)).ezdType;
        }
        break;
    case ChildRef::TextSrc:
        if (textById.contains(ref.ref)) {
            name = g.texts.at(textById.value(ref.ref)).name;
            ezdType = g.texts.at(textById.value(ref.ref)).ezdType;
        }
        break;
    case ChildRef::Group:
        if (ref.ref >= 0 && ref.ref < g.groups.size()) {
            name = g.groups.at(ref.ref).name;
            ezdType = g.groups.at(ref.ref).ezdType;
        }
        break;
    case ChildRef::Image:
        if (ref.ref >= 0 && ref.ref < g.images.size()) {
            name = g.images.at(ref.ref).name;
            ezdType = g.images.at(ref.ref).ezdType;
        }
        break;
    case ChildRef::Control:
        if (ref.ref >= 0 && ref.ref < g.controls.size()) {
            name = g.controls.at(ref.ref).name;
            ezdType = g.controls.at(ref.ref).ezdType;
        }
        break;
    default:
        break;
    }
    o["name"] = name;
    o["ezdType"] = ezdType;
    QSet<int> elements, texts, groups;
    // Images and controls add nothing to the sets, so their entries end up with empty index lists
    // and null bounds.
    collector.addRef(ref, elements, texts, groups);
    const QList<int> reached = ascending(elements);
    o["elementIndices"] = intArray(reached);
    o["textIndices"] = srcSortedIndices(texts);
    o["worldBounds"] = srcBoundsFromElementIndices(g, reached);
    return o;
}

// A later item with the same srcId replaces an earlier one.
template <typename List>
QHash<int, int> lastIndexById(const List& list)
{
    QHash<int, int> byId;
    for (int i = 0; i < list.size(); ++i)
        byId.insert(list.at(i).srcId, i);
    return byId;
}

} // namespace

QJsonArray srcPointJson(const QPointF& p)
{
    return QJsonArray{p.x(), p.y()};
}

// Position and size, not two corners: a rectangle from (1,2) to (4,6) is written as 1, 2, 3, 4.
QJsonArray srcRectJson(const QRectF& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// Row by row, so the translation is found in the seventh and eighth number.
QJsonArray srcMatrixJson(const QTransform& t)
{
    return QJsonArray{t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
}

// Lists the raw path elements. A cubic curve takes three entries: a CurveTo with the first control
// point, then two CurveToData with the second control point and the end point.
QJsonArray srcPathJson(const QPainterPath& path)
{
    static const char* const names[] = {"MoveTo", "LineTo", "CurveTo", "CurveToData"};
    QJsonArray a;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        QJsonObject o;
        o["i"] = i;
        o["cmd"] = int(e.type);
        o["cmdName"] = e.type >= 0 && e.type < 4 ? QString::fromLatin1(names[e.type]) : QStringLiteral("Unknown");
        o["x"] = e.x;
        o["y"] = e.y;
        a.append(o);
    }
    return a;
}

QJsonArray srcFillsJson(const QList<FillParams>& fills)
{
    QJsonArray a;
    for (const FillParams& p : fills) {
        QJsonObject o;
        p.serialize(o);
        // Set after serialize, so it holds the result of isActive even if that call has written a
        // value under the same key.
        o["enabled"] = p.isActive();
        a.append(o);
    }
    return a;
}

// Like the shape names, this table is indexed by the numeric kind and has to follow the order of
// the ChildRef kinds.
QString srcChildKindName(int kind)
{
    static const char* const names[] = {"ElementSrc", "TextSrc", "Group", "Image", "Control"};
    return kind >= 0 && kind < 5 ? QString::fromLatin1(names[kind]) : QStringLiteral("Unknown");
}

QJsonObject srcChildRefJson(const ChildRef& ref)
{
    QJsonObject o;
    o["kind"] = ref.kind;
    o["kindName"] = srcChildKindName(ref.kind);
    o["ref"] = ref.ref;
    return o;
}

QJsonArray srcSortedIndices(const QSet<int>& indices)
{
    return intArray(ascending(indices));
}

// Unites the path bounds of the given elements in scene coordinates. The bounds are computed from
// the path, not taken from localBounds, and indices outside the list are skipped.
QJsonValue srcBoundsFromElementIndices(const ImportGeometry& g, const QList<int>& indices)
{
    QRectF u;
    bool have = false;
    for (int i : indices) {
        if (i < 0 || i >= g.elements.size())
            continue;
        const ImportGeometry::Element& e = g.elements.at(i);
        const QRectF r = e.localPath.translated(e.center).boundingRect();
        // Skips empty paths and single points. A horizontal line, with zero height but some width,
        // still counts.
        if (r.width() == 0 && r.height() == 0)
            continue;
        u = have ? (u | r) : r;
        have = true;
    }
    // JSON null says that there is nothing to measure, which a rectangle of four zeros would not
    // make clear.
    return have ? QJsonValue(srcRectJson(u)) : QJsonValue(QJsonValue::Null);
}

// Keeps a pointer to the geometry and tables of indices into it. The geometry must therefore
// outlive the collector, and its lists must not be changed while the collector is in use.
SrcContourCollector::SrcContourCollector(const ImportGeometry& geometry)
    : m_geometry(&geometry), m_elementBySrcId(lastIndexById(geometry.elements)),
      m_textBySrcId(lastIndexById(geometry.texts))
{
    for (int i = 0; i < geometry.groups.size(); ++i) {
        // Turns the owner link around, so that addText can go from a text to its groups without
        // scanning them all. A negative owner means that there is none.
        const int owner = geometry.groups.at(i).textOwner;
        if (owner >= 0)
            m_groupsByTextOwner[owner].append(i);
    }
}

// Adds whatever the reference leads to into the sets of the caller and clears nothing, so several
// calls can build up one result. Ids that are not in the tables are ignored.
void SrcContourCollector::addRef(const ChildRef& ref, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const
{
    switch (ref.kind) {
    case ChildRef::ElementSrc:
        if (m_elementBySrcId.contains(ref.ref))
            elements.insert(m_elementBySrcId.value(ref.ref));
        break;
    case ChildRef::TextSrc:
        if (m_textBySrcId.contains(ref.ref))
            addText(m_textBySrcId.value(ref.ref), elements, texts, groups);
        break;
    case ChildRef::Group:
        addGroup(ref.ref, elements, texts, groups);
        break;
    default:
        break;
    }
}

void SrcContourCollector::addText(int t, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const
{
    const ImportGeometry& g = *m_geometry;
    // The visited test ends recursion when a text leads to a group that leads back to the same
    // text. For this to work the index is inserted before the groups are followed.
    if (t < 0 || t >= g.texts.size() || texts.contains(t))
        return;
    texts.insert(t);
    const ImportGeometry::TextElement& text = g.texts.at(t);
    if (text.outlineFirst >= 0 && text.outlineCount > 0) {
        for (qint64 i = text.outlineFirst; i < qint64(text.outlineFirst) + text.outlineCount && i < g.elements.size(); ++i)
            elements.insert(int(i));
    }
    for (int group : m_groupsByTextOwner.value(t))
        addGroup(group, elements, texts, groups);
}

void SrcContourCollector::addGroup(int gi, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const
{
    const ImportGeometry& g = *m_geometry;
    // Guards against invalid indices and against groups that contain each other. A group reached
    // by two paths is expanded once, which loses nothing because the results are sets.
    if (gi < 0 || gi >= g.groups.size() || groups.contains(gi))
        return;
    groups.insert(gi);
    const ImportGeometry::GroupElement& group = g.groups.at(gi);
    // Explicit children, when present, are the whole answer, and the id lists below are not
    // consulted. They serve only a group without such children, and there an id known as both
    // element and text is taken as an element.
    if (!group.children.isEmpty()) {
        for (const ChildRef& ref : group.children) {
            if (ref.kind == ChildRef::ElementSrc || ref.kind == ChildRef::TextSrc || ref.kind == ChildRef::Group)
                addRef(ref, elements, texts, groups);
        }
        return;
    }
    for (int id : group.childSrcIds) {
        if (m_elementBySrcId.contains(id))
            elements.insert(m_elementBySrcId.value(id));
        else if (m_textBySrcId.contains(id))
            addText(m_textBySrcId.value(id), elements, texts, groups);
    }
    for (int c : group.childGroups)
        addGroup(c, elements, texts, groups);
}

// Builds the whole document in memory. The stage written below describes the model before the post
// passes, so the call belongs before runPostPasses, which removes contours and empties groups.
QJsonObject sourceGeometryDump(const ImportGeometry& g, const QString& file, const QString& warning)
{
    const SrcContourCollector collector(g);
    const QHash<int, int> elementById = lastIndexById(g.elements);
    const QHash<int, int> textById = lastIndexById(g.texts);
    QJsonObject root;
    root["schema"] = QStringLiteral("ezd-source-dump/1");
    root["stage"] = QStringLiteral("pre-post-raw");
    root["file"] = file;
    root["warning"] = warning;
    root["notes"] = QString::fromLatin1(kNotes);
    QJsonObject counts;
    counts["groups"] = int(g.groups.size());
    counts["elements"] = int(g.elements.size());
    counts["texts"] = int(g.texts.size());
    counts["nestedTexts"] = int(g.nestedTexts.size());
    counts["images"] = int(g.images.size());
    counts["controls"] = int(g.controls.size());
    counts["rootChildren"] = int(g.rootChildren.size());
    root["counts"] = counts;
    QJsonArray groups, nested, elements, texts, images, controls, rootObjects;
    for (int i = 0; i < g.groups.size(); ++i)
        groups.append(groupJson(g.groups.at(i), i));
    for (int i = 0; i < g.nestedTexts.size(); ++i)
        nested.append(nestedTextJson(g, i));
    for (int i = 0; i < g.elements.size(); ++i)
        elements.append(elementJson(g.elements.at(i), i));
    for (int i = 0; i < g.texts.size(); ++i)
        texts.append(textJson(g, collector, i));
    for (int i = 0; i < g.images.size(); ++i)
        images.append(imageJson(g.images.at(i), i));
    for (int i = 0; i < g.controls.size(); ++i)
        controls.append(controlJson(g.controls.at(i), i));
    // One entry per root reference, in the order of rootChildren. The same references are also
    // written unresolved under rootChildren.
    for (const ChildRef& ref : g.rootChildren)
        rootObjects.append(rootObjectJson(g, collector, elementById, textById, ref));
    root["groups"] = groups;
    root["nestedTexts"] = nested;
    root["elements"] = elements;
    root["texts"] = texts;
    root["images"] = images;
    root["controls"] = controls;
    root["rootChildren"] = refsJson(g.rootChildren);
    root["rootObjects"] = rootObjects;
    return root;
}

// Does nothing unless the variable holds a path, so an unset variable and an empty one both turn
// the dump off.
void writeSourceGeometryDump(const ImportGeometry& geometry, const QString& file, const QString& warning)
{
    const QString path = qEnvironmentVariable("EZD_SOURCE_DUMP");
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed run leaves
    // an earlier dump at this path intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("[EZD] EZD_SOURCE_DUMP: cannot open %s", path.toLocal8Bit().constData());
        return;
    }
    out.write(QJsonDocument(sourceGeometryDump(geometry, file, warning)).toJson(QJsonDocument::Indented));
    // commit also returns false when an earlier write failed, so the result of write needs no test
    // of its own. A failure is only logged, and the caller is not told.
    if (!out.commit())
        qWarning("[EZD] EZD_SOURCE_DUMP: cannot open %s", path.toLocal8Bit().constData());
}

} // namespace Ezd
