#pragma once

#include "import/importgeometry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QSet>

// The diagnostic JSON snapshot of the model before the post passes
// ("ezd-source-dump/1", written to the path in EZD_SOURCE_DUMP). Internal to
// the EZD reader.
namespace Ezd {

QJsonArray srcPointJson(const QPointF& p);
QJsonArray srcRectJson(const QRectF& r);
QJsonArray srcMatrixJson(const QTransform& t);
QJsonArray srcPathJson(const QPainterPath& path);
QJsonArray srcFillsJson(const QList<FillParams>& fills);
QJsonObject srcChildRefJson(const ImportGeometry::ChildRef& ref);
QString srcChildKindName(int kind);
QJsonArray srcSortedIndices(const QSet<int>& indices);
QJsonValue srcBoundsFromElementIndices(const ImportGeometry& geometry, const QList<int>& indices);

// What a reference, text or group reaches of the model; visited texts and
// groups are not visited again, which also ends cycles.
class SrcContourCollector
{
public:
    explicit SrcContourCollector(const ImportGeometry& geometry);

    void addRef(const ImportGeometry::ChildRef& ref, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const;
    void addText(int textIndex, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const;
    void addGroup(int groupIndex, QSet<int>& elements, QSet<int>& texts, QSet<int>& groups) const;

private:
    const ImportGeometry* m_geometry;
    QHash<int, int> m_elementBySrcId;
    QHash<int, int> m_textBySrcId;
    QHash<int, QList<int>> m_groupsByTextOwner;
};

QJsonObject sourceGeometryDump(const ImportGeometry& geometry, const QString& file, const QString& warning);
// Nothing is written when EZD_SOURCE_DUMP is empty; a file that cannot be
// written is logged and otherwise ignored.
void writeSourceGeometryDump(const ImportGeometry& geometry, const QString& file, const QString& warning);

} // namespace Ezd
