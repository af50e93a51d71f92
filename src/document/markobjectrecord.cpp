// The JSON record and the undo snapshot of the base fields of a mark object.

#include "document/comparerules.h"
#include "document/markobject.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {

// Identifiers travel as decimal strings so that all 64 bits survive; a JSON
// number or anything unparsable reads as 0.
quint64 readId(const QJsonObject& json, QLatin1String key)
{
    return json.value(key).toString().toULongLong(nullptr, 10);
}

QString idText(quint64 id)
{
    // Counterpart of readId. An id of 0 is written as "0" and so reads back the same as a missing
    // key.
    return QString::number(id);
}

// Names a fill group in a snapshot's extras, such as "fill0" for the first. The JSON record keeps
// the groups in an array instead.
QString fillKey(int group)
{
    return QStringLiteral("fill%1").arg(group);
}

const QLatin1String kId("id");
const QLatin1String kType("type");
const QLatin1String kName("name");
const QLatin1String kLayerId("layerId");
const QLatin1String kBitmapLayer("bitmapLayer");
const QLatin1String kBitmapInvert("bitmapInvert");
const QLatin1String kInverted("inverted"); // legacy, read only
const QLatin1String kParentGroupId("parentGroupId");
const QLatin1String kVisible("visible");
const QLatin1String kLocked("locked");
const QLatin1String kZOrder("zOrder");
const QLatin1String kMarkOrder("markOrder");
const QLatin1String kPx("px");
const QLatin1String kPy("py");
const QLatin1String kRotation("rotation");
const QLatin1String kSx("sx");
const QLatin1String kSy("sy");
const QLatin1String kOx("ox");
const QLatin1String kOy("oy");
const QLatin1String kKeepAspect("keepAspect");
const QLatin1String kExtraTransform("extraTransform");
const QLatin1String kFills("fills");
const QLatin1String kFillFirst("fillFirst");
const QLatin1String kDrawOutline("drawOutline");
const QLatin1String kOutlineRepeatCount("outlineRepeatCount");

// A 3x3 matrix, row by row from m11 to m33. serialize and deserialize must keep to the same order.
constexpr int kTransformEntries = 9;

} // namespace

// ---- record --------------------------------------------------------------------

void MarkObject::serialize(QJsonObject& json) const
{
    json[kId] = idText(m_id);
    json[kType] = qint32(m_type);
    json[kName] = m_name;
    json[kLayerId] = idText(m_layerId);
    json[kBitmapLayer] = idText(m_bitmapLayer);
    json[kBitmapInvert] = m_bitmapInvert;
    json[kParentGroupId] = idText(m_parentGroupId);
    json[kVisible] = m_visible;
    json[kLocked] = m_locked;
    json[kZOrder] = m_zOrder;
    json[kMarkOrder] = m_markOrder;
    json[kPx] = m_position.x();
    json[kPy] = m_position.y();
    json[kRotation] = m_rotation;
    json[kSx] = m_scale.x();
    json[kSy] = m_scale.y();
    json[kOx] = m_origin.x();
    json[kOy] = m_origin.y();
    json[kKeepAspect] = m_keepAspect;
    const QTransform& t = extraTransform();
    json[kExtraTransform] = QJsonArray{t.m11(), t.m12(), t.m13(), t.m21(), t.m22(),
                                       t.m23(), t.m31(), t.m32(), t.m33()};
    QJsonArray fills;
    // The array position is the group number, so inactive groups are written too; leaving one out
    // would shift those after it.
    for (int g = 0; g < kFillGroupCount; ++g) {
        QJsonObject group;
        m_fills[g].serialize(group);
        fills.append(group);
    }
    json[kFills] = fills;
    json[kFillFirst] = m_fillFirst;
    // Derived from the count: 3 repeats are stored as true and 3. deserialize looks at the flag
    // only when the count is absent.
    json[kDrawOutline] = m_outlineRepeatCount > 0;
    json[kOutlineRepeatCount] = m_outlineRepeatCount;
    // Runs last on the same object, so a key written there replaces a base key of the same name.
    serializeExtra(json);
}

