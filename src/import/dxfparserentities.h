#pragma once

#include "import/readerpaths.h"

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>

// The entity geometry of the DXF reader, shared by its two files and its tests.
namespace DxfEntities {

// One group of the file: the code and the value line as read (not trimmed).
struct GroupPair
{
    int code = 0;
    QString value;
};

using Entity = QPair<QString, QList<GroupPair>>;

struct BlockDef
{
    QPointF basePoint;
    QList<Entity> entities;
};

using BlockMap = QMap<QString, BlockDef>;

// References nest at most this deep; a block that inserts itself stops here.
constexpr int kMaxInsertDepth = 8;
// Degrees above this draw nothing: de Boor's work grows with its square.
constexpr int kMaxSplineDegree = 25;
// Text heights beyond this (drawing units) are held to it.
constexpr double kMaxTextHeight = 1e5;

// A C-locale number, white space around it allowed; 0 when it is none or not
// finite. Read as QString::toDouble reads it, the common forms without it.
double toReal(QStringView value);
// A decimal int, white space around it allowed, as QString::toInt reads it.
bool toInt(QStringView value, int* out);

int getInt(const QList<GroupPair>& pairs, int code, int fallback);
double getReal(const QList<GroupPair>& pairs, int code, double fallback);
QString getString(const QList<GroupPair>& pairs, int code, const QString& fallback);

// The outline of one entity in drawing units, Y up. Every call and every
// point it makes is charged to the budget; once that is spent the outline is
// empty.
QPainterPath buildLocalPath(const QString& type, const QList<GroupPair>& pairs, const BlockMap& blocks, int depth,
                            ReaderPaths::PointBudget& budget);

void appendBulgeArc(QPainterPath& path, const QPointF& from, const QPointF& to, double bulge, bool first);
void appendArcSegments(QPainterPath& path, const QPointF& centre, double radius, double startDeg, double endDeg);

} // namespace DxfEntities
