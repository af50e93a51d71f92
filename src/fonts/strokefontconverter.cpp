/*
 * Turns the filled glyphs of a font into single-line strokes and saves them as a JSON stroke font.
 * Each character is drawn on a canvas, cropped and scaled to a raster of zeros and ones, thinned
 * to a skeleton, traced into pixel chains and simplified in coordinates relative to the raster.
 * convertFontToJson repeats this over the code ranges and writes the file only at the end, so a
 * cancelled run leaves the output path untouched. The geometry helpers at the end keep no state.
 */
#include "fonts/strokefontconverter.h"

#include "fonts/stfformat.h"
#include "fonts/fontpaths.h"

#include <QDebug>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A pixel counts as ink in the drawn glyph above this grey value, and in the
// normalised raster only when nearly white, so antialiased rims drop out.
constexpr int kInkBoxThreshold = 128;
constexpr int kRasterInkThreshold = 250;
// The drawing canvas is this much larger than the raster, with the glyph's
// origin set in by kCanvasMargin of the raster size.
constexpr double kCanvasScale = 1.5;
constexpr double kCanvasMargin = 0.1;
// The crop box always spans the middle half of the canvas, so small marks
// (a dot, a comma) keep their place and size in the cell.
constexpr double kCropLow = 0.25;
constexpr double kCropHigh = 0.75;

// Offsets of the eight neighbours in tracing order: up, then clockwise.
constexpr int kTraceDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kTraceDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// One Zhang-Suen sub-iteration; returns whether any pixel was removed.
bool thinningStep(std::vector<unsigned char>& img, int width, int height, bool firstStep,
                  std::vector<int>& removals)
{
    removals.clear();
    // The outermost rows and columns are left out, because the test needs all eight neighbours.
    for (int y = 1; y <= height - 2; ++y) {
        const unsigned char* above = img.data() + (y - 1) * width;
        const unsigned char* row = img.data() + y * width;
        const unsigned char* below = img.data() + (y + 1) * width;
        for (int x = 1; x <= width - 2; ++x) {
            if (!row[x])
                continue;
            // Neighbours are numbered clockwise from the one above (p2) to the upper left one
            // (p9).
            const int p2 = above[x] ? 1 : 0;
            const int p3 = above[x + 1] ? 1 : 0;
            const int p4 = row[x + 1] ? 1 : 0;
            const int p5 = below[x + 1] ? 1 : 0;
            const int p6 = below[x] ? 1 : 0;
            const int p7 = below[x - 1] ? 1 : 0;
            const int p8 = row[x - 1] ? 1 : 0;
            const int p9 = above[x - 1] ? 1 : 0;
            const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
            // With fewer than two neighbours the pixel is a line end or stands alone, and removing
            // it would shorten the stroke; with more than six it lies inside the shape.
            if (b < 2 || b > 6)
                continue;
            // Counts the changes from empty to ink around the ring. Exactly one means the
            // neighbours form a single run, so removal cannot cut the line. In a vertical line
            // only p2 and p6 are set, which gives two, and the pixel stays.
            const int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7)
                          + (!p7 && p8) + (!p8 && p9) + (!p9 && p2);
            if (a != 1)
                continue;
            // The first step peels the right and lower edges and upper left corners, the second
            // the opposite sides. Taking both at once could erase a line two pixels wide.
            if (firstStep) {
                if (p2 * p4 * p6 != 0 || p4 * p6 * p8 != 0)
                    continue;
            } else {
                if (p2 * p4 * p8 != 0 || p2 * p6 * p8 != 0)
                    continue;
            }
            removals.push_back(y * width + x);
        }
    }
    // Pixels are cleared only after the scan, so that every test saw the same image. Clearing them
    // on the way would let the erosion follow the scan and eat strokes from one side.
    for (const int index : removals)
        img[static_cast<size_t>(index)] = 0;
    return !removals.empty();
}

// Repeats both steps until neither removes a pixel. Each further round has cleared at least one,
// so the loop ends. An image of two rows or columns has no inner pixels to test.
void thin(std::vector<unsigned char>& img, int width, int height)
{
    if (width <= 2 || height <= 2)
        return;
    std::vector<int> removals;
    for (;;) {
        const bool first = thinningStep(img, width, height, true, removals);
        const bool second = thinningStep(img, width, height, false, removals);
        if (!first && !second)
            break;
    }
}