// Replaces the base fields even where the record lacks a key, using a default, so reading into a
// used object does not mix old and new values. The outlines are left stale at the end; nothing
// here rebuilds or schedules them.
void MarkObject::deserialize(const QJsonObject& json)
{
    m_id = readId(json, kId);
    m_type = MarkObjectType(json.value(kType).toInt(0));
    m_name = json.value(kName).toString();
    m_layerId = readId(json, kLayerId);
    // Without its own key the bitmap layer follows the object's layer, which therefore has to be
    // read first.
    m_bitmapLayer = json.contains(kBitmapLayer) ? readId(json, kBitmapLayer) : m_layerId;
    // The legacy key counts only when the new one is absent; a record with both follows
    // bitmapInvert.
    m_bitmapInvert = json.contains(kBitmapInvert) ? json.value(kBitmapInvert).toBool(false)
                                                  : json.value(kInverted).toBool(false);
    m_parentGroupId = readId(json, kParentGroupId);
    m_visible = json.value(kVisible).toBool(true);
    m_locked = json.value(kLocked).toBool(false);
    setMarkOrder(json.value(kMarkOrder).toInt(0));

    m_zOrder = json.value(kZOrder).toDouble(0);
    if (!std::isfinite(m_zOrder)) {
        qWarning() << "[deserialize] zOrder 含 NaN/Inf，归零。id=" << m_id << " z=" << m_zOrder;
        m_zOrder = 0;
    }
    m_position = QPointF(json.value(kPx).toDouble(0), json.value(kPy).toDouble(0));
    // The point is judged as a whole: one bad coordinate resets both.
    if (!CompareRules::isFinite(m_position)) {
        qWarning() << "[deserialize] position 含 NaN/Inf，归零。id=" << m_id << " pos=" << m_position;
        m_position = QPointF(0, 0);
    }
    m_rotation = json.value(kRotation).toDouble(0);
    if (!std::isfinite(m_rotation)) {
        qWarning() << "[deserialize] rotation 含 NaN/Inf，归零。id=" << m_id << " rot=" << m_rotation;
        m_rotation = 0;
    }
    // A missing factor defaults to 1, since 0 would flatten the object along that axis.
    m_scale = QPointF(json.value(kSx).toDouble(1.0), json.value(kSy).toDouble(1.0));
    if (!CompareRules::isFinite(m_scale)) {
        qWarning() << "[deserialize] scale 含 NaN/Inf，置 1。id=" << m_id << " scale=" << m_scale;
        m_scale = QPointF(1, 1);
    }
    m_origin = QPointF(json.value(kOx).toDouble(0), json.value(kOy).toDouble(0));
    if (!CompareRules::isFinite(m_origin)) {
        qWarning() << "[deserialize] origin 含 NaN/Inf，归零。id=" << m_id << " origin=" << m_origin;
        m_origin = QPointF(0, 0);
    }
    m_keepAspect = json.value(kKeepAspect).toBool(false);

    // Identity is stored first, so an array that is missing, of the wrong length or not finite
    // leaves no earlier matrix behind.
    storeExtraTransform(QTransform());
    const QJsonArray m = json.value(kExtraTransform).toArray();
    if (m.size() == kTransformEntries) {
        double v[kTransformEntries];
        bool finite = true;
        for (int i = 0; i < kTransformEntries; ++i) {
            v[i] = m.at(i).toDouble(0);
            finite = finite && std::isfinite(v[i]);
        }
        if (finite)
            storeExtraTransform(QTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]));
        else
            qWarning() << "[deserialize] extraTransform 含 NaN/Inf，置单位。id=" << m_id;
    }

    const QJsonArray fills = json.value(kFills).toArray();
    for (int g = 0; g < kFillGroupCount; ++g) {
        // Reset before reading, so a group beyond the end of a short array gets the defaults.
        // Entries past kFillGroupCount are ignored.
        m_fills[g] = FillParams();
        if (g < fills.size())
            m_fills[g].deserialize(fills.at(g).toObject());
    }
    m_fillFirst = json.value(kFillFirst).toBool(false);

    // With neither key the outline is marked once. Otherwise the count wins over the flag: a count
    // of 2 with a false flag gives 2, a flag alone gives 1 or 0, and a negative count becomes 0
    // below.
    int repeat = 1;
    if (json.contains(kOutlineRepeatCount))
        repeat = json.value(kOutlineRepeatCount).toInt(0);
    else if (json.contains(kDrawOutline))
        repeat = json.value(kDrawOutline).toBool(false) ? 1 : 0;
    m_outlineRepeatCount = std::max(0, repeat);

    // Called once the base fields are in place, so it can rely on them.
    deserializeExtra(json);

    markDirty();
    markFillDirty();
    // Makes outlines cached before the read count as stale.
    ++m_geometryVersion;
}

namespace {

// Whether the rectangle's corners stay finite under the transform; an affine
// map is largest at a corner.
bool mapsFinite(const QTransform& t, const QRectF& r)
{
    // All four corners are tried because rotation or shear can make any one of them the farthest
    // out.
    for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        if (!CompareRules::isFinite(t.map(corner)))
            return false;
    }
    return true;
}

