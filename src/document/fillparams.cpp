/*
 * Compares a hatch-fill group, converts it to and from JSON and variant maps, and names its type
 * for display. serialize and deserialize use the same ten keys, and the variant methods go through
 * them, so a new field has to be added to both and to operator==. Reading reports no errors: a
 * missing or unsuitable value gives that field a fallback, and since each field is assigned,
 * nothing of the group's earlier state remains.
 */
#include "document/fillparams.h"

#include "document/comparerules.h"
#include "document/jsonvalues.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

const FillParams kDefaultFillParams[3] = {FillParams(), FillParams(), FillParams()};

namespace {

qint32 readInt(const QJsonObject& json, const char* key, qint32 fallback)
{
    // A string such as "3" or a fraction such as 2.5 gives the fallback; nothing is rounded.
    return JsonValues::wholeInt32(json.value(QLatin1String(key)), fallback);
}

double readDouble(const QJsonObject& json, const char* key, double fallback)
{
    const QJsonValue v = json.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

} // namespace

// Integers, flags and enums must match exactly, while the three lengths and angles may differ by
// rounding noise of about 1e-12.
bool FillParams::operator==(const FillParams& o) const
{
    return type == o.type && direction == o.direction && align == o.align
        && fillLayer == o.fillLayer && repeatCount == o.repeatCount
        && drawOutline == o.drawOutline && walkEdge == o.walkEdge
        && CompareRules::shiftedEqual(spacing, o.spacing)
        && CompareRules::shiftedEqual(angle, o.angle)
        && CompareRules::shiftedEqual(inset, o.inset);
}

void FillParams::serialize(QJsonObject& json) const
{
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("spacing"), spacing);
    json.insert(QStringLiteral("angle"), angle);
    json.insert(QStringLiteral("inset"), inset);
    json.insert(QStringLiteral("direction"), direction);
    json.insert(QStringLiteral("fillLayer"), fillLayer);
    json.insert(QStringLiteral("repeatCount"), repeatCount);
    json.insert(QStringLiteral("drawOutline"), drawOutline);
    json.insert(QStringLiteral("walkEdge"), walkEdge);
    // The enum is stored as its number, which deserialize reads back with readInt.
    json.insert(QStringLiteral("align"), qint32(align));
}

void FillParams::deserialize(const QJsonObject& json)
{
    type = readInt(json, "type", 0);
    spacing = readDouble(json, "spacing", 1.0);
    angle = readDouble(json, "angle", 0.0);
    inset = readDouble(json, "inset", 0.0);
    direction = readInt(json, "direction", 0);
    fillLayer = readInt(json, "fillLayer", 0);
    // Keeps the rule that a group repeats at least once: a stored 0 or -3 becomes 1.
    repeatCount = std::max<qint32>(1, readInt(json, "repeatCount", 1));

    const QJsonValue outline = json.value(QLatin1String("drawOutline"));
    // Only a real JSON boolean counts. A missing key or another type, such as the number 0, gives
    // true here and false for walkEdge below.
    drawOutline = outline.isUndefined() ? true : (outline.isBool() ? outline.toBool() : true);
    const QJsonValue walk = json.value(QLatin1String("walkEdge"));
    walkEdge = walk.isUndefined() ? false : (walk.isBool() ? walk.toBool() : false);

    align = FillAlign(readInt(json, "align", 0));
}

QVariantMap FillParams::toVariant() const
{
    // Going through the JSON form keeps the keys the same in both representations.
    QJsonObject json;
    serialize(json);
    return json.toVariantMap();
}

void FillParams::fromVariant(const QVariantMap& map)
{
    deserialize(QJsonObject::fromVariantMap(map));
}

QString FillParams::typeLabel(int t)
{
    switch (t) {
    case None: return QStringLiteral("无");
    case Parallel: return QStringLiteral("平行");
    case Cross: return QStringLiteral("交叉");
    case Contour: return QStringLiteral("绕线");
    case Bow: return QStringLiteral("弓形");
    case Spiral: return QStringLiteral("叠层");
    case Wave: return QStringLiteral("波浪");
    case Isoline: return QStringLiteral("等距");
    case Stipple: return QStringLiteral("磨砂");
    case Hilbert: return QStringLiteral("科技迷宫");
    default: return QString();
    }
}