// Walks from each unvisited ink pixel to the first unvisited neighbour until none is left. A pixel
// belongs to one chain at most, so a fork becomes several polylines. An inverted V is first met at
// its apex: the right leg is followed first, and the left leg becomes a chain of its own that
// starts beside the apex.
QList<QPolygonF> trace(const std::vector<unsigned char>& img, int width, int height)
{
    QList<QPolygonF> result;
    std::vector<unsigned char> visited(img.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t start = static_cast<size_t>(y) * width + x;
            if (img[start] != 1 || visited[start])
                continue;
            QPolygonF polyline;
            polyline.append(QPointF(x, y));
            visited[start] = 1;
            int cx = x;
            int cy = y;
            for (;;) {
                bool moved = false;
                for (int k = 0; k < 8; ++k) {
                    const int nx = cx + kTraceDx[k];
                    const int ny = cy + kTraceDy[k];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = static_cast<size_t>(ny) * width + nx;
                    if (img[n] != 1 || visited[n])
                        continue;
                    visited[n] = 1;
                    polyline.append(QPointF(nx, ny));
                    cx = nx;
                    cy = ny;
                    moved = true;
                    break;
                }
                if (!moved)
                    break;
            }
            // Chains of one or two pixels are dropped as specks.
            if (polyline.size() > 2)
                result.append(polyline);
        }
    }
    return result;
}

// Distance to the segment, not to its infinite line: t is clamped, so a point beyond an end is
// measured to that end.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    if (lengthSquared < 1e-9)
        return StrokeFontConverter::distance(p, a);
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    return StrokeFontConverter::distance(p, a + t * ab);
}

} // namespace

StrokeFontConverter::StrokeFontConverter(QObject* parent)
    : QObject(parent)
{
}

QString StrokeFontConverter::defaultFontDir()
{
    return FontPaths::libraryDir();
}

// Builds a name that records the settings: family Noto Sans with a 64 by 64 raster, stroke width
// 1.5 and 3 groups gives Noto_Sans_64x64_s1.5_g3.stf.
QString StrokeFontConverter::makeOutputFileName(const QFont& font, const Params& params)
{
    QString family = font.family();
    // Only ASCII letters, digits, underscores and hyphens survive. This also removes percent
    // signs, which the later arg() calls could take for placeholders.
    for (QChar& c : family) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                          || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    if (family.isEmpty())
        family = QStringLiteral("font");
    return QStringLiteral("%1_%2x%3_s%4_g%5.stf")
        .arg(family)
        .arg(params.rasterWidth)
        .arg(params.rasterHeight)
        .arg(QString::number(params.strokeWidth, 'g', QLocale::FloatingPointShortest))
        .arg(params.gradientGroups);
}