// One output coordinate, a*x + b*y + c, stays finite for every finite x, y:
// with a single factor of at most 1 the product is no larger than the input,
// and a shift below half a unit in the last place of the largest double
// (2^970) cannot round the sum up to infinity; otherwise the factors' sum
// keeps the worst case at most 0.56 of the largest double with room for the
// rounding of each step.
bool rowKeepsFinite(double a, double b, double c)
{
    constexpr double kLargestShift = 1e291;
    constexpr double kSafeSum = 1e308;
    const double sum = std::abs(a) + std::abs(b);
    // Written as a negated comparison so that a NaN shift is refused too.
    if (!(std::abs(c) <= kLargestShift))
        return false;
    // Covers a plain move, with a = 1 and b = 0, which the sum test below would refuse.
    if ((a == 0 || b == 0) && sum <= 1)
        return true;
    // Factors of 0.25 and 0.25 give about 0.9e308 and pass. With 0.5 and 0.5 the result is about
    // 1.8e308, above the limit, so the answer is no although many such maps do no harm.
    return sum * std::numeric_limits<double>::max() + std::abs(c) < kSafeSum;
}

} // namespace

// True is a proof for every finite point; false only means not proven, and the caller then has to
// test the real bounds.
bool MarkObject::keepsFinitePointsFinite(const QTransform& t)
{
    // A perspective row would divide: left to the exact test.
    if (t.m13() != 0 || t.m23() != 0 || t.m33() != 1)
        return false;
    // Qt computes x as m11*x + m21*y + dx and y as m12*x + m22*y + dy, hence this pairing of the
    // entries.
    return rowKeepsFinite(t.m11(), t.m21(), t.dx()) && rowKeepsFinite(t.m12(), t.m22(), t.dy());
}

bool MarkObject::transformMayOverflow() const
{
    // Most objects are only moved, turned by right angles or shrunk: then no
    // finite outline can overflow, and the layout the exact test needs (every
    // text and barcode's) is not built.
    return !keepsFinitePointsFinite(transformWith(m_scale, extraTransform()));
}

// Resets as little as it can, going from the cheap test to the exact one. It returns true only
// when the scale or the extra transform was changed; position, rotation and origin are left alone.
bool MarkObject::repairOverflowingTransform()
{
    if (!transformMayOverflow())
        return false;
    const QRectF bounds = localBounds();
    if (!CompareRules::isFinite(bounds.topLeft()) || !CompareRules::isFinite(bounds.bottomRight()))
        return false; // a damaged outline, not a transform fault
    if (mapsFinite(transformWith(m_scale, extraTransform()), bounds))
        return false;
    if (!mapsFinite(transformWith(QPointF(1, 1), QTransform()), bounds))
        return false; // position or origin at fault: the defaults here would not help
    // The scale is tried without the extra transform to see whether it is at fault by itself. With
    // bounds near 10, a scale of 1e308 overflows here and is reset.
    if (!mapsFinite(transformWith(m_scale, QTransform()), bounds)) {
        qWarning() << "[deserialize] scale 使世界坐标溢出，置 1。id=" << m_id << " scale=" << m_scale;
        m_scale = QPointF(1, 1);
    }
    // Tested again with the scale as it now stands, so a sound extra transform survives a bad
    // scale. If both are 1e200 and the bounds near 10, each is finite alone but the product is
    // not: the scale stays and the extra transform goes.
    if (!mapsFinite(transformWith(m_scale, extraTransform()), bounds)) {
        qWarning() << "[deserialize] extraTransform 使世界坐标溢出，置单位。id=" << m_id;
        storeExtraTransform(QTransform());
    }
    markDirty();
    markFillDirty();
    ++m_geometryVersion;
    return true;
}

// ---- snapshot -------------------------------------------------------------------

ObjectState MarkObject::captureState() const
{
    // Id, type, locked flag and parent group are not captured, so restoring a snapshot does not
    // change them.
    ObjectState s;
    s.position = m_position;
    s.rotation = m_rotation;
    s.scale = m_scale;
    s.origin = m_origin;
    s.extraTransform = extraTransform();
    s.visible = m_visible;
    s.keepAspect = m_keepAspect;
    s.zOrder = m_zOrder;
    s.markOrder = m_markOrder;
    s.layerId = m_layerId;
    s.name = m_name;
    // Base entries join this same map afterwards, so an extra must not use a name such as "fill0"
    // or "fillFirst": its value would be overwritten.
    s.extras = captureExtra();
    for (int g = 0; g < kFillGroupCount; ++g)
        s.extras[fillKey(g)] = QVariant(m_fills[g].toVariant());
    s.extras[QStringLiteral("fillFirst")] = QVariant(m_fillFirst);
    s.extras[QStringLiteral("outlineRepeatCount")] = QVariant(int(m_outlineRepeatCount));
    s.extras[QStringLiteral("bitmapLayer")] = QVariant(qulonglong(m_bitmapLayer));
    s.extras[QStringLiteral("bitmapInvert")] = QVariant(m_bitmapInvert);
    return s;
}

