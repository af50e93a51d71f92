/*
 * Feeds short Gerber texts held in memory to GerberParser::parseContent and checks the returned
 * result: its elements, combined path, bounds, counts and warnings, or its error. Many tests come
 * in pairs, where a slot ending in _data fills a table and the slot of the same name runs once for
 * each row. Expected geometry is in millimetres with Y pointing down, so a point at y = 2 in the
 * text is expected at -2. No state passes between tests except the constant texts at the top; each
 * parse starts from its own text.
 */
#include "document/pathutils.h"
#include "import/gerberparser.h"
#include "import/readerpaths.h"

#include <QtTest>

namespace {

// Files that name no unit are read in inches: fixtures about other things
// name theirs.
const QByteArray kMm = "%MOMM*%\n";
// The reference track (1, 2), (3, 2), (3, 4) that layerName, encodingsReadAlike and wordForms
// compare against. It names no number format, and the tests expect X1000000 to read as 1, that is
// with six decimals. It is built from kMm, so it has to stay below it: globals in one source file
// are initialised from top to bottom.
const QByteArray kLShape = kMm + "X1000000Y2000000D02*\nX3000000Y2000000D01*\nX3000000Y4000000D01*\nM02*\n";

// Measures the distance between the points rather than each coordinate. The comparison is strict
// and false for NaN, so a broken coordinate fails the check.
bool near(const QPointF& a, const QPointF& b, double tol = 1e-9) { return QLineF(a, b).length() < tol; }

// Compares two opposite corners, which also works for boxes of no width or no height such as those
// of straight tracks. For a QRectF the bottom right corner is exactly x + width, y + height.
bool nearRect(const QRectF& a, const QRectF& b)
{
    return near(a.topLeft(), b.topLeft(), 1e-6) && near(a.bottomRight(), b.bottomRight(), 1e-6);
}

QString describe(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The empty source name makes the parser fall back to the layer name GBR, which lShapedTrack
// relies on.
ReaderResult parse(const QByteArray& text) { return GerberParser::parseContent(text, QString()); }

// Odd-even area of a path, its curves flattened finely: a ring inside an
// odd number of others is a hole.
double areaOf(const QPainterPath& path)
{
    // The rings are gathered before any is measured, because the sign of each depends on all the
    // others.
    QList<QPolygonF> rings;
    for (const QList<QPointF>& points : PathUtils::pathToPoints(path))
        rings << QPolygonF(points);
    double sum = 0;
    // Both loops walk this one list as const, so nothing detaches it and the address comparison
    // below reliably skips the ring itself.
    for (const QPolygonF& ring : std::as_const(rings)) {
        double a = 0;
        for (qsizetype i = 0; i < ring.size(); ++i) {
            const QPointF& p = ring.at(i);
            // The modulo joins the last point to the first. If the path already repeats its first
            // point at the end, the extra edge has no length and adds zero.
            const QPointF& q = ring.at((i + 1) % ring.size());
            a += p.x() * q.y() - q.x() * p.y();
        }
        // Counts the other rings around this one by its first point alone, so the rings are taken
        // not to cross, and a ring needs at least one point.
        int depth = 0;
        for (const QPolygonF& other : std::as_const(rings))
            depth += &other != &ring && other.containsPoint(ring.first(), Qt::OddEvenFill) ? 1 : 0;
        // The cross products add up to twice the area, with a sign that depends on the winding;
        // abs drops it and the depth decides instead. For a circle of radius 2 with a hole of
        // radius 1, the outer ring has depth 0 and adds 4 pi, the inner has depth 1 and takes pi
        // away, leaving 3 pi.
        sum += (depth % 2 ? -1 : 1) * std::abs(a) / 2;
    }
    return sum;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them. QFETCH looks columns up
// by name at run time, so a column renamed or retyped in a _data slot must be changed in its
// partner too; the compiler does not notice a mismatch.
class TestGerberParser : public QObject
{
    Q_OBJECT
private slots:
    // One move and two draws that join end to end have to come back as a single polyline, not as
    // two separate lines.
    void lShapedTrack()
    {
        const ReaderResult r = parse(kLShape);
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.format, QStringLiteral("GBR"));
        QCOMPARE(g.elements.size(), 1);
        // The centre is the middle of the bounds: x from 1 to 3 and y from -4 to -2 give (2, -3).
        const ImportGeometry::Element& e = g.elements.first();
        QCOMPARE(e.type, int(ImportGeometry::Element::Polyline));
        // Artwork is Y-up: the track lies above the origin on screen.
        QVERIFY(near(e.center, QPointF(2, -3)));
        // One move and two lines: the corner shared by both draws is stored once.
        QCOMPARE(g.combinedPath.elementCount(), 3);
        QVERIFY(near(g.combinedPath.elementAt(0), QPointF(1, -2)));
        QVERIFY(near(g.combinedPath.elementAt(1), QPointF(3, -2)));
        QVERIFY(near(g.combinedPath.elementAt(2), QPointF(3, -4)));
        QCOMPARE(g.polylineCount, 1);
        QCOMPARE(g.layerNames, QStringList{QStringLiteral("GBR")});
    }

    void unitsAndFormat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QRectF>("bounds");
        // The aperture is sized while millimetres are in force and must stay 0.5 mm. Only the
        // coordinate read after %MOIN is in inches: X10000 with four decimals is 1 inch, so the
        // circle starts at 25.4 - 0.25.
        QTest::newRow("inch after aperture keeps its size")
            << QByteArray("%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\n%MOIN*%\nD10*\nX10000Y0D03*\n")
            << QRectF(25.4 - 0.25, -0.25, 0.5, 0.5);
        // Here the unit comes first, so 0.1 becomes 2.54 mm and the radius 1.27 mm around (25.4,
        // -25.4).
        QTest::newRow("inch before aperture scales it")
            << QByteArray("%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\nX10000Y10000D03*\n")
            << QRectF(25.4 - 1.27, -25.4 - 1.27, 2.54, 2.54);
        // Three decimals: the line runs from (1, 1) to (2, 2), and with y negated its top is at
        // -2.
        QTest::newRow("millimetres") << QByteArray("%FSLAX33Y33*%%MOMM*%\nX1000Y1000D02*\nX2000Y2000D01*\n")
                                     << QRectF(1, -2, 1, 1);
        // Each value is added to the last position: (1, 1), then x + 1 gives (2, 1), then y + 1
        // gives (2, 2). The box equals that of the absolute row above.
        QTest::newRow("incremental") << QByteArray("%FSLIX33Y33*%%MOMM*%\nX1000Y1000D02*\nX1000D01*\nY1000D01*\n")
                                     << QRectF(1, -2, 1, 1);
        // Reading stops at the point, so X1.5 is the integer 1, which three decimals turn into
        // 0.001. The line then reaches x = 2, a width of 1.999.
        QTest::newRow("decimal point cuts the value")
            << QByteArray("%FSLAX33Y33*%%MOMM*%\nX1.5Y0D02*\nX2000Y2000D01*\n") << QRectF(0.001, -2, 1.999, 2);
        // With two integer and four decimal digits a value has six digits: X1 is filled up to
        // 100000 and reads as 10, X2 as 20.
        QTest::newRow("trailing zeros omitted, padded on the right")
            << QByteArray("%FSTAX24Y24*%\n%MOMM*%\nX1Y1D02*\nX2Y1D01*\nX2Y2D01*\n") << QRectF(10, -20, 10, 10);
        // The sign is not one of the digits: -1 is padded to -10000 and, with three decimals,
        // reads as -10.
        QTest::newRow("trailing zeros with sign") << QByteArray("%FSTAX23Y23*%%MOMM*%\nX-1Y-1D02*\nX+1Y+1D01*\n")
                                                  << QRectF(-10, -10, 20, 20);
        // The older word forms of %MOIN and %MOMM.
        QTest::newRow("G70 inches") << QByteArray("G70*\n%FSLAX24Y24*%\nX0Y0D02*\nX10000Y10000D01*\n")
                                    << QRectF(0, -25.4, 25.4, 25.4);
        // The later word wins: the same draw measures 1 mm here and 25.4 mm in the row above.
        QTest::newRow("G71 millimetres after G70")
            << QByteArray("G70*\nG71*\n%FSLAX24Y24*%\nX0Y0D02*\nX10000Y10000D01*\n") << QRectF(0, -1, 1, 1);
        QTest::newRow("G70 scales later apertures")
            << QByteArray("%FSLAX24Y24*%\nG70*\n%ADD10C,0.1*%\nD10*\nX0Y0D03*\n") << QRectF(-1.27, -1.27, 2.54, 2.54);
        // Words end at the asterisk and blocks at the percent sign, wherever
        // the lines break.
        QTest::newRow("commands split across lines")
            << QByteArray("%FSLA\nX33Y33*%\n%MO\r\nIN*%\nX1000Y10\n00D02*\nX2000\nY2000D0\n1*\n")
            << QRectF(25.4, -50.8, 25.4, 25.4);
        // Both commands share one pair of percent signs and are parted only by the asterisk. If
        // the second were missed, the unit would go unread.
        QTest::newRow("two commands in one block")
            << QByteArray("%FSLAX33Y33*MOIN*%\nX1000Y1000D02*\nX2000Y2000D01*\n") << QRectF(25.4, -50.8, 25.4, 25.4);
    }
    void unitsAndFormat()
    {
        QFETCH(QByteArray, text);
        QFETCH(QRectF, bounds);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(nearRect(r.geometry.bounds, bounds), qPrintable(describe(r.geometry.bounds)));
    }

    // The type column is 1 for a circle and 0 for any other shape. A pathElements of -1 means the
    // count is not checked, as for shapes with curves.
    void flashes_data()
    {
        QTest::addColumn<QByteArray>("aperture");
        QTest::addColumn<int>("type");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("pathElements");
        QTest::newRow("circle") << QByteArray("ADD10C,0.5") << 1 << QSizeF(0.5, 0.5) << -1;
        // The hole changes neither the type nor the size: the flash still counts as a circle of
        // 0.5.
        QTest::newRow("circle with hole") << QByteArray("ADD11C,0.5X0.2") << 1 << QSizeF(0.5, 0.5) << -1;
        QTest::newRow("rectangle") << QByteArray("ADD12R,1X0.5") << 0 << QSizeF(1, 0.5) << 5;
        QTest::newRow("obround") << QByteArray("ADD13O,1X0.5") << 0 << QSizeF(1, 0.5) << -1;
        // A polygon's path holds its vertices plus the point that closes it, hence 7 for six
        // corners and 4 for the triangle below.
        QTest::newRow("hexagon") << QByteArray("ADD14P,1X6") << 0 << QSizeF(std::sqrt(3.0) / 2, 1) << 7;
        // Fewer than three vertices are raised to three. A triangle on a circle of radius 0.5 is
        // 1.5 radii high, 0.75, and sqrt(3) radii wide, about 0.866.
        QTest::newRow("two vertices make a triangle") << QByteArray("ADD16P,1X2") << 0
                                                      << QSizeF(std::sqrt(3.0) / 2, 0.75) << 4;
        // The vertex count comes from the file: capped at the format's 12.
        QTest::newRow("vertex count capped") << QByteArray("ADD17P,1X2000000000") << 0 << QSizeF(1, 1) << 13;
    }
    void flashes()
    {
        QFETCH(QByteArray, aperture);
        QFETCH(int, type);
        QFETCH(QSizeF, size);
        QFETCH(int, pathElements);
        // Takes the two digits after ADD, so ADD10C,0.5 gives 10. Every row therefore needs an
        // aperture number of exactly two digits.
        const QByteArray number = aperture.mid(3, 2);
        const ReaderResult r = parse("%MOMM*%\n%" + aperture + "*%\nD" + number + "*\nX0Y0D03*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const ImportGeometry::Element& e = r.geometry.elements.first();
        QCOMPARE(e.type, type);
        // A flash falls under exactly one of the two counters: circles under circleCount, all the
        // other shapes in this table under polylineCount.
        QCOMPARE(r.geometry.circleCount, type == 1 ? 1 : 0);
        QCOMPARE(r.geometry.polylineCount, type == 1 ? 0 : 1);
        QVERIFY2(qAbs(e.localBounds.width() - size.width()) < 1e-6
                     && qAbs(e.localBounds.height() - size.height()) < 1e-6,
                 qPrintable(describe(e.localBounds)));
        if (pathElements >= 0)
            QCOMPARE(e.localPath.elementCount(), pathElements);
    }

    // A flashed macro is drawn as its primitives together: on adds, off
    // takes away, each turned about the macro's origin (file units, Y up;
    // the bounds are the scene's, Y down).
    void macroFlashes_data()
    {
        // The macro column is the body between the macro's name and the closing percent sign, with
        // primitives parted by asterisks.
        QTest::addColumn<QByteArray>("macro");
        // Appended directly to the macro's name, so it brings its own leading comma. With ,1X4 the
        // variables are $1 = 1 and $2 = 4; then $3=1+$1x2 gives 3 and ($2+2)/2 gives 3, a square
        // of area 9.
        QTest::addColumn<QByteArray>("parameters");
        // The area shows whether holes and overlaps are handled, the bounds whether the shape sits
        // in the right place; either check alone would let some mistakes through.
        QTest::addColumn<double>("area");
        QTest::addColumn<QRectF>("bounds");
        const double s = std::sqrt(2.0);
        QTest::newRow("circle") << QByteArray("1,1,2,0,0") << QByteArray() << M_PI << QRectF(-1, -1, 2, 2);
        // A quarter turn takes the centre (3, 0) to (0, 3), which is (0, -3) in the scene, so the
        // box runs from y = -4 to -2.
        QTest::newRow("circle turned about the origin")
            << QByteArray("1,1,2,3,0,90") << QByteArray() << M_PI << QRectF(-1, -4, 2, 2);
        // The ends are cut square at the start and end points: 4 long and 1 wide gives area 4, and
        // the box does not reach past x = 0 or 4.
        QTest::newRow("vector line") << QByteArray("20,1,1,0,0,4,0,0") << QByteArray() << 4.0
                                     << QRectF(0, -0.5, 4, 1);
        QTest::newRow("vector line, old code, turned")
            << QByteArray("2,1,1,0,0,4,0,90") << QByteArray() << 4.0 << QRectF(-0.5, -4, 1, 4);
        // The shape is 4 x 2 around (1, 1), so x runs from -1 to 3 and y from 0 to 2, which is -2
        // to 0 in the scene.
        QTest::newRow("centre line") << QByteArray("21,1,4,2,1,1,0") << QByteArray() << 8.0 << QRectF(-1, -2, 4, 2);
        // The centre (5, 0) swings round to about (3.54, 3.54), and the turned square reaches
        // sqrt(2) from it on each side. Turning it about its own centre would leave it at x = 5.
        QTest::newRow("centre line turned about the origin, not its centre")
            << QByteArray("21,1,2,2,5,0,45") << QByteArray() << 4.0
            << QRectF(5 / s - s, -5 / s - s, 2 * s, 2 * s);
        // The point given is the lower left corner in artwork coordinates: from (1, 1) the shape
        // reaches (3, 2), so its top in the scene is at -2.
        QTest::newRow("lower-left line") << QByteArray("22,1,2,1,1,1,0") << QByteArray() << 2.0
                                         << QRectF(1, -2, 2, 1);
        // The 3 counts the sides, so four points follow, the last repeating the first, and then
        // the rotation. The triangle is half of a 2 x 2 square.
        QTest::newRow("outline") << QByteArray("4,1,3,0,0,2,0,2,2,0,0,0") << QByteArray() << 2.0
                                 << QRectF(0, -2, 2, 2);
        QTest::newRow("polygon, first vertex on the x axis")
            << QByteArray("5,1,4,0,0,2,0") << QByteArray() << 2.0 << QRectF(-1, -1, 2, 2);
        // The square of the row above turned by 45 degrees has upright sides of sqrt(2): the area
        // stays 2 while the box shrinks.
        QTest::newRow("polygon turned") << QByteArray("5,1,4,0,0,2,45") << QByteArray() << 2.0
                                        << QRectF(-1 / s, -1 / s, s, s);
        // Rings of 10/8 and 6/4 mm, crosshair 12 x 0.5 mm: the bars cross
        // each ring four times.
        QTest::newRow("moire") << QByteArray("6,0,0,10,1,1,2,0.5,12,0") << QByteArray()
                               << 14 * M_PI + (2 * 6 - 0.25) - 4.0 << QRectF(-6, -6, 12, 12);
        // The gaps take the circle's points on the axes.
        const double reach = std::sqrt(25 - 0.25);
        // The ring of diameters 10 and 8 has area 9 pi. Each gap is 1 wide and takes slightly more
        // than 1 because the ring's edges are curved, 4.008 for all four. The gap's edge lies 0.5
        // off the axis and meets the outer circle at sqrt(25 - 0.25), about 4.975, which is how
        // far the shape still reaches.
        QTest::newRow("thermal") << QByteArray("7,0,0,10,8,1,0") << QByteArray() << 9 * M_PI - 4.008
                                 << QRectF(-reach, -reach, 2 * reach, 2 * reach);
        // The second circle has exposure 0 and is taken out of the first: 4 pi - pi. The bounds
        // stay those of the outer circle.
        QTest::newRow("exposure off cuts a hole") << QByteArray("1,1,4,0,0*1,0,2,0,0") << QByteArray() << 3 * M_PI
                                                  << QRectF(-2, -2, 4, 4);
        // Two bars of area 8 share a 2 x 2 square, so the union is 8 + 8 - 4 = 12.
        QTest::newRow("overlapping primitives count once")
            << QByteArray("21,1,4,2,0,0,0*21,1,2,4,0,0,0") << QByteArray() << 12.0 << QRectF(-2, -2, 4, 4);
        // x binds before +; parentheses first.
        QTest::newRow("parameters and arithmetic")
            << QByteArray("$3=1+$1x2*21,1,$3,($2+2)/2,0,0,0") << QByteArray(",1X4") << 9.0
            << QRectF(-1.5, -1.5, 3, 3);
        // Primitive 0 is a comment running to its asterisk; its commas must not be read as values.
        // The rectangle after it is 2 x 3.
        QTest::newRow("comment with commas") << QByteArray("0 width, height*21,1,$1,$2,0,0,0")
                                             << QByteArray(",2X3") << 6.0 << QRectF(-1, -1.5, 2, 3);
    }
    void macroFlashes()
    {
        QFETCH(QByteArray, macro);
        QFETCH(QByteArray, parameters);
        QFETCH(double, area);
        QFETCH(QRectF, bounds);
        const ReaderResult r = parse("%FSLAX33Y33*%\n%MOMM*%\n%AMSHAPE*" + macro + "*%\n%ADD20SHAPE" + parameters
                                     + "*%\nD20*\nX0Y0D03*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        // The text names its unit, so the warning about assumed inches cannot appear either, and
        // the list has to be empty.
        QVERIFY(r.geometry.warnings.isEmpty());
        const ImportGeometry::Element& e = r.geometry.elements.first();
        // The tolerance is relative, half a percent, since flattened curves enclose a slightly
        // different area than the exact formulas.
        QVERIFY2(qAbs(areaOf(e.localPath) - area) < 0.005 * area, qPrintable(QString::number(areaOf(e.localPath))));
        // The local bounds are relative to the element's centre, so they are moved back to the
        // scene before comparing.
        const QRectF box = e.localBounds.translated(e.center);
        QVERIFY2(QLineF(box.topLeft(), bounds.topLeft()).length() < 1e-3
                     && QLineF(box.bottomRight(), bounds.bottomRight()).length() < 1e-3,
                 qPrintable(describe(box)));
    }

    // A macro's values are in the file's unit; a name starting like a
    // standard template is still the macro's.
    void macroInInches()
    {
        // $1 is .5 inch, a diameter of 12.7 mm, centred at 1 inch: the left edge is at 25.4 -
        // 6.35. The value is written without a leading zero, and the name starts with the C of the
        // standard circle.
        const ReaderResult r = parse("%FSLAX24Y24*%\n%MOIN*%\n%AMCIRCLE*1,1,$1,0,0*%\n%ADD11CIRCLE,.5*%\nD11*\n"
                                     "X10000Y0D03*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(nearRect(r.geometry.bounds, QRectF(25.4 - 6.35, -6.35, 12.7, 12.7)),
                 qPrintable(describe(r.geometry.bounds)));
    }

    // Flashes of an unreadable macro or an undefined aperture are left out
    // and the import says how many.
    void unreadableFlashesAreTold_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("warning");
        // Holds one readable flash so that the import succeeds, and names the unit so that the
        // flash warning is the only one.
        const QByteArray head = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,1*%\nD10*\nX0Y0D03*\n";
        // The first placeholder takes the number of flashes left out, the second the names of
        // their apertures; the two arg calls fill them in that order.
        const QString told = QStringLiteral("Gerber 文件中有 %1 个 Flash 的光圈未定义或无法读取（%2），未导入");
        // Flashes are counted one by one while their aperture is named once: two flashes of D20
        // give 2 and a single D20.
        QTest::newRow("unknown primitive") << head + "%AMODD*9,1,2*%\n%ADD20ODD*%\nD20*\nX5000Y0D03*\nX9000Y0D03*\n"
                                           << told.arg(2).arg(QStringLiteral("D20"));
        QTest::newRow("number missing") << head + "%AMSHORT*21,1,2*%\n%ADD20SHORT*%\nD20*\nX5000Y0D03*\n"
                                        << told.arg(1).arg(QStringLiteral("D20"));
        // The multiplication in $1x has no right-hand side, so the value cannot be worked out and
        // the whole macro counts as unreadable.
        QTest::newRow("unreadable expression")
            << head + "%AMBAD*1,1,$1x,0,0*%\n%ADD20BAD,1*%\nD20*\nX5000Y0D03*\n" << told.arg(1).arg(QStringLiteral("D20"));
        // The loop runs from 0 to 1000 inclusive, giving 1001 primitives, the first count above a
        // thousand. Each one is valid, so only their number can make the macro unreadable.
        QByteArray many = "%AMMANY*";
        for (int k = 0; k <= 1000; ++k)
            many += "1,1,0.1," + QByteArray::number(k) + ",0*";
        QTest::newRow("over a thousand primitives") << head + many + "%\n%ADD20MANY*%\nD20*\nX5000Y0D03*\n"
                                                    << told.arg(1).arg(QStringLiteral("D20"));
        QTest::newRow("a size beyond any board")
            << head + "%AMHUGE*1,1,10000000,0,0*%\n%ADD20HUGE*%\nD20*\nX5000Y0D03*\n" << told.arg(1).arg(QStringLiteral("D20"));
        QTest::newRow("macro never defined") << head + "%ADD21NONE,1*%\nD21*\nX5000Y0D03*\n"
                                             << told.arg(1).arg(QStringLiteral("D21"));
        // D30 is used twice and D31 once: three flashes, with each aperture listed once in the
        // order it was first met.
        QTest::newRow("aperture never defined")
            << head + "D30*\nX5000Y0D03*\nD31*\nX6000Y0D03*\nD30*\nX7000Y0D03*\n"
            << told.arg(3).arg(QStringLiteral("D30、D31"));
        // Seven undefined apertures, D40 to D46, where the warning names the first five and ends
        // with an ellipsis. The count still covers all seven flashes.
        QByteArray seven = head;
        for (int k = 0; k < 7; ++k)
            seven += "D" + QByteArray::number(40 + k) + "*\nX5000Y0D03*\n";
        QTest::newRow("more apertures than named")
            << seven << told.arg(7).arg(QStringLiteral("D40、D41、D42、D43、D44、…"));
    }
    void unreadableFlashesAreTold()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, warning);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Only the flash from the common head remains.
        QCOMPARE(r.geometry.elements.size(), 1);
        QCOMPARE(r.geometry.warnings, QStringList{warning});
    }