// Returns width * height bytes, row by row, 1 for ink and 0 for background. It is all zeros if the
// canvas cannot be created or the glyph leaves no usable ink.
QList<unsigned char> StrokeFontConverter::rasterizeChar(QChar ch, const QFont& font, int width,
                                                        int height) const
{
    const QList<unsigned char> blank(qsizetype(width) * height, 0);
    QImage canvas(int(kCanvasScale * width), int(kCanvasScale * height), QImage::Format_Grayscale8);
    if (canvas.isNull())
        return blank;
    canvas.fill(0);

    QFont drawFont(font);
    drawFont.setPixelSize(height);
    {
        // The painter has its own scope so that it has finished with the canvas before the pixels
        // are read.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::white);
        painter.setFont(drawFont);
        // drawText places the baseline, so the ascent is added to bring the top of the text line
        // to the margin.
        const double ascent = QFontMetricsF(drawFont).ascent();
        painter.drawText(QPointF(kCanvasMargin * width, ascent + kCanvasMargin * height), QString(ch));
    }

    int minX = canvas.width();
    int minY = canvas.height();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar* line = canvas.constScanLine(y);
        for (int x = 0; x < canvas.width(); ++x) {
            if (line[x] > kInkBoxThreshold) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // maxX is still -1 when no pixel passed the threshold. Ink only one column wide or one row
    // high also counts as blank.
    if (maxX < 0 || minX >= maxX || minY >= maxY)
        return blank;

    // The box grows beyond the middle half only where ink does. At width 64 it spans at least 16
    // to 48; ink from 6 to 40 moves the left edge to 6 and gives a width of 42.
    const int left = std::min(int(kCropLow * width), minX);
    const int cropWidth = std::max(std::max(int(kCropHigh * width), maxX) - left, 1);
    const int top = std::min(int(kCropLow * height), minY);
    const int cropHeight = std::max(std::max(int(kCropHigh * height), maxY) - top, 1);
    // The box is stretched to the full raster whatever its proportions. Smooth scaling may change
    // the pixel format, and the loop below needs one byte per pixel.
    const QImage scaled = canvas.copy(left, top, cropWidth, cropHeight)
                              .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);

    QList<unsigned char> raster(qsizetype(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of four bytes.
        const uchar* line = scaled.constScanLine(y);
        for (int x = 0; x < width; ++x)
            raster[qsizetype(y) * width + x] = line[x] > kRasterInkThreshold ? 1 : 0;
    }
    return raster;
}

// Gives the strokes of one character as fractions of the raster size, with y pointing down. The
// list is empty if onlyInFont is set and the font lacks the character, or if no stroke survives
// tracing.
QList<QPolygonF> StrokeFontConverter::convertChar(QChar ch, const QFont& font, const Params& params) const
{
    if (params.onlyInFont && !QFontMetrics(font).inFont(ch))
        return {};
    const QList<unsigned char> raster =
        rasterizeChar(ch, font, params.rasterWidth, params.rasterHeight);
    const QList<QPolygonF> traced = skeletonizeRaster(raster, params.rasterWidth, params.rasterHeight);
    QList<QPolygonF> strokes;
    for (const QPolygonF& polyline : traced) {
        if (polyline.size() <= 1)
            continue;
        QPolygonF normalised;
        normalised.reserve(polyline.size());
        for (const QPointF& p : polyline)
            normalised.append(QPointF(p.x() / params.rasterWidth, p.y() / params.rasterHeight));
        // Simplified after the division, so the tolerance is the same fraction of the cell at any
        // raster size.
        QPolygonF simplified;
        rdpSimplify(normalised, kSimplifyTolerance, simplified);
        if (simplified.size() > 1)
            strokes.append(simplified);
    }
    return strokes;
}

// Converts each range, both ends included, and emits finished once on every way out, with the same
// result as the return value. Cancelling is checked before each character.
bool StrokeFontConverter::convertFontToJson(const QFont& font, const QString& outputPath,
                                            const Params& params, const ProgressCallback& progress,
                                            const CancelCallback& cancel)
{
    QList<QPair<int, int>> ranges;
    ranges.append(qMakePair(params.firstCode, params.lastCode));
    ranges += params.extraRanges;
    int total = 0;
    for (const auto& range : std::as_const(ranges))
        total += range.second - range.first + 1;

    QJsonObject document;
    const QFontMetrics metrics(font);
    int index = 0;
    for (const auto& range : std::as_const(ranges)) {
        if (range.second < range.first)
            continue;
        for (int code = range.first; code <= range.second; ++code) {
            // Counted before the font check, because total includes characters the font lacks.
            ++index;
            if (cancel && cancel()) {
                emit finished(false, QStringLiteral("已取消"));
                return false;
            }
            const QChar ch(static_cast<char16_t>(code));
            if (progress)
                progress(index, total, ch);
            if (params.onlyInFont && !metrics.inFont(ch))
                continue;
            const QList<QPolygonF> strokes = convertChar(ch, font, params);
            if (strokes.isEmpty())
                continue;
            // Inserting an existing key replaces its value, so a code covered by two ranges still
            // yields one entry.
            document.insert(StfFormat::glyphKey(static_cast<quint32>(code)),
                            StfFormat::strokesToJson(strokes, kCoordinateDecimals));
        }
    }

    // A file without a single glyph would pass for a font and draw nothing.
    if (document.isEmpty()) {
        qWarning() << "[StrokeFont] no glyph converted for" << font.family();
        emit finished(false, QStringLiteral("没有可转换的字形：%1").arg(font.family()));
        return false;
    }
    if (!StfFormat::writeFile(outputPath, StfFormat::toJsonText(document))) {
        emit finished(false, QStringLiteral("无法写入文件：") + outputPath);
        return false;
    }
    qInfo() << "[StrokeFont] wrote" << document.size() << "glyphs to" << outputPath;
    emit finished(true, QStringLiteral("转换完成：%1").arg(outputPath));
    return true;
}

// Thins and traces a copy, leaving the caller's raster as it is. Ink has to be exactly 1: thinning
// accepts any value but 0, while tracing follows only ones. A raster too short for its stated size
// gives an empty list.
QList<QPolygonF> StrokeFontConverter::skeletonizeRaster(const QList<unsigned char>& raster, int width,
                                                        int height) const
{
    if (width <= 0 || height <= 0 || raster.size() < qsizetype(width) * height)
        return {};
    std::vector<unsigned char> img(raster.constBegin(), raster.constBegin() + qsizetype(width) * height);
    thin(img, width, height);
    return trace(img, width, height);
}

// Ramer-Douglas-Peucker simplification. The recursion reports only inner points, so both ends are
// added here and are always kept. The result is assigned last, so out may be the same polygon as
// in.
void StrokeFontConverter::rdpSimplify(const QPolygonF& in, double tolerance, QPolygonF& out)
{
    if (in.size() < 3) {
        out = in;
        return;
    }
    const int last = int(in.size()) - 1;
    QList<int> kept;
    kept.append(0);
    rdpRecursive(in, 0, last, tolerance, kept);
    kept.append(last);
    std::sort(kept.begin(), kept.end());
    QPolygonF result;
    result.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i > 0 && kept.at(i) == kept.at(i - 1))
            continue;
        result.append(in.at(kept.at(i)));
    }
    out = result;
}