void MarkObject::restoreState(const ObjectState& s)
{
    // The old values have to be taken before the assignments below, or the comparison at the end
    // would find the object equal to itself.
    const QPointF oldScale = m_scale;
    const QTransform oldExtra = extraTransform();
    // What the snapshot's extras are compared with to decide whether the
    // geometry must be rebuilt. It has no repeat-count entry, so restoring a
    // captured snapshot always rebuilds.
    QVariantMap current = captureExtra();
    for (int g = 0; g < kFillGroupCount; ++g)
        current[fillKey(g)] = QVariant(m_fills[g].toVariant());
    current[QStringLiteral("fillFirst")] = QVariant(m_fillFirst);
    current[QStringLiteral("bitmapLayer")] = QVariant(qulonglong(m_bitmapLayer));
    current[QStringLiteral("bitmapInvert")] = QVariant(m_bitmapInvert);

    // The checks made on a record are repeated here, because a snapshot is assigned directly and
    // does not pass through deserialize.
    if (CompareRules::isFinite(s.position)) {
        m_position = s.position;
    } else {
        qWarning() << "[restoreState] snapshot position 含 NaN/Inf，归零。id=" << m_id;
        m_position = QPointF(0, 0);
    }
    if (std::isfinite(s.rotation)) {
        m_rotation = s.rotation;
    } else {
        qWarning() << "[restoreState] snapshot rotation 含 NaN/Inf，归零。id=" << m_id;
        m_rotation = 0;
    }
    if (CompareRules::isFinite(s.scale)) {
        m_scale = s.scale;
    } else {
        qWarning() << "[restoreState] snapshot scale 含 NaN/Inf，置 1。id=" << m_id;
        m_scale = QPointF(1, 1);
    }
    if (CompareRules::isFinite(s.origin)) {
        m_origin = s.origin;
    } else {
        qWarning() << "[restoreState] snapshot origin 含 NaN/Inf，归零。id=" << m_id;
        m_origin = QPointF(0, 0);
    }
    if (CompareRules::isFinite(s.extraTransform)) {
        storeExtraTransform(s.extraTransform);
    } else {
        qWarning() << "[restoreState] snapshot extraTransform 含 NaN/Inf，置单位。id=" << m_id;
        storeExtraTransform(QTransform());
    }
    m_visible = s.visible;
    m_zOrder = s.zOrder;
    m_keepAspect = s.keepAspect;
    setMarkOrder(s.markOrder);
    m_name = s.name;
    m_layerId = s.layerId;

    // Receives the whole map, including the base entries that are read below.
    restoreExtra(s.extras);

    for (int g = 0; g < kFillGroupCount; ++g) {
        const auto it = s.extras.constFind(fillKey(g));
        // A group without an entry keeps its present parameters, unlike deserialize, which resets
        // it to the defaults.
        if (it != s.extras.constEnd()) {
            FillParams p;
            p.fromVariant(it->toMap());
            m_fills[g] = p;
        }
    }
    if (s.extras.contains(QStringLiteral("fillFirst")))
        m_fillFirst = s.extras.value(QStringLiteral("fillFirst")).toBool();
    // The count is preferred and the older flag serves as a fallback, as in the record. With
    // neither entry the present count stays.
    if (s.extras.contains(QStringLiteral("outlineRepeatCount")))
        m_outlineRepeatCount = std::max(0, s.extras.value(QStringLiteral("outlineRepeatCount")).toInt());
    else if (s.extras.contains(QStringLiteral("drawOutline")))
        m_outlineRepeatCount = s.extras.value(QStringLiteral("drawOutline")).toBool() ? 1 : 0;
    // The fallback uses the layer restored above, not the one the object had before.
    m_bitmapLayer = s.extras.contains(QStringLiteral("bitmapLayer"))
        ? s.extras.value(QStringLiteral("bitmapLayer")).toULongLong()
        : m_layerId;
    // Kept so that the hook at the end runs only on a real change. A snapshot without the entry
    // reads as false.
    const bool oldInvert = m_bitmapInvert;
    m_bitmapInvert = s.extras.value(QStringLiteral("bitmapInvert")).toBool();

    markDirty();

    // Position and rotation are left out because the cached outlines and hatches are in local
    // coordinates. The scale counts, since local inset and spacing are divided by it: doubling it
    // halves both.
    const bool geometrySame = CompareRules::pointEqual(oldScale, m_scale)
        && CompareRules::transformEquals(oldExtra, extraTransform()) && current == s.extras;
    if (!geometrySame) {
        markFillDirty();
        // Must come before the rebuild, which skips the closed outline while its version still
        // matches.
        ++m_geometryVersion;
        rebuildGeometryCache();
    }
    // Comes last, so the hook sees the restored fields and any rebuilt geometry.
    if (m_bitmapInvert != oldInvert)
        onBitmapInvertChanged();
}
