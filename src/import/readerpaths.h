#pragma once

#include "import/importgeometry.h"

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <memory>

// Path helpers the vector readers share.
namespace ReaderPaths {

// Y-up source coordinates to the scene's Y-down frame.
inline QTransform flipY() { return QTransform::fromScale(1, -1); }

// to.addPath(from), with room grown by half as much again when it runs out:
// QPainterPath grows to the exact size, so adding one outline after another
// to a growing path would copy it over and over.
void appendPath(QPainterPath& to, const QPainterPath& from);
// The paths one after another in one path, its room taken once.
QPainterPath joinedPaths(const QList<QPainterPath>& paths);

// Each subpath (move, then its lines) as a path of its own, one at a time, so
// that a path of many need not be held twice; curves are skipped and
// subpaths without a line dropped.
void forEachSubpath(const QPainterPath& path, const std::function<void(const QPainterPath&)>& take);

// A Polyline element of a scene path: centred on its bounding box.
ImportGeometry::Element centredElement(const QPainterPath& scenePath);
// The same with the path's bounding box known, so that it is not measured
// again: the local bounds are the scene bounds moved.
ImportGeometry::Element centredElement(const QPainterPath& scenePath, const QRectF& sceneBounds);

// The box around every box given, a box of no size (a single point) counted
// too, which QRectF::united leaves out.
class BoundsUnion
{
public:
    void add(const QRectF& r);
    bool isEmpty() const { return !m_any; }
    QRectF rect() const;

private:
    double m_left = 0;
    double m_top = 0;
    double m_right = 0;
    double m_bottom = 0;
    bool m_any = false;
};

// True when a path has area to mark: not empty, bounding box of positive
// width and height.
bool hasArea(const QPainterPath& path);

// False when huge coordinates and scales overflowed: such an outline has no
// place and size to import.
bool hasFiniteBounds(const QPainterPath& path);
bool isFinite(const QRectF& r);

// Glyph outlines of a line of text in the application's default font (or
// the first of families the fonts have), the font's em height scaled to
// pixelSize (fractional sizes kept), baseline starting at the origin, Y down.
// Empty without a QGuiApplication, which the font machinery needs.
QPainterPath textOutline(const QString& text, double pixelSize, const QStringList& families = {});

// Texts are laid out at this em height; textOutline scales from it.
constexpr int kTextOutlinePixels = 100;

// A line of text laid out at kTextOutlinePixels: each glyph's outline (the
// font's, shared, not copied) and where it stands, baseline at the origin, Y
// down, and the box around them taken from each glyph's own box. A reader
// that places the line maps each glyph once, straight to where it goes, and
// needs not measure the placed outline.
struct LaidOutText
{
    struct Glyph
    {
        QPainterPath outline;
        QPointF at;
    };
    QList<Glyph> glyphs;
    QRectF bounds;
    // Where a run set after this one begins, trailing blanks included.
    double advance = 0;
    // Of the glyphs joined one after another (as outline() joins them).
    qint64 elementCount = 0;
    bool endsWithMove = false;

    // textOutline before its scaling.
    QPainterPath outline() const;
};

// The element count of paths joined by addPath, which drops a path's
// trailing move when another path follows it.
struct JoinedCount
{
    qint64 count = 0;
    bool endsWithMove = false;
    void add(qint64 elements, bool lastIsMove)
    {
        if (elements == 0)
            return;
        count += elements - (count > 0 && endsWithMove ? 1 : 0);
        endsWithMove = lastIsMove;
    }
};

LaidOutText laidOutText(const QString& text, const QStringList& families = {});

// Of the outline font at kTextOutlinePixels, measured on its glyphs: the
// height of a capital ("H") and the depth of a descender ("p") below the
// baseline. Zero without a QGuiApplication.
struct TextMetrics
{
    double capHeight = 0;
    double descender = 0;
};
TextMetrics textMetrics();

// While one lives, textOutline and laidOutText on its thread give a string
// asked for again the outline they gave the first time, without laying the
// text out anew: a drawing repeats its labels. Nothing is kept past the
// reuse's life, so a changed font is seen by the next file.
class TextOutlineReuse
{
public:
    TextOutlineReuse();
    ~TextOutlineReuse();
    TextOutlineReuse(const TextOutlineReuse&) = delete;
    TextOutlineReuse& operator=(const TextOutlineReuse&) = delete;

    struct Store;

private:
    std::unique_ptr<Store> m_store;
    Store* m_outer = nullptr;
};

// The points one file may make. A crafted file (a block that inserts itself
// at every level, a path of millions of segments) fails with a clear text
// instead of filling memory or running for hours.
constexpr qint64 kMaxFilePoints = 2000000;

class PointBudget
{
public:
    PointBudget() = default;
    // A reader whose points cost a known share of the import's memory sets
    // its own cap.
    explicit PointBudget(qint64 limit)
        : m_limit(limit)
    {
    }
    // False, and from then on exceeded, once the points charged pass the cap.
    bool charge(qint64 points)
    {
        m_used += points;
        return !exceeded();
    }
    // Checked before outlining, which is costly: a glyph takes some twenty
    // points. Only a text that does not fit is charged (spending the budget);
    // its outline is charged once made.
    bool roomForText(const QString& text)
    {
        const qint64 estimate = 20 * qint64(text.size());
        if (m_used + estimate > m_limit)
            m_used += estimate;
        return !exceeded();
    }
    bool exceeded() const { return m_used > m_limit; }

private:
    qint64 m_limit = kMaxFilePoints;
    qint64 m_used = 0;
};

} // namespace ReaderPaths