// Finds the inner point farthest from the chord and, if it exceeds the tolerance, keeps it and
// treats both halves alike. For (0,0), (1,0.5), (2,1), (3,0.5), (4,0) and tolerance 0.2, the point
// (2,1) is kept; both halves are then straight, so three points remain with the ends.
void StrokeFontConverter::rdpRecursive(const QPolygonF& points, int first, int last, double tolerance,
                                       QList<int>& kept)
{
    // The right half is handled in the loop, so the recursion only descends
    // on the left and its depth stays bounded by the polyline length.
    while (last > first + 1) {
        const QPointF a = points.at(first);
        const QPointF b = points.at(last);
        double maxDistance = 0.0;
        int split = first;
        for (int i = first + 1; i < last; ++i) {
            const double d = distanceToSegment(points.at(i), a, b);
            if (d > maxDistance) {
                maxDistance = d;
                split = i;
            }
        }
        // Past this check, with a tolerance of 0 or more, split lies strictly between first and
        // last, so the loop always advances.
        if (maxDistance <= tolerance)
            return;
        rdpRecursive(points, first, split, tolerance, kept);
        kept.append(split);
        first = split;
    }
}

double StrokeFontConverter::distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// t = 0 gives a and t = 1 gives b; values outside that range continue along the line.
QPointF StrokeFontConverter::lerp(const QPointF& a, const QPointF& b, double t)
{
    return a * (1.0 - t) + b * t;
}

// Unsigned angle between the directions a to b and c to d, from 0 to pi. If either has no length,
// a right angle is returned.
double StrokeFontConverter::vecAngle(const QPointF& a, const QPointF& b, const QPointF& c,
                                     const QPointF& d)
{
    const QPointF u = b - a;
    const QPointF v = d - c;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu < 1e-9 || lv < 1e-9)
        return M_PI / 2.0;
    // Rounding can push the quotient slightly past 1, where acos would return NaN.
    const double cosine = std::clamp(QPointF::dotProduct(u, v) / (lu * lv), -1.0, 1.0);
    return std::acos(cosine);
}

// Intersects two segments, ends included. ua and ub are the positions along each as fractions:
// (0,0)-(2,2) and (0,2)-(2,0) give 0.5 for both and the point (1,1). Parallel segments return
// false even if they overlap. *out is set only on success, and out may be null.
bool StrokeFontConverter::lineIntersect(const QPointF& p1, const QPointF& p2, const QPointF& p3,
                                        const QPointF& p4, QPointF* out)
{
    const double d = (p4.y() - p3.y()) * (p2.x() - p1.x()) - (p4.x() - p3.x()) * (p2.y() - p1.y());
    if (std::abs(d) < 1e-12)
        return false;
    const double ua = ((p4.x() - p3.x()) * (p1.y() - p3.y()) - (p4.y() - p3.y()) * (p1.x() - p3.x())) / d;
    const double ub = ((p2.x() - p1.x()) * (p1.y() - p3.y()) - (p2.y() - p1.y()) * (p1.x() - p3.x())) / d;
    if (ua < 0.0 || ua > 1.0 || ub < 0.0 || ub > 1.0)
        return false;
    if (out)
        *out = p1 + ua * (p2 - p1);
    return true;
}

// For a point on the line through a and b, tells how far it lies beyond the nearer end, or 0
// between them. With a at 0 and b at 10, a point at -3 has 3 + 10 = 13 and returns 3; one at 4
// returns 0. The slack of 1.0 is in coordinate units, so a point less than half a unit inside an
// end still returns its distance to that end.
double StrokeFontConverter::onlineValue(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double pa = distance(p, a);
    const double pb = distance(p, b);
    const double ab = distance(a, b);
    if (std::abs(pa + ab - pb) < 1.0)
        return pa;
    if (std::abs(ab + pb - pa) < 1.0)
        return pb;
    return 0.0;
}

// Projects p onto the infinite line through a and b, so unlike distanceToSegment the foot may lie
// outside the segment. For p (13,4) and the segment (0,0)-(10,0), t is 1.3, the foot (13,0), the
// distance 4 and the overshoot 3.
StrokeFontConverter::SegmentProjection StrokeFontConverter::pt2seg(const QPointF& p, const QPointF& a,
                                                                   const QPointF& b)
{
    SegmentProjection result;
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Without a direction to project on, a serves as the foot and the whole distance counts as
    // overshoot.
    if (lengthSquared < 1e-12) {
        result.foot = a;
        result.distance = distance(p, a);
        result.overshoot = result.distance;
        return result;
    }
    const double t = QPointF::dotProduct(p - a, ab) / lengthSquared;
    result.foot = a + t * ab;
    result.distance = distance(p, result.foot);
    result.overshoot = onlineValue(result.foot, a, b);
    return result;
}
