// The faster scan-line and bow roads must give exactly the elements of the
// plain ones they replaced: every row through the whole edge list, every
// point through QTransform::map, every pool distance through its length, every
// bridge sample through the sorted crossing list. The plain roads are kept
// here as the reference; paths are compared element by element, bit for bit.

#include "fill/fillalgorithm.h"
#include "fill/fillinternal.h"
#include "fill/pathcontainment.h"

#include "filltesthelpers.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace FillTest;
namespace FA = FillAlgorithm;

namespace {

// Element types and the raw bits of every coordinate.
QByteArray elementHash(const QPainterPath& path)
{
    // Each element adds the same number of bytes, its type and then x and y, so equal hashes mean
    // equal paths in the same order. Hashing raw bits keeps 0.0 and -0.0 apart, which a comparison
    // by value would not.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const int type = int(e.type);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&type), sizeof type));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&e.x), sizeof e.x));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&e.y), sizeof e.y));
    }
    return hash.result().toHex();
}

bool sameBits(const QPointF& a, const QPointF& b)
{
    // QPointF's own == tolerates small differences, so the coordinates are copied into arrays and
    // compared as bytes. A result one unit in the last place off, or a zero of the other sign,
    // counts as different.
    const double va[2] = {a.x(), a.y()};
    const double vb[2] = {b.x(), b.y()};
    return std::memcmp(va, vb, sizeof va) == 0;
}

// One direction of rows, each row against every edge, mapped by QTransform.
void plainRows(QPainterPath& hatch, const QPainterPath& outline, double spacing, double angle,
               double inset, bool bidirectional, FillAlign align)
{
    // The inset is applied before the rotation. Turning the outline by -angle makes the rows
    // horizontal, so a row is a single y; the points are turned back by +angle as they are
    // written.
    const QPainterPath inner = FA::insetOutlineClipper(outline, inset);
    const QPainterPath rotated = QTransform().rotate(-angle).map(inner);
    const QRectF r = rotated.boundingRect();
    const QList<QLineF> edges = FA::openEdges(rotated);
    // From here on the rows are laid out at s, not at the spacing asked for. The row count and
    // each y must use the same s, or the rows would drift away from those of the fill under test.
    const double s = FA::rowSpacing(edges, r.height(), spacing);
    int n = 0;
    double start = 0.0;
    // With no rows to place, hatch keeps whatever it already held; the caller may have put another
    // direction's rows in it.
    if (!FA::rowsFor(r.y(), r.height(), s, align, n, start))
        return;
    const QTransform back = QTransform().rotate(angle);
    bool forward = true;
    for (int i = 0; i <= n; ++i) {
        // The height is multiplied out from i rather than summed up row by row, so rounding errors
        // do not add up. The expression matters because the results are compared bit for bit.
        const double y = double(i) * s + start;
        // The loop runs up to and including n, so this test drops a row that lands on or below the
        // bottom edge.
        if (y >= r.bottom())
            break;
        const QList<double> xs = FA::intersectLines(edges, y);
        if (xs.size() < 2)
            continue;
        // When bidirectional is false the condition is true for every row, so all rows run the
        // same way. The flag still flips below, but has no effect then.
        FA::traverseRow(xs, y, forward || !bidirectional, [&](const QPointF& a, const QPointF& b) {
            hatch.moveTo(back.map(a));
            hatch.lineTo(back.map(b));
        });
        // Reached only by rows that had a span. A row skipped above leaves the direction alone, so
        // two drawn rows in succession still alternate across a gap.
        forward = !forward;
    }
}

// Returns the index of the closest pool point nearer than reach, or -1. Both comparisons are
// strict: with reach 3 and distances 3, 2, 2 the answer is index 1, since 3 is not within reach
// and the later 2 does not displace the earlier one.
int plainNearest(const QList<QPointF>& pool, const QPointF& a, double reach)
{
    int best = -1;
    double bestDistance = 1e9;
    for (qsizetype k = 0; k < pool.size(); ++k) {
        const double d = QLineF(pool.at(k), a).length();
        if (d < reach && d < bestDistance) {
            bestDistance = d;
            best = int(k);
        }
    }
    return best;
}

