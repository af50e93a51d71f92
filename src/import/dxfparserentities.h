#pragma once

#include "import/readerpaths.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QTransform>

#include <algorithm>
#include <limits>

// The entity geometry of the DXF reader, shared by its two files and its tests.
namespace DxfEntities {

// One group of the file: the code and the value line as read (not trimmed),
// a view into the file's text, which outlives every pair read from it: a
// string of its own for each of a large file's values would cost far more
// than reading them.
struct GroupPair
{
    GroupPair() = default;
    GroupPair(int groupCode, QStringView text)
        : m_value(text.utf16())
        , code(groupCode)
        , m_size(int(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max())))
    {
    }
    QStringView value() const { return QStringView(m_value, m_size); }

    // Sixteen bytes, not a view's own 24: a large drawing has millions.
    const char16_t* m_value = nullptr;
    int code = 0;
    int m_size = 0;
};

using Entity = QPair<QStringView, QList<GroupPair>>;

struct BlockDef
{
    QPointF basePoint;
    QList<Entity> entities;
};

using BlockMap = QMap<QStringView, BlockDef>;

// References nest at most this deep; a block that inserts itself stops here.
constexpr int kMaxInsertDepth = 8;
// Degrees above this draw nothing: de Boor's work grows with its square.
constexpr int kMaxSplineDegree = 25;
// Text heights beyond this (drawing units) are held to it.
constexpr double kMaxTextHeight = 1e5;
// The points one drawing may make, from the memory a point costs until it is
// in the document (its outline, the combined path, the object, the canvas
// item) so that the largest drawing imports within 1 GB.
constexpr qint64 kImportMemoryBytes = qint64(1) << 30;
constexpr qint64 kBytesPerImportedPoint = 160;
constexpr qint64 kMaxDrawingPoints = kImportMemoryBytes / kBytesPerImportedPoint;

// A C-locale number, white space around it allowed; 0 when it is none or not
// finite. Read as QString::toDouble reads it, the common forms without it.
double toReal(QStringView value);
// A decimal int, white space around it allowed, as QString::toInt reads it.
bool toInt(QStringView value, int* out);

int getInt(const QList<GroupPair>& pairs, int code, int fallback);
double getReal(const QList<GroupPair>& pairs, int code, double fallback);
// Trimmed; a view into the same text as the pair's value.
QStringView getString(const QList<GroupPair>& pairs, int code, QStringView fallback);

// A text style of the drawing's STYLE table: the width factor (41) and
// slant (50, degrees) its texts take unless they set their own.
struct TextStyle
{
    double widthFactor = 1;
    double obliqueDeg = 0;
};
// By the style's name in upper case: names are looked up without case.
using TextStyleMap = QHash<QString, TextStyle>;

// The style a text names (7, "Standard" when it names none); the plain
// style when the drawing does not define it.
TextStyle textStyle(const QList<GroupPair>& pairs, const TextStyleMap& styles);

// The outline of one entity in drawing units, Y up. Every call and every
// point it makes is charged to the budget; once that is spent the outline is
// empty.
QPainterPath buildLocalPath(QStringView type, const QList<GroupPair>& pairs, const BlockMap& blocks, int depth,
                            ReaderPaths::PointBudget& budget, const TextStyleMap& styles = TextStyleMap());

// A B-spline as a SPLINE entity or a hatch's spline edge gives it. Without
// control points the fit points (and the end tangents, null when not
// given) make a cubic through them; weights make it rational.
struct SplineData
{
    int degree = 3;
    QList<double> knots;
    QList<QPointF> controls;
    QList<double> weights;
    QList<QPointF> fitPoints;
    QPointF startTangent;
    QPointF endTangent;
};

// Sampled with 8 steps per control point and charged to the budget; empty
// when it cannot be drawn.
QPainterPath splinePath(const SplineData& spline, ReaderPaths::PointBudget& budget);

// A HATCH's boundary paths (polylines with bulges, or edges: lines, arcs,
// elliptic arcs, splines), each a closed outline; its fill is not drawn.
QPainterPath hatchBoundaries(const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget);

bool isText(QStringView type);
// Whether buildLocalPath or layOutText has an outline for the entity type
// (the entity itself may still draw nothing, as an empty text does).
bool drawsKind(QStringView type);

// SOLID, TRACE and 3DFACE: filled areas given by three or four corners.
bool isCornerFace(QStringView type);
// Their corners as one closed outline (a triangle when the last two
// coincide), in drawing units, Y up; the fill is not drawn.
QPainterPath cornerFaceOutline(QStringView type, const QList<GroupPair>& pairs);

// A TEXT or MTEXT laid out but not yet placed: its runs of glyphs at the
// outline size (a line is one run unless codes change its height or width
// partway), each with the transform that takes it into the lines' frame (Y
// down from the first baseline, drawing units), and the placement from there
// into drawing units. Its outline is the runs placed one after another.
struct TextLines
{
    QList<ReaderPaths::LaidOutText> lines;
    QList<QTransform> toLines; // one per entry of lines
    double scale = 1;          // from the outline size to the text's height
    QTransform placement;      // from the lines' frame (Y down) into drawing units
    qint64 elementCount = 0;

    QTransform lineTransform(int line) const { return toLines.at(line) * placement; }
};

// TEXT, MTEXT, or an attribute (ATTRIB, ATTDEF: its value, placed as a
// TEXT). Charged as buildLocalPath charges the text: false once the budget
// is spent. An entity that draws nothing gives no element.
bool layOutText(QStringView type, const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget,
                TextLines* text, const TextStyleMap& styles = TextStyleMap());

// An MTEXT's content and frame, as an MTEXT entity or a leader's text gives
// them.
struct MTextBlock
{
    QString raw;            // with its format codes
    QPointF at;             // the attachment point
    double height = 2.5;    // of capitals
    double rotationDeg = 0;
    double boxWidth = 0;    // lines wrap to it; 0 is no box
    int attachment = 1;     // 1..9: top, middle, bottom rows of left, centre, right
    double spacing = 1;     // line spacing factor
    TextStyle style;
};
bool layOutMText(const MTextBlock& block, ReaderPaths::PointBudget& budget, TextLines* text);
// The outline of a laid-out text.
QPainterPath placedOutline(const TextLines& text);

// LEADER and MULTILEADER: the leader lines as polylines (no arrowheads) and
// a multileader's text.
bool isLeader(QStringView type);
QPainterPath leaderPath(QStringView type, const QList<GroupPair>& pairs, ReaderPaths::PointBudget& budget);

void appendBulgeArc(QPainterPath& path, const QPointF& from, const QPointF& to, double bulge, bool first);
void appendArcSegments(QPainterPath& path, const QPointF& centre, double radius, double startDeg, double endDeg);

} // namespace DxfEntities