    // With no readable flash beside it the import fails instead of warning. The message says 0
    // flashes, so one that was left out is not counted there.
    void unreadableMacroAloneFails()
    {
        const ReaderResult r = parse("%MOMM*%\n%AMMYMACRO*9,1,0.5,0,0*%\n%ADD15MYMACRO*%\nD15*\nX0Y0D03*\n");
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、0 个 Flash、0 个区域）"));
    }

    void arcs_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The number of straight pieces an arc is split into, at five degrees each: 360 / 5 = 72
        // and 90 / 5 = 18. The ten-degree arc is expected in 3 pieces, more than the 2 that
        // five-degree steps would need.
        QTest::addColumn<int>("steps");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("full clockwise circle")
            << kMm + "G02*\nX1000000Y0D02*\nX1000000Y0I-1000000J0D01*\n" << 72 << QRectF(-1, -1, 2, 2);
        QTest::newRow("quarter counter-clockwise")
            << kMm + "G03*\nX1000000Y0D02*\nX0Y1000000I-1000000J0D01*\n" << 18 << QRectF(0, -1, 1, 1);
        QTest::newRow("ten degrees") << kMm + QByteArray("G03*\nX1000000Y0D02*\nX984808Y173648I-1000000J0D01*\n") << 3
                                     << QRectF(0.984808, -0.173648, 0.015192, 0.173648);
        // Two G codes in one word, as some board tools write every arc: the
        // second sets the arc mode for the draw that follows.
        QTest::newRow("G75 and G03 in one word")
            << kMm + "X1000000Y0D02*\nG75G03X0Y1000000I-1000000J0D01*\n" << 18 << QRectF(0, -1, 1, 1);
        QTest::newRow("G54, G02 and a draw in one word")
            << kMm + "%ADD10C,0.1*%\nX1000000Y0D02*\nG54D10*G02X0Y-1000000I-1000000J0D01*\n" << 18
            << QRectF(0, 0, 1, 1);
    }
    void arcs()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, steps);
        QFETCH(QRectF, bounds);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The arc counts once however many pieces it is split into.
        QCOMPARE(r.geometry.arcCount, 1);
        // One move to the start and then one line for each step.
        QCOMPARE(r.geometry.combinedPath.elementCount(), steps + 1);
        QVERIFY2(nearRect(r.geometry.bounds, bounds), qPrintable(describe(r.geometry.bounds)));
    }

    void clockwiseTurnsClockwiseOnScreen()
    {
        // Clockwise from (1, 0) first heads to negative artwork y, which is
        // downwards (positive y) on the Y-down screen.
        const ReaderResult r = parse("G02*\nX1000000Y0D02*\nX0Y-1000000I-1000000J0D01*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        // Element 0 is the start and element 1 the end of the first step. The text names no unit
        // and is read in inches, which changes the size but not the sign checked here.
        QVERIFY(r.geometry.combinedPath.elementAt(1).y > 0);
    }

    // The error texts are compared whole, so the counts in them are part of what is tested.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Gerber 文件内容为空");
        QTest::newRow("blank") << QByteArray(" \r\n\t\n") << QStringLiteral("Gerber 文件内容为空");
        // The draw leaves nothing to import, yet it is still counted as one segment in the
        // message.
        QTest::newRow("draw of no length") << QByteArray("X0Y0D02*\nX0Y0D01*\n")
                                           << QStringLiteral("Gerber 文件中无可导入的图形（共 1 段线、0 个圆弧、0 个 Flash、0 个区域）");
        // This message is expected without the counts that follow it in the neighbouring rows.
        QTest::newRow("flash of no size") << QByteArray("%ADD10C,0*%\nD10*\nX0Y0D03*\n")
                                          << QStringLiteral("Gerber 文件中无可导入的图形");
        QTest::newRow("undefined aperture")
            << QByteArray("D99*\nX0Y0D03*\n")
            << QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、0 个 Flash、0 个区域）");
        // Opening and closing a region counts it, even though a single move encloses nothing.
        QTest::newRow("region counted") << QByteArray("G36*\nX0Y0D02*\nG37*\n")
                                        << QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、0 个 Flash、1 个区域）");
        QTest::newRow("comment text is not drawn")
            << QByteArray("G04 X5Y5D01 X9Y9D01*\nG1*\n")
            << QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、0 个 Flash、0 个区域）");
        // With no D code in force yet, coordinates set the position but draw nothing, so no
        // segment is counted.
        QTest::newRow("coordinates before any D code only move")
            << QByteArray("X100Y100*\nX200Y300*\n")
            << QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、0 个 Flash、0 个区域）");
        // A clear object whose extent cannot be read cannot be cut out:
        // refused rather than imported with its copper left on.
        // A clear ring would be cut as a disc, its hole and all.
        const QByteArray clearHead = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,2*%\n%AMRING*1,1,1,0,0*1,0,0.5,0,0*%\n"
                                     "%ADD20RING*%\n"
                                     "D10*\nX0Y0D03*\n%LPC*%\n";
        // One clear object that cannot be read refuses the whole file, even though the dark flash
        // before it is fine on its own.
        const QString refused = QStringLiteral("Gerber 文件的清除极性图形使用了无法读取的光圈 D%1，无法从图形中扣除，未导入");
        QTest::newRow("clear macro flash with holes") << clearHead + "D20*\nX0Y0D03*\n" << refused.arg(20);
        QTest::newRow("clear track, undefined aperture")
            << clearHead + "D30*\nX0Y0D02*\nX1000Y1000D01*\n" << refused.arg(30);
        // The clear flash is counted, but it only takes away; with nothing dark in the file there
        // is nothing left to import.
        QTest::newRow("only clear drawn")
            << QByteArray("%MOMM*%\n%ADD10C,2*%\n%LPC*%\nD10*\nX0Y0D03*\n")
            << QStringLiteral("Gerber 文件中无可导入的图形（共 0 段线、0 个圆弧、1 个 Flash、0 个区域）");
    }
    void failures()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const ReaderResult r = parse(text);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        // A failed result must carry neither elements nor layers, including the rows where a dark
        // flash was read before the refusal.
        QVERIFY(r.geometry.elements.isEmpty());
        QVERIFY(r.geometry.layerNames.isEmpty());
    }

    // The folder and the last suffix are dropped: hellboard.front.gbr keeps hellboard.front.
    // Without a source the name falls back to GBR.
    void layerName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("layer");
        QTest::newRow("windows path") << QStringLiteral("C:/boards/top.gbr") << QStringLiteral("top");
        QTest::newRow("two suffixes") << QStringLiteral("/b/hellboard.front.gbr") << QStringLiteral("hellboard.front");
        QTest::newRow("none") << QString() << QStringLiteral("GBR");
    }
    void layerName()
    {
        QFETCH(QString, source);
        QFETCH(QString, layer);
        // Calls the parser directly, because the parse helper passes no source name.
        const ReaderResult r = GerberParser::parseContent(kLShape, source);
        QCOMPARE(r.geometry.layerNames, QStringList{layer});
        QCOMPARE(r.geometry.elements.first().layerName, layer);
        QCOMPARE(r.geometry.elements.first().layerIndex, 0);
    }

    void encodingsReadAlike_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The bytes E9 and B5 are not valid UTF-8 here, and the track after the comment must still
        // be read. The space and the letter m also end the hex escapes in the literal.
        QTest::newRow("latin-1 comment") << QByteArray("G04 caf\xE9 \xB5m*\n") + kLShape;
        // Works on a copy, since replace changes its object in place and the shared constant is
        // const.
        QTest::newRow("crlf") << QByteArray(kLShape).replace("\n", "\r\n");
        QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + kLShape;
        QTest::newRow("one line") << QByteArray(kLShape).replace("\n", "");
        // Breaks the text inside numbers and between D and its digits, so D02 becomes D, a line
        // break, then 02. Line breaks therefore have to be dropped before a word is interpreted.
        QTest::newRow("breaks inside words") << QByteArray(kLShape).replace("00", "0\n0").replace("D0", "D\r\n0");
    }
    void encodingsReadAlike()
    {
        QFETCH(QByteArray, text);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The paths are compared directly, without a tolerance of the test's own: both texts hold
        // the same numbers.
        QCOMPARE(r.geometry.combinedPath, parse(kLShape).geometry.combinedPath);
    }

    // Legal geometry the word reading must not drop: a G code followed by
    // coordinates, an aperture select after G54, and the modal D code.
    void wordForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("G01 with coordinates")
            << kMm + "G01X1000000Y2000000D02*\nG01X3000000Y2000000D01*\nG01X3000000Y4000000D01*\n";
        // The last word has coordinates but no D code, and the D01 before it makes it a draw.
        QTest::newRow("D01 stays in force")
            << kMm + "X1000000Y2000000D02*\nX3000000Y2000000D01*\nX3000000Y4000000*\n";
        // After X9Y9D02 the bare coordinates only move, which sets the track's real start. Once
        // D01 has been given, the last bare word draws.
        QTest::newRow("D02 stays in force")
            << kMm + "X9Y9D02*\nX1000000Y2000000*\nX3000000Y2000000D01*\nX3000000Y4000000*\n";
    }
    void wordForms()
    {
        QFETCH(QByteArray, text);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.combinedPath, parse(kLShape).geometry.combinedPath);
        // A stray move or a lost draw would show up as a second element or another path.
        QCOMPARE(r.geometry.elements.size(), 1);
    }

    void g54SelectsAperture()
    {
        const ReaderResult r = parse("%MOMM*%\n%ADD10C,0.5*%\n%ADD11R,1X1*%\nD11*\nG54D10*\nX0Y0D03*\nX5000000Y0*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        // D03 is modal too: the bare coordinates flash again.
        QCOMPARE(r.geometry.elements.size(), 2);
        // D11, a rectangle, was selected first, so two circles show that G54D10 replaced it.
        QCOMPARE(r.geometry.circleCount, 2);
        // A word without coordinates does not repeat the flash.
        const ReaderResult words = parse("%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D03*\n1,1,0.5,0,0*\n");
        QCOMPARE(words.geometry.elements.size(), 1);
    }

    void stepAndRepeat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QRectF>("bounds");
        // The flashed circle is 1 mm wide, so the expected boxes reach 0.5 beyond the outermost
        // centres.
        const QByteArray head = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,1*%\nD10*\n";
        // Centres lie at x = 0 and 10 and at y = 0, 5 and 10, six in all. Adding the radius gives
        // a box of 11 x 11.
        QTest::newRow("2 x 3 block") << head + "%SRX2Y3I10J5*%\nX0Y0D03*\n" << 6 << QRectF(-0.5, -10.5, 11, 11);
        // Y and J are left out: one row, with centres at x = 0, 2 and 4 and a box 4 + 1 wide.
        QTest::newRow("missing count is one") << head + "%SRX3I2*%\nX0Y0D03*\n" << 3 << QRectF(-0.5, -0.5, 5, 1);
        // The flash at (0, 20) comes after the bare SR and is placed once: 2 + 1 elements.
        QTest::newRow("SR without counts ends the block")
            << head + "%SRX2Y1I10J0*%\nX0Y0D03*\n%SR*%\nX0Y20000D03*\n" << 3 << QRectF(-0.5, -20.5, 11, 21);
        // The first block gives x = 0 and 10, the second y = 0 and 10 at x = 5. Two plus two is 4;
        // a block left open would repeat the later flash as well.
        QTest::newRow("a new SR ends the block before it")
            << head + "%SRX2I10*%\nX0Y0D03*\n%SRY2J10*%\nX5000Y0D03*\n" << 4 << QRectF(-0.5, -10.5, 11, 11);
        QTest::newRow("tracks repeat too")
            << head + "%SRX2Y2I10J10*%\nX0Y0D02*\nX1000Y1000D01*\n" << 4 << QRectF(0, -11, 11, 11);
        // The step follows the file's unit: 1 inch moves the copy by 25.4, and with the 2.54 wide
        // circle the box is 27.94 wide.
        QTest::newRow("steps in inches")
            << QByteArray("%FSLAX33Y33*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\n%SRX2I1*%\nX0Y0D03*\n") << 2
                                         << QRectF(-1.27, -1.27, 27.94, 2.54);
    }
    void stepAndRepeat()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, elements);
        QFETCH(QRectF, bounds);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), elements);
        QVERIFY2(nearRect(r.geometry.bounds, bounds), qPrintable(describe(r.geometry.bounds)));
    }

    void stepAndRepeatPastThePointCapFails_data()
    {
        QTest::addColumn<QByteArray>("repeat");
        QTest::newRow("ten billion copies") << QByteArray("%SRX100000Y100000I1J1*%");
        // The product of the counts, 4e18, still fits into 64 bits, but not once it is multiplied
        // by the thousand flashes of the block. A total that wrapped round could slip under the
        // cap.
        QTest::newRow("counts past 64 bits together") << QByteArray("%SRX2000000000Y2000000000I1J1*%");
    }
    void stepAndRepeatPastThePointCapFails()
    {
        QFETCH(QByteArray, repeat);
        QByteArray text = "%MOMM*%\n%ADD10C,1*%\nD10*\n" + repeat + "\n";
        // A thousand different flashes go into the block. The copies asked for could not possibly
        // be made, so the refusal has to come from the counts, before any copying.
        for (int i = 0; i < 1000; ++i)
            text += "X" + QByteArray::number(i * 1000) + "Y0D03*\n";
        const ReaderResult r = parse(text);
        QVERIFY(!r.ok);
        // The number in the message is taken from the reader's own constant, so changing the cap
        // does not break this test.
        QCOMPARE(r.error, QStringLiteral("Gerber 文件的图形点数超过上限（%1 个），无法导入").arg(ReaderPaths::kMaxFilePoints));
    }

    // A clear object takes its area away from what was drawn before it: a
    // region or a flash loses the cleared part, a track's centre line the
    // stretch inside it; the clear object is not drawn itself.
    void clearPolarity_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("elements");
        // Scene points that must still be covered after clearing; the column after this one lists
        // points that must be bare.
        QTest::addColumn<QList<QPointF>>("inside");
        QTest::addColumn<QList<QPointF>>("outside");
        const QByteArray head = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,2*%\n%ADD11C,1*%\n%ADD12R,10X10*%\n";
        const QByteArray square = "G36*\nX0Y0D02*\nX10000Y0D01*\nX10000Y10000D01*\nX0Y10000D01*\nX0Y0D01*\nG37*\n";
        // The clear circle has radius 1 around (5, -5): the point at x = 5.9 is 0.9 away and gone,
        // the one at y = -7 is 2 away and kept.
        QTest::newRow("hole flashed into a region")
            << head + square + "%LPC*%\nD10*\nX5000Y5000D03*\n" << 1 << QList<QPointF>{{1, -1}, {5, -7}}
            << QList<QPointF>{{5, -5}, {5.9, -5}};
        // The track is 1 mm wide and clears y from 4.5 to 5.5 right across the pad. Both halves
        // remain parts of one element.
        QTest::newRow("track cuts a flash in two")
            << head + "D12*\nX5000Y5000D03*\n%LPC*%\nD11*\nX-1000Y5000D02*\nX11000Y5000D01*\n" << 1
            << QList<QPointF>{{5, -2}, {5, -8}} << QList<QPointF>{{5, -5}, {0.5, -5.4}};
        QTest::newRow("region cleared by a region")
            << head + square + "%LPC*%\nG36*\nX5000Y0D02*\nX10000Y0D01*\nX10000Y10000D01*\nX5000Y10000D01*\nX5000Y0D01*\nG37*\n"
            << 1 << QList<QPointF>{{2.5, -5}} << QList<QPointF>{{7.5, -5}};
        // Clearing reaches only what was drawn earlier. The dark circle of radius 0.5 set into the
        // hole is an element of its own, so the pour stays bare at 0.9 from the centre.
        QTest::newRow("dark after clear stays whole")
            << head + square + "%LPC*%\nD10*\nX5000Y5000D03*\n%LPD*%\nD11*\nX5000Y5000D03*\n" << 2
            << QList<QPointF>{{1, -1}} << QList<QPointF>{{5.9, -5}};
        // The repeated clear flash bites at x = 2.5 and 7.5 and adds no elements, which leaves
        // just the square.
        QTest::newRow("clear step and repeat")
            << head + square + "%LPC*%\n%SRX2I5*%\nD11*\nX2500Y5000D03*\n" << 1 << QList<QPointF>{{5, -5}, {1, -1}}
            << QList<QPointF>{{2.5, -5}, {7.5, -5}};
    }
    void clearPolarity()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, elements);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), elements);
        // Only the first element is probed, the shape that was drawn before the clearing. Its path
        // is relative to its centre and has to be moved to the scene first.
        const ImportGeometry::Element& e = r.geometry.elements.first();
        const QPainterPath path = e.localPath.translated(e.center);
        for (const QPointF& p : inside)
            QVERIFY2(path.contains(p), qPrintable(QStringLiteral("(%1, %2) cleared").arg(p.x()).arg(p.y())));
        for (const QPointF& p : outside)
            QVERIFY2(!path.contains(p), qPrintable(QStringLiteral("(%1, %2) kept").arg(p.x()).arg(p.y())));
    }

    // Board-scale clearing, measured by the area left: pours of square tiles
    // and rectangular clearances, whose areas are exact.
    void clearPolarityLeavesTheExpectedArea_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("area");
        // Writes one coordinate word from millimetres, in thousandths to match the three decimals
        // of the format: 2.25 becomes 2250. The steps used below are all whole thousandths, so
        // rounding loses nothing.
        const auto at = [](double x, double y, const char* op) {
            return "X" + QByteArray::number(qRound(x * 1000)) + "Y" + QByteArray::number(qRound(y * 1000)) + op + "*\n";
        };
        // Writes a region that returns to its first corner before it is closed.
        const auto square = [&at](double x, double y, double side) {
            return "G36*\n" + at(x, y, "D02") + at(x + side, y, "D01") + at(x + side, y + side, "D01")
                + at(x, y + side, "D01") + at(x, y, "D01") + "G37*\n";
        };
        const QByteArray head = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10R,0.5X0.5*%\n%ADD11R,1.5X1*%\n%ADD12R,1X1*%\n";
        // Ten by ten tiles of 2 mm, 0.5 mm apart.
        QByteArray tiles = head;
        // k % 10 is the column and k / 10 the row: k = 23 lies at x = 7.5 and y = 5. All the tiles
        // together have area 100 x 4 = 400.
        for (int k = 0; k < 100; ++k)
            tiles += square(2.5 * (k % 10), 2.5 * (k / 10), 2);
        // Kept in a variable because the last row continues from this same text.
        QByteArray centres = tiles + "%LPC*%\nD10*\n";
        for (int k = 0; k < 100; ++k)
            centres += at(2.5 * (k % 10) + 1, 2.5 * (k / 10) + 1, "D03");
        QTest::newRow("a clearance in each tile") << centres << 100 * (4 - 0.25);
        // Centred in the gap between two tiles: 0.5 x 1 mm off each.
        QByteArray gaps = tiles + "%LPC*%\nD11*\n";
        // Nine gaps in each of ten rows. The first gap runs from x = 2 to 2.5 with its middle at
        // 2.25, and a 1.5 wide clearance covers 1.5 to 3, taking 0.5 x 1 from each neighbour.
        for (int k = 0; k < 90; ++k)
            gaps += at(2.5 * (k % 9) + 2.25, 2.5 * (k / 9) + 1, "D03");
        QTest::newRow("clearances across tile edges") << gaps << 400 - 90 * 1.0;
        // The two 1 x 1 clearances span x from 0.25 to 1.25 and from 0.75 to 1.75. Together they
        // take 1.5, not 2, because the shared half counts once.
        QTest::newRow("overlapping clearances") << tiles + "%LPC*%\nD12*\n" + at(0.75, 1, "D03") + at(1.25, 1, "D03")
                                               << 400 - 1.5;
        // One pour meeting far more clearances than one cut takes at once.
        QByteArray pour = head + square(0, 0, 20) + "%LPC*%\nD10*\n";
        // Twenty by twenty clearances 1 mm apart and 0.5 wide, so none meets another and each
        // removes its full 0.25.
        for (int k = 0; k < 400; ++k)
            pour += at(0.5 + k % 20, 0.5 + k / 20, "D03");
        QTest::newRow("four hundred clearances in one pour") << pour << 400 - 400 * 0.25;
        QByteArray stack = head + square(0, 0, 20) + "%LPC*%\nD12*\n";
        // All of them cover the same square, so only the first removes anything and the loss stays
        // 1.
        for (int k = 0; k < 200; ++k)
            stack += at(10, 10, "D03");
        QTest::newRow("two hundred clearances on one spot") << stack << 400 - 1.0;
        // A track of a square aperture sweeps a band 1 mm wide.
        QTest::newRow("clear track across a row of tiles")
            << tiles + "%LPC*%\nD12*\n" + at(-1, 1, "D02") + at(30, 1, "D01") << 400 - 10 * 2 * 1.0;
        QByteArray macros = tiles + "%AMBAR*21,1,1,0.5,0,0,90*%\n%ADD20BAR*%\n%LPC*%\nD20*\n";
        for (int k = 0; k < 100; ++k)
            macros += at(2.5 * (k % 10) + 1, 2.5 * (k / 10) + 1, "D03");
        // The bar is turned by a quarter, which swaps its sides but keeps its area of 0.5, and it
        // still fits inside a tile.
        QTest::newRow("clear macro flashes") << macros << 100 * (4 - 0.5);
        // A dark square of 0.5 fills the clearance of the first tile again and adds back its 0.25.
        QTest::newRow("dark drawn after the clearance stays")
            << centres + "%LPD*%\nD10*\n" + at(1, 1, "D03") << 100 * (4 - 0.25) + 0.25;
    }
    void clearPolarityLeavesTheExpectedArea()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, area);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Holes come back wound against their outline: the signed sum of an
        // element's rings is its area.
        double left = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements) {
            double signedArea = 0;
            for (const QPolygonF& ring : e.localPath.toSubpathPolygons()) {
                // No edge is added from the last point to the first, so each ring has to end on
                // its starting point for the sum to be right.
                for (qsizetype i = 0; i + 1 < ring.size(); ++i)
                    signedArea += ring.at(i).x() * ring.at(i + 1).y() - ring.at(i + 1).x() * ring.at(i).y();
            }
            // The absolute value is taken only after all rings of the element are summed. Taken
            // ring by ring, it would add the holes instead of subtracting them.
            left += std::abs(signedArea) / 2;
        }
        QVERIFY2(qAbs(left - area) < 1e-3, qPrintable(QString::number(left, 'f', 6)));
    }

    // A clear track of many segments is charged for its own points, not for
    // every earlier segment again at each new one.
    void longClearTrackFitsThePointCap()
    {
        QByteArray text = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,2*%\nG36*\nX0Y0D02*\nX10000Y0D01*\nX10000Y10000D01*\n"
                          "X0Y10000D01*\nX0Y0D01*\nG37*\n%LPC*%\nD10*\nX1000Y5000D02*\n";
        // Zigzags between y = 4.5 and 5.5 while x advances by 0.02 up to 9. With a radius of 1 the
        // track clears a band from about y = 3.5 to 6.5, so (5, 5) is gone and (5, 1) stays.
        for (int i = 1; i <= 400; ++i)
            text += "X" + QByteArray::number(1000 + 20 * i) + "Y" + QByteArray(i % 2 ? "4500" : "5500") + "D01*\n";
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry::Element& e = r.geometry.elements.first();
        const QPainterPath path = e.localPath.translated(e.center);
        QVERIFY(!path.contains(QPointF(5, -5)));
        QVERIFY(path.contains(QPointF(5, -1)));
    }

    void clearCutsTrackCentreLines()
    {
        // A diagonal track through a clear circle of diameter 2 keeps its two
        // ends, 2 mm of its length gone.
        const ReaderResult r = parse("%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,2*%\n%ADD11C,0.1*%\nD11*\nX0Y0D02*\n"
                                     "X10000Y10000D01*\n%LPC*%\nD10*\nX5000Y5000D03*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 1);
        const QPainterPath& path = r.geometry.elements.first().localPath;
        double length = 0;
        int moves = 0;
        // A painter path starts with a move, so the look back at element i - 1 happens only from
        // the second element on.
        for (int i = 0; i < path.elementCount(); ++i) {
            if (path.elementAt(i).isMoveTo())
                ++moves;
            else
                length += QLineF(path.elementAt(i - 1), path.elementAt(i)).length();
        }
        // Two moves in one element: the cut leaves two pieces but does not split the element.
        QCOMPARE(moves, 2);
        QVERIFY2(qAbs(length - (10 * std::sqrt(2.0) - 2)) < 0.01, qPrintable(QString::number(length)));
        // The outer ends are untouched, so the bounds are still those of the whole track.
        QVERIFY(nearRect(r.geometry.bounds, QRectF(0, -10, 10, 10)));
    }

    void clearNearButApartKeepsTheFlash()
    {
        // The boxes touch, the shapes do not: the circle stays a circle.
        const ReaderResult r = parse("%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,2*%\n%ADD11R,1X1*%\nD10*\nX0Y0D03*\n"
                                     "%LPC*%\nD11*\nX1300Y1300D03*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.circleCount, 1);
        QCOMPARE(r.geometry.elements.first().type, int(ImportGeometry::Element::Circle));
    }

    // Straight horizontal and vertical tracks have boxes of no width or no
    // height; they are what most silkscreen and outline layers are made of.
    void straightTracksAreKept_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("elements");
        QTest::addColumn<double>("length");
        QTest::addColumn<QRectF>("bounds");
        const QByteArray head = "%FSLAX33Y33*%\n%MOMM*%\n%ADD10C,0.2*%\nD10*\n";
        // The bounds follow the centre line and not the aperture's width, so a horizontal track
        // has a height of 0. A check that skips empty boxes would lose it.
        QTest::newRow("lone horizontal") << head + "X0Y0D02*\nX5000Y0D01*\n" << 1 << 5.0 << QRectF(0, 0, 5, 0);
        // The draw gives only Y, so x stays at 2 from the move before it.
        QTest::newRow("lone vertical") << head + "X2000Y1000D02*\nY4000D01*\n" << 1 << 3.0 << QRectF(2, -4, 0, 3);
        // A board outline written side by side, each side a track of its own.
        QTest::newRow("outline of four tracks")
            << head + "X0Y0D02*\nX30000D01*\nX30000Y0D02*\nY20000D01*\nX30000Y20000D02*\nX0D01*\n"
                      "X0Y20000D02*\nY0D01*\n"
            << 4 << 100.0 << QRectF(0, -20, 30, 20);
        QTest::newRow("collinear run") << head + "X0Y0D02*\nX1000D01*\nX3000D01*\nX6000D01*\n" << 1 << 6.0
                                       << QRectF(0, 0, 6, 0);
        // The draw that goes nowhere must not become an element, nor may dropping it take the next
        // track along.
        QTest::newRow("no-length draw dropped, track beside it kept")
            << head + "X1000Y1000D02*\nX1000Y1000D01*\nX0Y3000D02*\nX4000D01*\n" << 1 << 4.0
            << QRectF(0, -3, 4, 0);
        // The length of a pad's path is its outline: four sides of 0.2 are 0.8 each time, added to
        // the 8 mm track.
        QTest::newRow("pads and tracks")
            << head + "%ADD11R,0.2X0.2*%\nD11*\nX0Y0D03*\nD10*\nX0Y0D02*\nX0Y8000D01*\nD11*\nX0Y8000D03*\n" << 3
            << 8.0 + 2 * 0.8 << QRectF(-0.1, -8.1, 0.2, 8.2);
    }
    void straightTracksAreKept()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, elements);
        QFETCH(double, length);
        QFETCH(QRectF, bounds);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), elements);
        double drawn = 0;
        for (const ImportGeometry::Element& e : r.geometry.elements)
            drawn += e.localPath.length();
        QVERIFY2(qAbs(drawn - length) < 0.01, qPrintable(QString::number(drawn)));
        QVERIFY2(nearRect(r.geometry.bounds, bounds), qPrintable(describe(r.geometry.bounds)));
    }

    // Without %MO, G70 or G71 the file is read in inches and the import says so.
    void unitDefaultsToInches_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("assumed");
        // With four decimals the track is one unit wide, so the width shows the unit directly:
        // 25.4 for an inch, 1 for a millimetre.
        const QByteArray track = "X0Y0D02*\nX10000Y10000D01*\n";
        QTest::newRow("no unit") << "%FSLAX24Y24*%\n" + track << 25.4 << true;
        QTest::newRow("no unit, no format") << QByteArray("X0Y0D02*\nX1000000Y1000000D01*\n") << 25.4 << true;
        QTest::newRow("MOMM") << "%FSLAX24Y24*%\n%MOMM*%\n" + track << 1.0 << false;
        QTest::newRow("MOIN") << "%FSLAX24Y24*%\n%MOIN*%\n" + track << 25.4 << false;
        QTest::newRow("G70") << "G70*\n%FSLAX24Y24*%\n" + track << 25.4 << false;
        QTest::newRow("G71") << "%FSLAX24Y24*%\nG71*\n" + track << 1.0 << false;
        // An aperture sized before the unit is named was read in the assumed one.
        QTest::newRow("aperture before the unit")
            << QByteArray("%FSLAX24Y24*%\n%ADD10C,0.1*%\n%MOMM*%\nD10*\nX0Y0D03*\n") << 2.54 << true;
    }
    void unitDefaultsToInches()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, width);
        QFETCH(bool, assumed);
        const ReaderResult r = parse(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(qAbs(r.geometry.bounds.width() - width) < 1e-6, qPrintable(describe(r.geometry.bounds)));
        // The whole list is compared: exactly one warning when the unit was assumed, and none when
        // the file named it in time.
        const QStringList expected = assumed ? QStringList{QStringLiteral("Gerber 文件未指定单位（无 %MO、G70 或 G71），已按英寸读取")}
                                             : QStringList();
        QCOMPARE(r.geometry.warnings, expected);
    }

    void loneD01DrawsZeroLengthLine()
    {
        // The D01 without coordinates draws to where the position already is, and the following
        // draw must still start from (1, 1).
        const ReaderResult r = parse(kMm + "X1000000Y1000000D02*\nD01*\nX2000000Y2000000D01*\n");
        QVERIFY2(r.ok, qPrintable(r.error));
        // The zero-length line leaves no trace in the path.
        QCOMPARE(r.geometry.combinedPath.elementCount(), 2);
        QCOMPARE(r.geometry.polylineCount, 1);
        QVERIFY(near(r.geometry.combinedPath.elementAt(0), QPointF(1, -1)));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestGerberParser)
#include "tst_gerberparser.moc"