// Every sample within tol of a segment of the sorted crossings of its row.
bool plainBridge(const QList<QLineF>& edges, const QPointF& from, const QPointF& to, double spacing)
{
    const double length = QLineF(from, to).length();
    // Written as negated comparisons so that NaN is refused too. It also keeps the division below
    // away from a zero spacing.
    if (!(length > 1e-9) || !(spacing > 1e-9))
        return false;
    // Four steps per spacing, between 2 and 64. A bridge 0.5 long at spacing 0.3 gives 0.5 / 0.075
    // = 6.67, so 7 steps and six samples, because the two ends are not tested. At the minimum of 2
    // only the midpoint is.
    const int count = int(std::clamp(std::ceil(length / (spacing * 0.25)), 2.0, 64.0));
    // The slack lets a bridge run along an edge despite rounding. At spacing 0.3 it is 3e-7; below
    // a spacing of 0.001 the floor of 1e-9 takes over.
    const double tol = std::max(1e-6 * spacing, 1e-9);
    for (int i = 1; i < count; ++i) {
        const double t = double(i) / count;
        const double y = from.y() + (to.y() - from.y()) * t;
        const double x = from.x() + (to.x() - from.x()) * t;
        const QList<double> xs = FA::intersectLines(edges, y);
        bool inside = false;
        // Crossings are taken in pairs: 0 to 1 is inside, 1 to 2 is a gap, 2 to 3 is inside again.
        // An unpaired last crossing is ignored, and a row without crossings refuses the bridge.
        for (qsizetype k = 0; k + 1 < xs.size() && !inside; k += 2)
            inside = xs.at(k) - tol <= x && x <= xs.at(k + 1) + tol;
        if (!inside)
            return false;
    }
    return true;
}

// Fills one region at a time and joins rows where it can. The pool holds the span ends of the last
// drawn row; each new span looks there for the nearest end and, if plainBridge agrees, draws a
// link from it before the span itself.
QPainterPath plainBow(const QPainterPath& outline, double spacing, double angle, double inset,
                      FillAlign align)
{
    const QList<FA::Component> components =
        FA::splitComponentsClipper(FA::insetOutlineClipper(outline, inset));
    const QTransform back = QTransform().rotate(angle);
    const QList<FA::BowRegion> regions = FA::bowRegions(components, QTransform().rotate(-angle));
    // One spacing is worked out from all regions together, so separate parts of an outline are
    // filled equally densely.
    const double s = FA::bowSpacing(regions, spacing);
    QPainterPath hatch;
    for (const FA::BowRegion& region : regions) {
        const QRectF r = region.bounds;
        int n = 0;
        double start = 0.0;
        // A region without width or height, or with NaN bounds, is skipped on its own; the
        // remaining regions are still filled.
        if (!(r.width() > 0.0) || !(r.height() > 0.0) || !FA::rowsFor(r.y(), r.height(), s, align, n, start))
            continue;
        // Direction and pool start afresh for each region, so no bridge can lead from one region
        // into another.
        bool forward = true;
        QList<QPointF> pool;
        for (int i = 0; i <= n; ++i) {
            const double y = double(i) * s + start;
            if (y >= r.bottom())
                break;
            const QList<double> xs = FA::intersectLines(region.edges, y);
            // A skipped row leaves the pool as it was, so a later row may still link to those ends
            // if they are within reach.
            if (xs.size() < 2)
                continue;
            QList<QPointF> ends;
            FA::traverseRow(xs, y, forward, [&](const QPointF& a, const QPointF& b) {
                // Only the nearest end is tried; if its bridge is refused, the span starts
                // unlinked even when another end is in reach. Pool, edges and a are all in rotated
                // coordinates here, and points are mapped back only when written.
                const int best = plainNearest(pool, a, FA::kBridgeReach * s);
                if (best >= 0 && plainBridge(region.edges, pool.at(best), a, s)) {
                    hatch.moveTo(back.map(pool.at(best)));
                    hatch.lineTo(back.map(a));
                    // An end can be linked once. It is removed after its last use, since removal
                    // shifts the indexes behind it.
                    pool.removeAt(best);
                }
                hatch.moveTo(back.map(a));
                hatch.lineTo(back.map(b));
                ends.append(b);
            });
            // The new ends are collected separately and swapped in after the row, so a span cannot
            // link to another span of its own row. Ends left unused are dropped here.
            pool = ends;
            forward = !forward;
        }
    }
    return hatch;
}

