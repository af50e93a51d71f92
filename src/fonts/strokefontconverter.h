#pragma once

#include <QChar>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <functional>

// Turns an outline font into a single-line ".stf" stroke font: each character
// is rasterised, thinned to one-pixel lines, traced and simplified. Also owns
// the location of the font library folder.
class StrokeFontConverter : public QObject
{
    Q_OBJECT
public:
    struct Params
    {
        int rasterWidth = 256;
        int rasterHeight = 256;
        double strokeWidth = 4.0;
        int gradientGroups = 4;
        int firstCode = 0x4E00;
        int lastCode = 0x9FEF;
        QList<QPair<int, int>> extraRanges;
        bool onlyInFont = true;
        double rdpTolerance = 0.015;
    };

    struct SegmentProjection
    {
        QPointF foot;
        double distance = 0.0;
        double overshoot = 0.0;
    };

    using ProgressCallback = std::function<void(int current, int total, QChar ch)>;
    using CancelCallback = std::function<bool()>;

    // Tolerance of the simplification, in cell units (0..1).
    static constexpr double kSimplifyTolerance = 0.01;
    static constexpr int kCoordinateDecimals = 3;

    explicit StrokeFontConverter(QObject* parent = nullptr);

    // The font library folder ("nuvfont" in the data folder); not created here.
    static QString defaultFontDir();
    // "<family>_<w>x<h>_s<stroke>_g<groups>.stf", without a folder.
    static QString makeOutputFileName(const QFont& font, const Params& params);

    // Always width x height bytes, 1 for ink.
    QList<unsigned char> rasterizeChar(QChar ch, const QFont& font, int width, int height) const;
    // Strokes of one character in cell units (0..1 on both axes).
    QList<QPolygonF> convertChar(QChar ch, const QFont& font, const Params& params) const;
    // Converts every code of the ranges and writes outputPath; true when written.
    bool convertFontToJson(const QFont& font, const QString& outputPath, const Params& params,
                           const ProgressCallback& progress = {},
                           const CancelCallback& cancel = {});

    // Thins a copy of the raster and traces it into pixel polylines.
    QList<QPolygonF> skeletonizeRaster(const QList<unsigned char>& raster, int width, int height) const;
    static void rdpSimplify(const QPolygonF& in, double tolerance, QPolygonF& out);
    static void rdpRecursive(const QPolygonF& points, int first, int last, double tolerance,
                             QList<int>& kept);

    static double distance(const QPointF& a, const QPointF& b);
    static QPointF lerp(const QPointF& a, const QPointF& b, double t);
    static double vecAngle(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d);
    static bool lineIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3,
                              const QPointF& p4, QPointF* out = nullptr);
    static double onlineValue(const QPointF& p, const QPointF& a, const QPointF& b);
    static SegmentProjection pt2seg(const QPointF& p, const QPointF& a, const QPointF& b);

signals:
    void progressChanged(int current, int total, QChar ch);
    void finished(bool ok, const QString& message);
};