// Concave on purpose: at angle 0 a row below y = 6 crosses one span from 0 to 30, while a row
// between 6 and 20 crosses two, 0 to 10 and 20 to 30.
QPainterPath notchedU()
{
    QPainterPath p;
    p.addPolygon(QPolygonF({QPointF(0, 0), QPointF(30, 0), QPointF(30, 20), QPointF(20, 20),
                            QPointF(20, 6), QPointF(10, 6), QPointF(10, 20), QPointF(0, 20)}));
    p.closeSubpath();
    return p;
}

// Three parts that do not touch. At angle 0 a row at y = 5 crosses all of them, giving three spans
// in a parallel fill, whereas the bow fill handles the parts as separate regions.
QPainterPath islands()
{
    QPainterPath p = rect(0, 0, 10, 10);
    p.addPath(rect(14.3, 2.1, 7, 12));
    p.addEllipse(QPointF(40, 5), 6, 4);
    return p;
}

} // namespace

// Whole fills are compared first, then the helpers beneath them one by one. Expected values come
// from the plain code or from Qt at run time, so nothing needs updating when shapes or spacings
// change.
class TestFillEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void scanFillsMatchThePlainRoads_data()
    {
        QTest::addColumn<QPainterPath>("outline");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("inset");
        QTest::addColumn<bool>("centred");
        const QList<QPair<const char*, QPainterPath>> shapes = {
            {"square", square(20)},
            {"star", starWithHole(40, 20.0, 15.0, 5.0, 24)},
            {"notch", notchedU()},
            {"islands", islands()},
        };
        // Four shapes, three spacings, five angles and two insets make 120 rows. Centred alignment
        // is tied to 15 degrees, which gives it 24 of them without doubling the table.
        for (const auto& shape : shapes) {
            for (double spacing : {0.05, 0.37, 1.0}) {
                for (double angle : {0.0, 15.0, 90.0, 133.7, -30.0}) {
                    for (double inset : {0.0, 0.6}) {
                        const bool centred = angle == 15.0;
                        QTest::addRow("%s s=%g a=%g i=%g", shape.first, spacing, angle, inset)
                            << shape.second << spacing << angle << inset << centred;
                    }
                }
            }
        }
    }

    void scanFillsMatchThePlainRoads()
    {
        QFETCH(QPainterPath, outline);
        QFETCH(double, spacing);
        QFETCH(double, angle);
        QFETCH(double, inset);
        QFETCH(bool, centred);
        const FillAlign align = centred ? FillAlignCenter : FillAlignEdge;
        for (bool bidirectional : {true, false}) {
            QPainterPath rows;
            plainRows(rows, outline, spacing, angle, inset, bidirectional, align);
            // Two empty paths would compare equal, so the reference must have drawn something.
            QVERIFY(!rows.isEmpty());
            const QPainterPath parallel = FA::parallelFill(outline, spacing, angle, inset, bidirectional, align);
            // Compared before the hashes because a differing count says more in a failure message
            // than two differing digests.
            QCOMPARE(parallel.elementCount(), rows.elementCount());
            QCOMPARE(elementHash(parallel), elementHash(rows));

            FillParams params;
            params.type = FillParams::Cross;
            params.spacing = spacing;
            params.angle = angle;
            params.inset = inset;
            params.direction = bidirectional ? 1 : 0;
            params.align = align;
            // Rows is deliberately not cleared: the second direction is appended to the first. A
            // cross fill must therefore yield all rows at angle, followed by all rows at angle +
            // 90.
            plainRows(rows, outline, spacing, angle + 90.0, inset, bidirectional, align);
            QCOMPARE(elementHash(FA::generate(outline, params)), elementHash(rows));
        }
        const QPainterPath bow = plainBow(outline, spacing, angle, inset, align);
        QVERIFY(!bow.isEmpty());
        const QPainterPath fast = FA::bowFill(outline, spacing, angle, inset, true, align);
        QCOMPARE(fast.elementCount(), bow.elementCount());
        QCOMPARE(elementHash(fast), elementHash(bow));
    }

    // Random pools and bridges, many of them at the edge of reach or of the
    // region, where a shortcut would first go wrong.
    void poolsAndBridgesMatchThePlainTests()
    {
        // A fixed seed gives the same sequence on each run, so a failing trial can be repeated.
        QRandomGenerator rng(45);
        const QPainterPath outline = starWithHole(30, 10.0, 6.0, 2.5, 16);
        const QList<FA::Component> components = FA::splitComponentsClipper(outline);
        const QList<FA::BowRegion> regions = FA::bowRegions(components, QTransform().rotate(-20.0));
        QCOMPARE(regions.size(), 1);
        const QList<QLineF>& edges = regions.first().edges;
        const FA::EdgeBands bands(edges);
        const FA::EdgeBands spanned(edges, true);
        const double spacing = 0.3;
        const double reach = FA::kBridgeReach * spacing;
        int allowed = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            const QPointF a(rng.bounded(24.0) - 12.0, rng.bounded(24.0) - 12.0);
            QList<QPointF> pool;
            // Between 0 and 5 points, so an empty pool, where the answer must be -1, comes up as
            // well.
            const int size = int(rng.bounded(6));
            // The second kind fills a square around a with half-width reach. Its corners lie
            // beyond reach, so about a fifth of those points should be turned down.
            for (int k = 0; k < size; ++k) {
                // Either exactly reach away along an axis or somewhere near.
                if (rng.bounded(4) == 0)
                    pool.append(a + QPointF(rng.bounded(2) ? reach : -reach, 0.0));
                else
                    pool.append(a + QPointF(rng.bounded(2 * reach) - reach, rng.bounded(2 * reach) - reach));
            }
            // The twin is as far from a as the first point, so the lower index has to win. Code
            // that let a later equal distance replace the best would return the twin instead.
            if (size > 1 && rng.bounded(3) == 0)
                pool.append(pool.first()); // an equally near twin
            QCOMPARE(FA::nearestPoolPoint(pool, a, reach), plainNearest(pool, a, reach));
            for (const QPointF& from : std::as_const(pool)) {
                const bool plain = plainBridge(edges, from, a, spacing);
                QCOMPARE(FA::bowBridgeAllowed(bands, from, a, spacing), plain);
                QCOMPARE(FA::bowBridgeAllowed(spanned, from, a, spacing), plain);
                QCOMPARE(FA::bowBridgeAllowed(edges, from, a, spacing), plain);
                allowed += plain ? 1 : 0;
            }
        }
        QVERIFY(allowed > 1000); // both answers were exercised
    }

    // Bridges between pairs of rows, as a fill asks them: many from one row
    // pair (the cache's strips are reused), rows that straddle two bands,
    // and points on, near and beyond the outline.
    void cachedBridgesMatchThePlainTest_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("spacing");
        QTest::newRow("star 20 deg") << -20.0 << 0.3;
        QTest::newRow("star 0 deg, fine") << 0.0 << 0.05;
        QTest::newRow("star 90 deg, coarse") << 90.0 << 1.1;
    }
    void cachedBridgesMatchThePlainTest()
    {
        QFETCH(double, angle);
        QFETCH(double, spacing);
        QRandomGenerator rng(451);
        const QPainterPath outline = starWithHole(30, 10.0, 6.0, 2.5, 16);
        const QList<FA::BowRegion> regions =
            FA::bowRegions(FA::splitComponentsClipper(outline), QTransform().rotate(angle));
        QCOMPARE(regions.size(), 1);
        const QList<QLineF>& edges = regions.first().edges;
        const FA::EdgeBands spanned(edges, true);
        const FA::EdgeBands bands(edges);
        // The caches live through the whole row loop, so strips kept from earlier row pairs are
        // still there when later ones ask. Each cache is used with one EdgeBands object only, and
        // the nudged queries have their own so that their odd heights do not mix with the exact
        // ones.
        FA::BridgeCache spannedCache;
        FA::BridgeCache cache;
        FA::BridgeCache nudgedCache;
        const double reach = FA::kBridgeReach * spacing;
        int allowed = 0;
        int refused = 0;
        // Summing up y is harmless here, as the reference and the code under test receive the very
        // same value.
        for (double y = -11.0; y < 11.0; y += spacing) {
            const QList<double> above = FA::intersectLines(edges, y - spacing);
            const QList<double> here = FA::intersectLines(edges, y);
            QList<QPointF> from;
            QList<QPointF> to;
            for (double x : above)
                from.append(QPointF(x, y - spacing));
            for (double x : here)
                to.append(QPointF(x, y));
            for (int k = 0; k < 6; ++k) {
                from.append(QPointF(rng.bounded(24.0) - 12.0, y - spacing));
                to.append(QPointF(rng.bounded(24.0) - 12.0, y));
            }
            for (const QPointF& a : std::as_const(to)) {
                for (const QPointF& b : std::as_const(from)) {
                    // Uses the same strict limit as plainNearest, so only bridges that a fill
                    // could ask for are tested.
                    if (QLineF(a, b).length() >= reach)
                        continue;
                    const bool plain = plainBridge(edges, b, a, spacing);
                    QCOMPARE(FA::bowBridgeAllowed(spanned, spannedCache, b, a, spacing), plain);
                    QCOMPARE(FA::bowBridgeAllowed(bands, cache, b, a, spacing), plain);
                    // An end that came back through a rotation, as the
                    // iterator's pool points do: a unit in the last place off.
                    const QPointF nudged(b.x(), std::nextafter(b.y(), rng.bounded(2) ? 1e9 : -1e9));
                    // The expected answer is computed again for the nudged point instead of
                    // reusing plain, because even so small a shift may change which edges a
                    // sample's row crosses.
                    QCOMPARE(FA::bowBridgeAllowed(spanned, nudgedCache, nudged, a, spacing),
                             plainBridge(edges, nudged, a, spacing));
                    (plain ? allowed : refused) += 1;
                }
            }
        }
        QVERIFY(allowed > 20);
        QVERIFY(refused > 20);
    }

    // The sorted bands of the containment test against Qt's own, on the
    // wave fill's kind of region and on points at vertex heights, on edges,
    // at band limits and far off, under both fill rules.
    void containmentMatchesQt_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QPainterPath star = starWithHole(40, 10.0, 6.0, 2.5, 16);
        QPainterPathStroker stroker;
        stroker.setWidth(0.4);
        QTest::newRow("star even-odd") << star;
        QTest::newRow("star and stroke") << star.united(stroker.createStroke(star));
        QPainterPath winding = starWithHole(25, 8.0, 3.0, 1.0, 12);
        winding.addRect(-4, -4, 8, 8);
        winding.setFillRule(Qt::WindingFill);
        QTest::newRow("overlapping, winding") << winding;
        // Near 1e5 neighbouring doubles lie about 1.5e-11 apart, far coarser than near zero, so
        // rounding shows sooner. The polygon is also left open, so its last side is implied by
        // Qt's closing rule.
        QPainterPath far;
        far.addPolygon(QPolygonF({QPointF(1e5, 3), QPointF(1e5 + 7, 3.5), QPointF(1e5 + 2, 9),
                                  QPointF(1e5 + 5, 20), QPointF(1e5 - 3, 11)}));
        QTest::newRow("far off the origin") << far;
    }
    void containmentMatchesQt()
    {
        QFETCH(QPainterPath, path);
        const FA::PathContainment region(path);
        const QRectF r = path.boundingRect();
        QRandomGenerator rng(4545);
        QList<double> ys;
        QList<double> xs;
        // The two lists run in parallel: index i must name the same element in both, as kinds 2
        // and 3 below rely on it.
        for (int i = 0; i < path.elementCount(); ++i) {
            ys.append(path.elementAt(i).y);
            xs.append(path.elementAt(i).x);
        }
        int inside = 0;
        for (int trial = 0; trial < 40000; ++trial) {
            // The margin of 1 on each side brings in points outside the bounds. Kind 0 keeps this
            // random point unchanged.
            double x = r.left() - 1.0 + rng.bounded(r.width() + 2.0);
            double y = r.top() - 1.0 + rng.bounded(r.height() + 2.0);
            const int kind = int(rng.bounded(4));
            if (kind == 1)
                y = ys.at(rng.bounded(int(ys.size())));
            if (kind == 2) {
                const int i = rng.bounded(int(xs.size()));
                x = xs.at(i);
                y = ys.at(i);
            }
            if (kind == 3) {
                // On the segment between two consecutive elements.
                const int i = 1 + rng.bounded(int(xs.size()) - 1);
                // The two elements may belong to different subpaths, in which case the point lies
                // on no edge. That does no harm, since Qt's answer for the same point is the
                // expected one.
                const double t = rng.generateDouble();
                x = xs.at(i - 1) + (xs.at(i) - xs.at(i - 1)) * t;
                y = ys.at(i - 1) + (ys.at(i) - ys.at(i - 1)) * t;
            }
            const QPointF p(x, y);
            const bool qt = path.contains(p);
            QCOMPARE(region.contains(p), qt);
            inside += qt ? 1 : 0;
        }
        QVERIFY(inside > 1000);
        QCOMPARE(region.contains(QPointF(qQNaN(), r.center().y())), path.contains(QPointF(qQNaN(), r.center().y())));
    }

    void rotationMapGivesTheTransformsPoints()
    {
        QRandomGenerator rng(7);
        // Quarter turns have exact sines and cosines, the others do not. 360 and 1e-9 are close to
        // no rotation without being given as zero, where a shortcut for the identity could be
        // taken wrongly.
        for (double angle : {0.0, 15.0, 90.0, 180.0, 270.0, -133.7, 360.0, 1e-9}) {
            const QTransform t = QTransform().rotate(angle);
            const FA::RotationMap map(t);
            for (int k = 0; k < 2000; ++k) {
                const QPointF p(rng.bounded(2e5) - 1e5, rng.bounded(2e5) - 1e5);
                QVERIFY2(sameBits(map.map(p), t.map(p)), qPrintable(QString::number(angle)));
            }
            // Negative zero shows which formula ran: an identity that passes x through keeps the
            // sign, while a sum such as x * 1 + y * 0 turns it into +0.0.
            QVERIFY(sameBits(map.map(QPointF(-0.0, 0.0)), t.map(QPointF(-0.0, 0.0))));
        }
    }
};

// Runs without a GUI application, so the test needs no display; painter paths and transforms do
// not require one.
QTEST_GUILESS_MAIN(TestFillEquivalence)
#include "tst_fillequivalence.moc"
