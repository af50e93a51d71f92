/*
 * Checks the SVG reader on drawings written inline, from single path strings up to whole
 * documents. Most tests wrap a fragment with svg() or mm(), pass it to SvgParser::parseContent and
 * compare bounds in millimetres, layer names, warnings or the error text. Path data goes straight
 * to svgpath::parse, and describe() turns the result into text that a table row can hold. Where it
 * matters what a renderer would paint, the same bytes also go to rsvg-convert, and the box of its
 * ink has to match the same expected rectangle within a wider tolerance. Text and language cases
 * rest on the font and locale that initTestCase sets before the other tests run.
 */
#include "import/readerpaths.h"
#include "import/svgparser.h"
#include "import/svgparserpath.h"

#include "common/filetesthelpers.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Rounds to thousandths, so 20/3 reads 6.667, and turns a negative zero into plain 0 so that it
// does not print as -0. QString::number keeps six significant digits, which means the three
// decimals hold for values below 1000.
QString num(double v)
{
    const double r = std::round(v * 1000) / 1000;
    return QString::number(r == 0 ? 0.0 : r);
}

// "M x,y L x,y C x,y x,y x,y" with three decimals.
QString describe(const QPainterPath& p)
{
    QStringList out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        const QString xy = num(e.x) + QLatin1Char(',') + num(e.y);
        // QPainterPath stores a cubic as three elements, of which only the first answers
        // isCurveTo. The other two fall to the last branch and are joined to the text already
        // begun, giving C0,10 10,10 10,0. That branch can rely on out.last() because such an
        // element always follows a curve's first one.
        if (e.isMoveTo())
            out << QLatin1Char('M') + xy;
        else if (e.isLineTo())
            out << QLatin1Char('L') + xy;
        else if (e.isCurveTo())
            out << QLatin1Char('C') + xy;
        else
            out.last() += QLatin1Char(' ') + xy;
    }
    return out.join(QLatin1Char(' '));
}

// Counts cubic segments, not elements: only the first of a cubic's three elements answers
// isCurveTo, and the bool adds 0 or 1.
int countCurves(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isCurveTo();
    return n;
}

// Looks at each element whatever its kind, so a control point of a curve matches as well as a
// point on it. Points that a curve merely passes through are not found.
bool hasVertex(const QPainterPath& p, const QPointF& v)
{
    for (int i = 0; i < p.elementCount(); ++i) {
        if (QLineF(QPointF(p.elementAt(i).x, p.elementAt(i).y), v).length() < 1e-9)
            return true;
    }
    return false;
}

// The root attributes go in as written, so a caller can add a namespace of its own, as the image
// tests do for xlink. The inkscape prefix is declared here because layer labels use it, and XML
// with namespaces does not allow an undeclared prefix.
QByteArray svg(const QByteArray& rootAttributes, const QByteArray& body)
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           + rootAttributes + ">" + body + "</svg>\n";
}

// User units are millimetres under this root.
QByteArray mm(const QByteArray& body)
{
    return svg("width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\"", body);
}

// An inch holds 96 CSS pixels, which is why 96 units so often come out as 25.4 in the tables
// below, and 48 as 12.7.
constexpr double kPx = 25.4 / 96; // mm per CSS pixel

// A refused drawing comes back as a null rectangle and its error text is lost. In a failing test a
// box of 0 x 0 at the origin may therefore mean a refusal; tests that need the reason call
// parseContent themselves.
QRectF boundsOf(const QByteArray& data)
{
    const ReaderResult r = SvgParser::parseContent(data);
    return r.ok ? r.geometry.bounds : QRectF();
}

// The tolerance is absolute, in millimetres, and applies to the left and top edges, the width and
// the height separately. A null rectangle and one of no size at the origin count as the same.
bool sameRect(const QRectF& a, const QRectF& b, double tol = 1e-6)
{
    return std::abs(a.left() - b.left()) < tol && std::abs(a.top() - b.top()) < tol
           && std::abs(a.width() - b.width()) < tol && std::abs(a.height() - b.height()) < tol;
}

QString rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// rsvg-convert's picture of a drawing at 4 pixels per CSS pixel: the box of
// what it paints (alpha above 32) in millimetres from the page's top left,
// null when it paints nothing. False when the reader could not be run.
constexpr double kInkZoom = 4;
bool rsvgInk(const QByteArray& data, QRectF* ink, const QString& language = QString())
{
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    QTemporaryDir dir;
    if (rsvg.isEmpty() || !dir.isValid())
        return false;
    const QString in = dir.filePath(QStringLiteral("in.svg"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    TestFiles::writeFile(in, data);
    QProcess p;
    // The language reaches rsvg-convert through the locale variables. All four are set, because
    // one left at the system's value could take precedence over the others. The rest of the
    // system's environment is kept.
    if (!language.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env.insert(QLatin1String(name), language);
        p.setProcessEnvironment(env);
    }
    p.start(rsvg, {QStringLiteral("-z"), QString::number(kInkZoom), QStringLiteral("-o"), out, in});
    // Covers a program that did not start, one that took over a minute and one that reported an
    // error, since waitForFinished is false in the first two cases.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    // In this format each pixel is one QRgb and its alpha is not mixed into the colours, which the
    // cast of the scan line and qAlpha below depend on.
    const QImage image = QImage(out).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    // The box starts inside out, so the first inked pixel sets all four sides. If right is still
    // -1 after the loops, nothing was painted.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 32) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // One image pixel is 25.4 / 96 / 4, about 0.066 mm. The right and bottom pixels belong to the
    // ink, hence the + 1: pixels 0 to 151 make 152, about 10.05 mm for a box of 10 mm. The 0.2
    // that the tests allow is some three pixels.
    const double k = kPx / kInkZoom;
    *ink = right < 0 ? QRectF() : QRectF(left * k, top * k, (right + 1 - left) * k, (bottom + 1 - top) * k);
    return true;
}

} // namespace

// Each _data slot fills the table of the test that follows it, and the test body runs once per
// row. The comparisons with rsvg-convert fail, rather than skip, when the program cannot be run.
class TestSvgParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        // QFontInfo reports the font that was really found. If another was substituted, this stops
        // the whole run at once, instead of letting the text tests fail one by one with odd
        // bounds.
        QCOMPARE(QFontInfo(QFont()).family(), QStringLiteral("DejaVu Sans"));
        // The UI's language, for systemLanguage.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }

    // ---- path data -------------------------------------------------------

    void pathData_data()
    {
        QTest::addColumn<QString>("d");
        // A value beginning with C is compared with the end of the description only, so such rows
        // leave out the opening move. Other rows must match from the first character, and an empty
        // string stands for a path without elements.
        QTest::addColumn<QString>("expected");
        // repetition
        QTest::newRow("move and line") << "M10 10 L20 20" << "M10,10 L20,20";
        QTest::newRow("move repeats as lines") << "M10 10 20 20 30 30" << "M10,10 L20,20 L30,30";
        QTest::newRow("relative move repeats relative") << "m10 10 5 5" << "M10,10 L15,15";
        QTest::newRow("closed square") << "M0 0 h10 v10 H0 z" << "M0,0 L10,0 L10,10 L0,10 L0,0";
        // Closing returns to the start of the subpath, (5, 5). The relative line counts from there
        // and opens a new subpath, which is why a second M5,5 appears before L6,6.
        QTest::newRow("after z at the start") << "M5 5 h10 v10 z l1 1" << "M5,5 L15,5 L15,15 L5,5 M5,5 L6,6";
        // Each pair counts from the point the pair before it reached: (1, 1) plus (2, 0) is (3,
        // 1), and adding (0, 2) gives (3, 3).
        QTest::newRow("relative lines share one base") << "M1 1 l2 0 0 2" << "M1,1 L3,1 L3,3";
        QTest::newRow("implicit H") << "M0 0 H5 7" << "M0,0 L5,0 L7,0";
        // reflection
        QTest::newRow("S without C") << "M0 0 S10 10 20 0" << "C0,0 10,10 20,0";
        // The first control point of S mirrors the last one of C about the current point: twice
        // (10, 0) less (10, 10) is (10, -10). Without a C before it, as in the row above, it is
        // the current point itself.
        QTest::newRow("S after C") << "M0 0 C0 10 10 10 10 0 S20 -10 20 0"
                                   << "M0,0 C0,10 10,10 10,0 C10,-10 20,-10 20,0";
        QTest::newRow("repeated S reflects") << "M0 0 S10 10 20 0 30 10 40 0"
                                             << "M0,0 C0,0 10,10 20,0 C30,-10 30,10 40,0";
        // A quadratic becomes a cubic whose control points lie two thirds of the way from each end
        // to the quadratic's own. With the control at (5, 10), that gives (3.333, 6.667) and
        // (6.667, 6.667). T mirrors (5, 10) about (10, 0) to (15, -10), from which the second
        // curve follows in the same way.
        QTest::newRow("Q then T") << "M0 0 Q5 10 10 0 T20 0"
                                  << "M0,0 C3.333,6.667 6.667,6.667 10,0 C13.333,-6.667 16.667,-6.667 20,0";
        // After a line there is nothing to mirror, so the control point is the current point (5,
        // 5). The cubic then starts with (5, 5) and has its second control at (6.667, 3.333).
        QTest::newRow("T after L") << "M0 0 L5 5 T10 0" << "M0,0 L5,5 C5,5 6.667,3.333 10,0";
        QTest::newRow("relative c") << "M1 1 c1 1 2 2 3 3" << "M1,1 C2,2 3,3 4,4";
        // where a parse stops
        QTest::newRow("missing number") << "M0 0 L10" << "M0,0";
        // A fault ends the reading but keeps what came before it. In the row with the bad arc
        // flag, the valid L5 5 behind the fault is dropped too.
        QTest::newRow("unknown command") << "M0 0 X5 5" << "M0,0";
        QTest::newRow("number before a command") << "10 10" << "";
        QTest::newRow("number after close") << "M0 0 L10 10 Z 5 5" << "M0,0 L10,10 L0,0";
        QTest::newRow("arc flag other than 0 or 1") << "M0 0 A10 10 0 2 1 20 0 L5 5" << "M0,0";
        QTest::newRow("empty") << "" << "";
        // number syntax
        QTest::newRow("exponents") << "M1e1-2E+1" << "M10,-20";
        // The number itself is faulty here, so the move has no point and the path stays empty; the
        // 2 that follows is not taken for a coordinate.
        QTest::newRow("e without digits") << "M1e 2" << "";
        QTest::newRow("points split numbers") << "M.5.5" << "M0.5,0.5";
        QTest::newRow("sign splits numbers") << "M10-20" << "M10,-20";
        QTest::newRow("negative point") << "M-.5.5" << "M-0.5,0.5";
        // A number holds one decimal point at most, so the second point starts the next number and
        // 1.2.3 reads as 1.2 and 0.3.
        QTest::newRow("second point") << "M1.2.3" << "M1.2,0.3";
        QTest::newRow("trailing point") << "M5. 6" << "M5,6";
        // Repeated commas are passed over as if they were one, which is more lenient than the SVG
        // grammar.
        QTest::newRow("two commas") << "M0,,0 L1,,1" << "M0,0 L1,1";
        QTest::newRow("tabs and line breaks") << "M0\t0\r\nL1\n1" << "M0,0 L1,1";
        QTest::newRow("form feed is no separator") << "M0\f0" << "";
        QTest::newRow("sign at the end") << "M5 -" << "";
        QTest::newRow("lone point") << "M. 5" << "";
        // The character is an Arabic-Indic three, a digit by Unicode's reckoning. A test such as
        // QChar::isDigit would let it through, while path data takes ASCII digits alone.
        QTest::newRow("digit of another script") << QString::fromUtf8("M\u0663 4") << "";
        // The value is too large for a double, so it is refused as a number rather than passed on
        // as infinity.
        QTest::newRow("exponent overflow") << "M1e999 0" << "";
    }
    void pathData()
    {
        QFETCH(QString, d);
        QFETCH(QString, expected);
        const QString got = describe(svgpath::parse(d));
        // In these rows the expected text leaves out the move that starts the path, so only the
        // end is compared.
        if (expected.startsWith(QLatin1Char('C')))
            QVERIFY2(got.endsWith(expected), qPrintable(got));
        else
            QCOMPARE(got, expected);
    }

    void arcs_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("shape"); // "circle": on the circle of radius 10 about (10, 0)
        // The column counts cubics, and a quarter turn takes one. The half circles therefore need
        // two, and the rows that end in a line or add nothing need none.
        QTest::addColumn<int>("curves");
        QTest::newRow("half circle") << "M0 0 A10 10 0 0 1 20 0" << "circle" << 2;
        // Radius 5 cannot span two points 20 apart, so both radii grow by the same factor until
        // they just do. That makes 10, with the centre at (10, 0) as in the row above.
        QTest::newRow("radius scaled up") << "M0 0 A5 5 0 0 1 20 0" << "circle" << 2;
        QTest::newRow("negative radius") << "M0 0 A-10 10 0 0 1 20 0" << "circle" << 2;
        // With the ends a full diameter apart, both possible arcs are half circles, so the
        // large-arc flag changes neither the centre nor the number of curves.
        QTest::newRow("large arc, no sweep") << "M0 0 A10 10 0 1 0 20 0" << "circle" << 2;
        QTest::newRow("quarter") << "M0 0 A10 10 0 0 1 10 -10" << "circle" << 1;
        QTest::newRow("radius 0 is a line") << "M0 0 A0 10 0 0 1 20 0" << "M0,0 L20,0" << 0;
        // With equal end points no circle is determined, so the arc is left out and the path keeps
        // its move alone.
        QTest::newRow("end on start adds nothing") << "M0 0 A10 10 0 0 1 0 0" << "M0,0" << 0;
    }
    void arcs()
    {
        QFETCH(QString, d);
        QFETCH(QString, shape);
        QFETCH(int, curves);
        const QPainterPath p = svgpath::parse(d);
        QCOMPARE(countCurves(p), curves);
        if (shape != QLatin1String("circle")) {
            QCOMPARE(describe(p), shape);
            return;
        }
        // the on-curve points of the cubic segments lie on the circle
        for (int i = 3; i < p.elementCount(); i += 3) {
            // Element 0 is the move and each cubic takes three elements after it, so the points on
            // the curve are elements 3, 6 and so on. The control points in between lie off the
            // circle and are stepped over.
            const QPointF q(p.elementAt(i).x, p.elementAt(i).y);
            QVERIFY2(std::abs(QLineF(q, QPointF(10, 0)).length() - 10) < 1e-9, qPrintable(describe(p)));
        }
    }

    void sweepDecidesSide()
    {
        // SVG's y points down: sweep 1 from (0, 0) to (20, 0) passes above, through (10, -10)
        const QPainterPath cw = svgpath::parse(QStringLiteral("M0 0 A10 10 0 0 1 20 0"));
        // The half circle is made of two quarter curves that meet at its top, so the topmost point
        // is an element of the path and hasVertex can find it.
        QVERIFY(hasVertex(cw, QPointF(10, -10)));
        const QPainterPath ccw = svgpath::parse(QStringLiteral("M0 0 A10 10 0 0 0 20 0"));
        QVERIFY(hasVertex(ccw, QPointF(10, 10)));
    }

    // Each flag is one character: written together, or joined to the end
    // point, they still read as flags, and the sweep still picks the side.
    void compactArcFlags_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QPointF>("through");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("flag pair") << "M0 0 A10 10 0 11 20 0" << QPointF(10, -10) << QPointF(20, 0);
        // After the rotation 0, the run 0120 splits into the flags 0 and 1 and the x of 20. Read
        // as an ordinary number it would be 120, and the arc would then lack values.
        QTest::newRow("flags and end joined") << "M0 0 a10 10 0 0120 0" << QPointF(10, -10) << QPointF(20, 0);
        // From (20, 0) back to (0, 0), sweep 0 follows the same upper half that sweep 1 takes in
        // the other direction, so the point passed is again (10, -10).
        QTest::newRow("flags before a sign") << "M20 0 a10 10 0 00-20 0" << QPointF(10, -10) << QPointF(0, 0);
        // The flags are 0 and 1, and the point that follows belongs to the next number: .5e1 is 5.
        // The arc ends at (5, 5), which is the point looked for, and the line goes back to the
        // start.
        QTest::newRow("flags before a point") << "M0 0 A10 10 0 01.5e1 5 L0 0" << QPointF(5, 5) << QPointF(0, 0);
        // A repeated arc without its letter needs the same splitting: 0140 gives the flags 0 and 1
        // and the x of 40, so the second half circle peaks at (30, -10).
        QTest::newRow("then a repeat") << "M0 0 A10 10 0 0120 0 10 10 0 0140 0" << QPointF(30, -10)
                                       << QPointF(40, 0);
    }
    void compactArcFlags()
    {
        QFETCH(QString, d);
        QFETCH(QPointF, through);
        QFETCH(QPointF, end);
        const QPainterPath p = svgpath::parse(d);
        QVERIFY2(hasVertex(p, through), qPrintable(describe(p)));
        const QPainterPath::Element last = p.elementAt(p.elementCount() - 1);
        QVERIFY2(QLineF(QPointF(last.x, last.y), end).length() < 1e-9, qPrintable(describe(p)));
    }

    void nextNumberPosition()
    {
        // The separators fill positions 0 and 1 and the number positions 2 to 8, so reading stops
        // at 9, on the x. A caller can go on from there without skipping anything itself.
        const QString s = QStringLiteral(" ,12.5e-1x");
        int pos = 0;
        double v = 0;
        QVERIFY(svgpath::nextNumber(s, pos, &v));
        QCOMPARE(v, 1.25);
        QCOMPARE(pos, 9);
        int bad = 0;
        // On failure the position still moves past the separators, here to 3, where the unreadable
        // character stands.
        QVERIFY(!svgpath::nextNumber(QStringLiteral(" , x"), bad, &v));
        QCOMPARE(bad, 3);
    }

    // ---- reader ----------------------------------------------------------

    void rootTransform_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("viewBox fills the size") << QByteArray("width=\"100mm\" height=\"50mm\" viewBox=\"0 0 200 100\"")
                                                << QByteArray("<rect width=\"200\" height=\"100\"/>")
                                                << QRectF(0, 0, 100, 50);
        // The smaller of the two scales, 50 / 100, is used for both directions. The drawing is
        // then 50 mm wide in a width of 100, and the 50 left over are shared equally, which puts
        // its left edge at 25.
        QTest::newRow("viewBox centred") << QByteArray("width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 100\"")
                                         << QByteArray("<rect width=\"100\" height=\"100\"/>")
                                         << QRectF(25, 0, 50, 50);
        // The viewBox's corner (10, 20) moves to the origin. With no size given a unit is a CSS
        // pixel, so 96 units make 25.4 mm.
        QTest::newRow("viewBox only") << QByteArray("viewBox=\"10,20,100,100\"")
                                      << QByteArray("<rect x=\"10\" y=\"20\" width=\"96\" height=\"96\"/>")
                                      << QRectF(0, 0, 25.4, 25.4);
        // Without a viewBox the user unit is the CSS pixel whatever the size.
        QTest::newRow("size only") << QByteArray("width=\"100mm\" height=\"100mm\"")
                                   << QByteArray("<rect x=\"1\" y=\"2\" width=\"10\" height=\"10\"/>")
                                   << QRectF(kPx, 2 * kPx, 10 * kPx, 10 * kPx);
        QTest::newRow("icon of 16 by 16") << QByteArray("width=\"16\" height=\"16\"")
                                          << QByteArray("<rect width=\"16\" height=\"16\"/>")
                                          << QRectF(0, 0, 16 * kPx, 16 * kPx);
        // The size does not stretch the drawing when there is no viewBox: 100 units come out as
        // about 26.46 mm, not 100.
        QTest::newRow("100mm size, 100-unit drawing") << QByteArray("width=\"100mm\" height=\"100mm\"")
                                                      << QByteArray("<rect width=\"100\" height=\"100\"/>")
                                                      << QRectF(0, 0, 100 * kPx, 100 * kPx);
        QTest::newRow("neither") << QByteArray() << QByteArray("<rect width=\"96\" height=\"48\"/>")
                                 << QRectF(0, 0, 25.4, 12.7);
        QTest::newRow("inches") << QByteArray("width=\"1in\" height=\"1in\" viewBox=\"0 0 10 10\"")
                                << QByteArray("<rect width=\"10\" height=\"10\"/>") << QRectF(0, 0, 25.4, 25.4);
        // A percentage sizes a window, not the drawing: the viewBox counts
        // in CSS pixels.
        QTest::newRow("percent") << QByteArray("width=\"100%\" height=\"100%\" viewBox=\"10 0 200 100\"")
                                 << QByteArray("<rect x=\"10\" width=\"200\" height=\"100\"/>")
                                 << QRectF(0, 0, 200 * kPx, 100 * kPx);
        // One percentage is enough to set the size aside: the 50 mm of height have no effect
        // either, and 96 units give 25.4 mm.
        QTest::newRow("percent width only") << QByteArray("width=\"50%\" height=\"50mm\" viewBox=\"0 0 96 96\"")
                                            << QByteArray("<rect width=\"96\" height=\"96\"/>")
                                            << QRectF(0, 0, 25.4, 25.4);
        QTest::newRow("percent, no viewBox") << QByteArray("width=\"100%\" height=\"100%\"")
                                             << QByteArray("<rect width=\"96\" height=\"96\"/>")
                                             << QRectF(0, 0, 25.4, 25.4);
        // A viewBox of no width could not be scaled, so it counts as absent and the unit is the
        // CSS pixel again.
        QTest::newRow("bad viewBox") << QByteArray("width=\"10mm\" height=\"10mm\" viewBox=\"0 0 0 10\"")
                                     << QByteArray("<rect width=\"4\" height=\"4\"/>")
                                     << QRectF(0, 0, 4 * kPx, 4 * kPx);
        // A width that is no number is treated like an absent one, and the file is still read.
        QTest::newRow("bad width") << QByteArray("width=\"1.2.3px\" height=\"10mm\"")
                                   << QByteArray("<rect width=\"96\" height=\"96\"/>") << QRectF(0, 0, 25.4, 25.4);
    }
    void rootTransform()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        const QRectF got = boundsOf(svg(root, body));
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
    }

    void layersInOrder()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<g inkscape:label=\"L1\"><rect width=\"5\" height=\"5\"/></g>"
               "<circle cx=\"50\" cy=\"50\" r=\"2\"/>"
               "<g inkscape:label=\" L2 \" id=\"ignored\"><rect x=\"10\" width=\"5\" height=\"5\"/></g>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The loose circle belongs to layer 0, which comes first although the circle stands second
        // in the file. The label is trimmed and takes precedence over the id.
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("0"), QStringLiteral("L1"), QStringLiteral("L2")}));
        QList<int> idx;
        for (const ImportGeometry::Element& e : r.geometry.elements)
            idx << e.layerIndex;
        QCOMPARE(idx, (QList<int>{0, 1, 2}));
        QCOMPARE(r.geometry.polylineCount, 3);
        QCOMPARE(r.geometry.format, QStringLiteral("SVG"));
        const ImportGeometry::Element& loose = r.geometry.elements.first();
        QCOMPARE(loose.center, QPointF(50, 50));
        // An element's bounds are relative to its centre: a circle of radius 2 about (50, 50) has
        // the centre (50, 50) and the local box (-2, -2, 4, 4).
        QCOMPARE(loose.localBounds, QRectF(-2, -2, 4, 4));
        QCOMPARE(loose.type, int(ImportGeometry::Element::Polyline));
    }

    void unnamedLayersCounted()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<g><rect width=\"5\" height=\"5\"/></g><g id=\"named\"><rect width=\"5\" height=\"5\"/></g>"
               "<g><rect width=\"5\" height=\"5\"/></g>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // Without a label the id names the layer. The counter moves on only for groups that have
        // neither, so the third group is number 2 and not 3.
        QCOMPARE(r.geometry.layerNames,
                 (QStringList{QStringLiteral("图层 1"), QStringLiteral("named"), QStringLiteral("图层 2")}));
    }

    // Editors hide layers with style="display:none" or visibility in the
    // style; the attributes of the same names count too.
    void hiddenElementsSkipped_data()
    {
        QTest::addColumn<QByteArray>("hidden");
        QTest::newRow("display attribute") << QByteArray("display=\"none\"");
        QTest::newRow("visibility attribute") << QByteArray("visibility=\"hidden\"");
        QTest::newRow("display in style") << QByteArray("style=\"display:none\"");
        QTest::newRow("display in a longer style") << QByteArray("style=\"fill:red; display : none ;stroke:blue\"");
        QTest::newRow("visibility in style") << QByteArray("style=\"visibility:hidden\"");
        QTest::newRow("style wins over attribute") << QByteArray("display=\"inline\" style=\"display:none\"");
    }
    void hiddenElementsSkipped()
    {
        QFETCH(QByteArray, hidden);
        // The hiding is tried at two levels: on a whole layer, whose child says display:inline to
        // no effect, and on one shape beside a visible one. The empty layer must vanish from the
        // names, and the box at x = 90 from the bounds.
        const ReaderResult r = SvgParser::parseContent(
            mm("<g inkscape:label=\"off\" " + hidden
               + "><rect width=\"5\" height=\"5\" style=\"display:inline\"/></g>"
                 "<g inkscape:label=\"on\"><rect x=\"10\" width=\"5\" height=\"5\"/>"
                 "<rect x=\"90\" width=\"5\" height=\"5\" "
               + hidden + "/></g>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, QStringList{QStringLiteral("on")});
        QCOMPARE(r.geometry.bounds, QRectF(10, 0, 5, 5));
    }

    void shownByStyleStaysShown()
    {
        const QRectF b
            = boundsOf(mm("<g display=\"none\" style=\"display:inline\"><rect width=\"5\" height=\"5\"/></g>"));
        QCOMPARE(b, QRectF(0, 0, 5, 5));
    }

    // A shape that paints nothing is left out, as the other reader leaves
    // it out; a painted 10 x 10 box at the origin is always there. Strokes
    // are thin, so that its ink and the outline agree within a pixel.
    void unpaintedShapesLeftOut_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        // The first rectangle is the result when the shape under test is left out, the second when
        // it is kept: that shape spans x = 50 to 60.
        const QRectF box(0, 0, 10, 10);
        const QRectF both(0, 0, 60, 10);
        const QByteArray r = "x=\"50\" width=\"10\" height=\"10\"";
        const auto rect = [&](const QByteArray& extra) { return "<rect " + r + " " + extra + "/>"; };
        QTest::newRow("fill none, no stroke") << rect("fill=\"none\"") << box;
        QTest::newRow("both none in style") << rect("style=\"fill:none;stroke:none\"") << box;
        QTest::newRow("style wins over attribute") << rect("fill=\"red\" style=\"fill: none\"") << box;
        // The reader's bounds follow the outline and not the width of the stroke, so they stay at
        // 60. The ink reaches 0.05 mm further on each side, within the tolerance of the
        // comparison.
        QTest::newRow("fill none, stroked") << rect("fill=\"none\" stroke=\"red\" stroke-width=\"0.1\"") << both;
        QTest::newRow("transparent fill is paint") << rect("fill=\"transparent\" stroke=\"#000\" stroke-width=\"0.1\"")
                                                   << both;
        QTest::newRow("group's fill none") << "<g fill=\"none\">" + rect("") + "</g>" << box;
        QTest::newRow("inherit from a group") << "<g style=\"fill:none\">" + rect("fill=\"inherit\"") + "</g>" << box;
        QTest::newRow("own fill in a group of none") << "<g fill=\"none\">" + rect("fill=\"blue\"") + "</g>" << both;
        QTest::newRow("group's stroke") << "<g stroke=\"#000\" stroke-width=\"0.1\">" + rect("fill=\"none\"") + "</g>"
                                        << both;
        // A reference to a gradient counts as paint.
        QTest::newRow("gradient fill") << "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                                          "</linearGradient></defs>"
                                              + rect("fill=\"url(#g)\"")
                                       << both;
        QTest::newRow("opacity 0") << rect("opacity=\"0\"") << box;
        // Opacity is not inherited but applies to the group as a whole, so a child's own 1 cannot
        // bring it back. Compare fill-opacity further down, which is inherited and which a child
        // can set anew.
        QTest::newRow("opacity 0 in a group's style") << "<g style=\"opacity:0\">" + rect("opacity=\"1\"") + "</g>"
                                                      << box;
        QTest::newRow("opacity 0.5") << rect("opacity=\"0.5\"") << both;
        QTest::newRow("visibility hidden") << rect("visibility=\"hidden\"") << box;
        // Visibility is inherited and a child may set it again, so one box shows inside a hidden
        // group. The box at x = 80 has no setting of its own and must stay away, or the bounds
        // would reach 90.
        QTest::newRow("visible again in a hidden group")
            << "<g visibility=\"hidden\"><rect x=\"80\" width=\"10\" height=\"10\"/>" + rect("visibility=\"visible\"")
                   + "</g>"
            << both;
        QTest::newRow("visible in style, hidden group's style")
            << "<g style=\"visibility:hidden\">" + rect("style=\"visibility:visible\"") + "</g>" << both;
        // Display none removes the whole subtree, whatever its children say.
        QTest::newRow("display none hides a visible child")
            << "<g display=\"none\">" + rect("visibility=\"visible\"") + "</g>" << box;
        QTest::newRow("sheet's fill none") << "<style>.f{fill:none}</style>" + rect("class=\"f\"") << box;
        QTest::newRow("sheet's stroke") << "<style>.s{stroke:red;stroke-width:0.1}</style>"
                                               + rect("class=\"s\" fill=\"none\"")
                                        << both;
        // A style attribute outranks a rule of the sheet even when that rule selects by id,
        // provided the rule is not marked !important.
        QTest::newRow("style attribute over the sheet") << "<style>#k{fill:red}</style>"
                                                               + rect("id=\"k\" style=\"fill:none\"")
                                                        << box;
        QTest::newRow("text of no fill") << QByteArray("<text x=\"50\" y=\"10\" font-size=\"10\" fill=\"none\">H</text>")
                                         << box;
        // Paint that is there but draws nothing.
        QTest::newRow("fill-opacity 0") << rect("fill=\"#ff0000\" fill-opacity=\"0\"") << box;
        QTest::newRow("fill-opacity 0 in style, no stroke")
            << rect("style=\"fill:#ff0000;fill-opacity:0;stroke:none\"") << box;
        QTest::newRow("fill-opacity 0%") << rect("fill=\"red\" fill-opacity=\"0%\"") << box;
        QTest::newRow("group's fill-opacity 0") << "<g fill-opacity=\"0\">" + rect("fill=\"red\"") + "</g>" << box;
        // The child's own value replaces the inherited one and is not multiplied with it, so the
        // fill shows.
        QTest::newRow("fill-opacity 1 in a group of 0")
            << "<g style=\"fill-opacity:0\">" + rect("fill-opacity=\"1\"") + "</g>" << both;
        // The two paints are judged apart: a fill that cannot be seen does not remove a shape
        // whose stroke can.
        QTest::newRow("fill-opacity 0, stroked") << rect("fill-opacity=\"0\" stroke=\"red\" stroke-width=\"0.1\"")
                                                 << both;
        QTest::newRow("stroke-opacity 0, no fill")
            << rect("fill=\"none\" stroke=\"red\" stroke-width=\"0.1\" stroke-opacity=\"0\"") << box;
        QTest::newRow("stroke-width 0, no fill") << rect("fill=\"none\" stroke=\"red\" stroke-width=\"0\"") << box;
        QTest::newRow("group's stroke-width 0")
            << "<g stroke=\"red\" style=\"stroke-width:0\">" + rect("fill=\"none\"") + "</g>" << box;
        QTest::newRow("fill transparent, no stroke") << rect("fill=\"transparent\"") << box;
        QTest::newRow("rgba of alpha 0") << rect("fill=\"rgba(255, 0, 0, 0)\"") << box;
        QTest::newRow("hsla of alpha 0") << rect("style=\"fill:hsla(120, 50%, 50%, 0)\"") << box;
        // In this notation the alpha follows a slash and may be a percentage.
        QTest::newRow("rgb of alpha 0%") << rect("fill=\"rgb(255 0 0 / 0%)\"") << box;
        // The last two of eight hex digits are the alpha, and in the short form below the last of
        // four.
        QTest::newRow("#rrggbbaa of alpha 0") << rect("fill=\"#ff000000\"") << box;
        QTest::newRow("#rgba of alpha 0") << rect("fill=\"#f000\"") << box;
        QTest::newRow("rgba of alpha 0.5") << rect("fill=\"rgba(255, 0, 0, 0.5)\"") << both;
        QTest::newRow("sheet's fill none !important over style")
            << "<style>.f{fill:none !important}</style>" + rect("class=\"f\" style=\"fill:red\"") << box;
        // Both rules match and .b comes later, but !important decides before the order does. The
        // order of the names in the class attribute plays no part.
        QTest::newRow("sheet's !important over a later rule")
            << "<style>.a{fill:none !important} .b{fill:red}</style>" + rect("class=\"b a\"") << box;
        // The sheet's red is marked !important and therefore beats the style attribute's none, so
        // the shape is kept.
        QTest::newRow("style's fill over a sheet's !important id rule")
            << "<style>#k{fill:red !important}</style>" + rect("id=\"k\" style=\"fill:none\"") << both;
        QTest::newRow("sheet's fill-opacity 0") << "<style>.f{fill-opacity:0}</style>" + rect("class=\"f\"") << box;
        QTest::newRow("sheet's stroke-width 0") << "<style>.s{stroke:red;stroke-width:0}</style>"
                                                       + rect("class=\"s\" fill=\"none\"")
                                                << box;
        QTest::newRow("text of fill-opacity 0")
            << QByteArray("<text x=\"50\" y=\"10\" font-size=\"10\" fill-opacity=\"0\">H</text>") << box;
    }
    void unpaintedShapesLeftOut()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        // The painted box in front keeps the drawing from being refused when the shape under test
        // is left out, since a file with nothing to import is an error.
        const QByteArray data = mm("<rect width=\"10\" height=\"10\"/>" + body);
        const QRectF got = boundsOf(data);
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink), "rsvg-convert missing: run scripts/packages.sh");
        // One set of expected bounds serves both programs. The tolerance of 0.2 mm takes in the
        // rounding to whole pixels and half the width of the thin strokes.
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // A sheet that strokes by a selector the reader does not match may paint
    // any shape: none is left out for its paint.
    void paintOfAnUnmatchedRuleKept()
    {
        const QRectF b = boundsOf(mm("<style>g > rect{stroke:red}</style><rect width=\"10\" height=\"10\"/>"
                                     "<g><rect x=\"50\" width=\"10\" height=\"10\" fill=\"none\"/></g>"));
        // Had the unfilled box at x = 50 been dropped for its paint, the width would be 10 instead
        // of 60.
        QCOMPARE(b, QRectF(0, 0, 60, 10));
    }

    // The frame every icon of a popular set opens with paints nothing; the
    // icon's strokes inherit the root's paint.
    void iconFrameLeftOut()
    {
        const QByteArray data =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
            "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\">"
            "<path stroke=\"none\" d=\"M0 0h24v24H0z\" fill=\"none\"/>"
            "<path d=\"M5 12l14 0\"/><path d=\"M12 5l0 14\"/></svg>";
        const ReaderResult r = SvgParser::parseContent(data);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The two strokes run from 5 to 19 units, one across and one down. With the 24 x 24 frame
        // kept, the box would start at 0 and be 24 units wide.
        QVERIFY2(sameRect(r.geometry.bounds, QRectF(5 * kPx, 5 * kPx, 14 * kPx, 14 * kPx)),
                 qPrintable(rectText(r.geometry.bounds)));
    }

    // Marker content comes in only where a shape uses it, placed and turned
    // as the other reader draws it. The shapes themselves paint nothing
    // here, so that only the markers are seen.
    void markersDrawnAtVertices_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QStringList>("warnings");
        // The definition lies in a mirrored group and would reach far to the left if it were
        // drawn. The bounds hold the rectangle alone, and the marker is reported as unused.
        QTest::newRow("unused, in a group under a mirror")
            << QByteArray("<g transform=\"scale(-1 1)\"><marker id=\"m\" orient=\"auto\">"
                          "<path d=\"M 60 0 L 0 30 L 60 60 z\"/></marker></g>"
                          "<rect x=\"10\" y=\"10\" width=\"20\" height=\"10\"/>")
            << QRectF(10, 10, 20, 10)
            << QStringList{QStringLiteral("SVG 文件中有 1 个标记（<marker>）未被任何图形使用，未导入")};
        // The viewBox of 10 in a marker of 4, times the stroke width 2, gives a scale of 0.8. The
        // arrow is 8 long and 4 to each side, with its tip on the vertex. The line runs along
        // (0.894, -0.447), so the base at the start reaches left to 20 - 7.155 - 1.789 = 11.056.
        QTest::newRow("start and end, viewBox, stroke width, auto")
            << QByteArray("<defs><marker id=\"a\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"4\" "
                          "markerHeight=\"4\" orient=\"auto\"><path d=\"M0 0 L10 5 L0 10 z\"/></marker></defs>"
                          "<path d=\"M20 50 L80 20\" fill=\"none\" stroke=\"none\" stroke-width=\"2\" "
                          "marker-start=\"url(#a)\" marker-end=\"url(#a)\"/>")
            << QRectF(11.0557, 20, 68.9443, 37.1554) << QStringList();
        // Reversed at the start, the arrow points against the line's direction, so from the vertex
        // (30, 30) it reaches left to 20. The polyline has no marker of its own and takes the
        // group's.
        QTest::newRow("inherited from a group's style, start reversed, in a group")
            << QByteArray("<g><marker id=\"b\" markerUnits=\"userSpaceOnUse\" refY=\"5\" markerWidth=\"20\" "
                          "markerHeight=\"10\" orient=\"auto-start-reverse\"><path d=\"M0 0 L10 5 L0 10 z\"/></marker>"
                          "</g><g style=\"marker-start:url(#b)\"><polyline points=\"30,30 60,30 60,70\" fill=\"none\"/></g>")
            << QRectF(20, 25, 10, 10) << QStringList();
        // A 4 x 4 square turned by 30 degrees reaches 2 x (0.866 + 0.5) = 2.732 from its centre,
        // so the left edge is 50 - 2.732. The markers stand at (50, 50) and (90, 50). The arc
        // takes more than one cubic, but the joint at its top, (30, 30), is no vertex of the path
        // data and gets none.
        QTest::newRow("mid at the ends of arcs and lines, fixed angle")
            << QByteArray("<defs><marker id=\"q\" markerUnits=\"userSpaceOnUse\" refX=\"2\" refY=\"2\" markerWidth=\"4\" "
                          "markerHeight=\"4\" orient=\"30\"><rect width=\"4\" height=\"4\"/></marker></defs>"
                          "<path d=\"M10 50 A20 20 0 0 1 50 50 L 90 50 L90 80\" fill=\"none\" marker-mid=\"url(#q)\"/>")
            << QRectF(47.2679, 47.2679, 45.4641, 5.4641) << QStringList();
        // The shorthand sets the markers at the start, middle and end together. The directions
        // come from the control points: down at (20, 20), to the right at (80, 80). Each marker is
        // centred on its point and 10 across, so the box runs from 15 to 85.
        QTest::newRow("shorthand on a curve's tangents")
            << QByteArray("<defs><marker id=\"c\" markerUnits=\"userSpaceOnUse\" refX=\"5\" refY=\"5\" markerWidth=\"10\" "
                          "markerHeight=\"10\" orient=\"auto\"><path d=\"M0 0 L10 5 L0 10 z\"/></marker></defs>"
                          "<path d=\"M20 20 C 20 60 60 80 80 80\" fill=\"none\" stroke=\"none\" style=\"marker: url(#c)\"/>")
            << QRectF(15, 15, 70, 70) << QStringList();
    }
    void markersDrawnAtVertices()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        QFETCH(QStringList, warnings);
        const QByteArray data = mm(body);
        const ReaderResult r = SvgParser::parseContent(data);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The expected figures are written with four decimals, so the usual tolerance of a
        // millionth would be too tight.
        QVERIFY2(sameRect(r.geometry.bounds, bounds, 1e-3), qPrintable(rectText(r.geometry.bounds)));
        QCOMPARE(r.geometry.warnings, warnings);
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink), "rsvg-convert missing: run scripts/packages.sh");
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // What lies beyond the root viewport is kept where it is and counted in
    // the warning: shapes wholly or partly off the page, not those on it or
    // touching its edge.
    void offPageShapesCounted_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<int>("outside");
        const QByteArray mmRoot = "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\"";
        const QByteArray onPage = "<rect width=\"100\" height=\"100\"/>";
        QTest::newRow("all on the page, edges touched") << mmRoot << onPage << QRectF(0, 0, 100, 100) << 0;
        // Together with the next row this brackets the slack at the page's edge: 0.005 mm over it
        // is forgiven, 0.02 mm is counted.
        QTest::newRow("a rounding over the edge") << mmRoot << QByteArray("<rect width=\"100.005\" height=\"100\"/>")
                                                  << QRectF(0, 0, 100.005, 100) << 0;
        QTest::newRow("a fiftieth over the edge") << mmRoot << QByteArray("<rect width=\"100\" height=\"100.02\"/>")
                                                  << QRectF(0, 0, 100, 100.02) << 1;
        // Shapes are counted one by one, also inside a group: the circle reaches x = 105 and
        // counts, while the box beside it in the same group does not.
        QTest::newRow("one beside, one across the edge, one on")
            << mmRoot
            << QByteArray("<rect x=\"150\" width=\"10\" height=\"10\"/><g><circle cx=\"95\" cy=\"50\" r=\"10\"/>"
                          "<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\"/></g>")
            << QRectF(10, 0, 150, 60) << 2;
        // The text counts as one shape although it has two letters, and the path is the second.
        // The bounds depend on the font's glyphs, so they are left null here, which makes the test
        // skip that comparison.
        QTest::newRow("glyphs above a small icon's viewBox")
            << QByteArray("width=\"24\" height=\"24\" viewBox=\"0 0 6.35 6.35\"")
            << QByteArray("<rect width=\"6.35\" height=\"6.35\"/><text x=\"0\" y=\"-20\" font-size=\"5\">Ab</text>"
                          "<path d=\"M1 -30 h2 v2 h-2 z\"/>")
            << QRectF() << 2;
        // The page is 20 x 20 units from (10, 10). The line starts ten units to the left of it,
        // which puts the left edge at -10 pixels; the shape is neither cut off nor moved.
        QTest::newRow("the page of a viewBox alone")
            << QByteArray("viewBox=\"10 10 20 20\"")
            << QByteArray("<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\"/><line x1=\"0\" y1=\"15\" x2=\"12\" "
                          "y2=\"15\" stroke=\"#000\"/>")
            << QRectF(-10 * kPx, 0, 30 * kPx, 20 * kPx) << 1;
        // Without a size or a viewBox there is no page to lie outside of, so even negative
        // coordinates bring no warning.
        QTest::newRow("no page without size and viewBox")
            << QByteArray() << QByteArray("<rect x=\"-50\" width=\"10\" height=\"10\"/>")
            << QRectF(-50 * kPx, 0, 10 * kPx, 10 * kPx) << 0;
        QTest::newRow("hidden and unpainted ones not counted")
            << mmRoot << onPage + "<rect x=\"200\" width=\"5\" height=\"5\" display=\"none\"/>"
                                  "<rect x=\"200\" width=\"5\" height=\"5\" fill=\"none\"/>"
            << QRectF(0, 0, 100, 100) << 0;
    }
    void offPageShapesCounted()
    {
        QFETCH(QByteArray, root);
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        QFETCH(int, outside);
        const ReaderResult r = SvgParser::parseContent(svg(root, body));
        QVERIFY2(r.ok, qPrintable(r.error));
        if (!bounds.isNull())
            QVERIFY2(sameRect(r.geometry.bounds, bounds), qPrintable(rectText(r.geometry.bounds)));
        const QStringList expected =
            outside == 0 ? QStringList()
                         : QStringList{QStringLiteral("SVG 文件中有 %1 个图形全部或部分位于页面（viewBox 或 width × "
                                                      "height）之外，已按原位置导入")
                                           .arg(outside)};
        QCOMPARE(r.geometry.warnings, expected);
    }

    // A layer of one line is a shape like any other.
    void oneLineLayerKept()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<g inkscape:label=\"flat\"><line x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\"/></g>"
               "<g inkscape:label=\"box\"><rect width=\"5\" height=\"5\"/></g>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("flat"), QStringLiteral("box")}));
        QCOMPARE(r.geometry.elements.size(), 2);
        QCOMPARE(r.geometry.elements.at(0).layerIndex, 0);
        QCOMPARE(r.geometry.elements.at(0).center, QPointF(5, 5));
        // A horizontal line has a box of height 0. QRectF calls such a box empty though not null,
        // so a check with isEmpty would lose the layer.
        QCOMPARE(r.geometry.elements.at(0).localBounds, QRectF(-5, 0, 10, 0));
        QCOMPARE(r.geometry.elements.at(1).layerIndex, 1);
    }

    // A drawing of one straight line imports where the other reader draws it
    // (its ink is the stroke's width, 0.1 mm, across).
    void loneStraightLineImports_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("horizontal path") << QByteArray("<path d=\"M20 50 L80 50\" stroke=\"black\" stroke-width=\"0.1\"/>")
                                         << QRectF(20, 50, 60, 0);
        QTest::newRow("vertical line") << QByteArray("<line x1=\"30\" y1=\"10\" x2=\"30\" y2=\"90\" stroke=\"#000\" "
                                                     "stroke-width=\"0.1\"/>")
                                       << QRectF(30, 10, 0, 80);
        QTest::newRow("straight polyline in a group")
            << QByteArray("<g stroke=\"red\" stroke-width=\"0.1\" fill=\"none\"><polyline points=\"10,20 40,20 70,20\"/></g>")
            << QRectF(10, 20, 60, 0);
    }
    void loneStraightLineImports()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        const QByteArray data = mm(body);
        const ReaderResult r = SvgParser::parseContent(data);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(sameRect(r.geometry.bounds, bounds), qPrintable(rectText(r.geometry.bounds)));
        // The polyline of three points in one row is still a single element, not one for each of
        // its pieces.
        QCOMPARE(r.geometry.elements.size(), 1);
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink), "rsvg-convert missing: run scripts/packages.sh");
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // Definitions are drawn only where they are used, at the top level and
    // inside groups alike; a 5 x 5 box at the origin is always there.
    void definitionsNeverDrawn_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        const QRectF box(0, 0, 5, 5);
        // The box ends at 55 both ways, so if a definition were drawn where it stands, the bounds
        // would grow from 5 to 55.
        const QByteArray r = "<rect x=\"50\" y=\"50\" width=\"5\" height=\"5\"/>";
        const QByteArray tile = "<rect width=\"2\" height=\"2\"/><rect x=\"4\" y=\"4\" width=\"2\" height=\"2\"/>";
        QTest::newRow("defs at the top") << "<defs>" + r + "</defs>" << box;
        QTest::newRow("defs in a group") << "<g><defs>" + r + "</defs></g>" << box;
        QTest::newRow("pattern tile in a group")
            << "<g transform=\"translate(60 60)\"><pattern id=\"p\" width=\"6\" height=\"6\" "
               "patternUnits=\"userSpaceOnUse\">"
                   + tile + "</pattern></g>"
            << box;
        QTest::newRow("clipPath in a group") << "<g><clipPath id=\"c\">" + r + "</clipPath></g>" << box;
        QTest::newRow("mask in a group") << "<g><mask id=\"m\">" + r + "</mask></g>" << box;
        QTest::newRow("symbol in a group") << "<g><symbol id=\"s\">" + r + "</symbol></g>" << box;
        QTest::newRow("filter in a group")
            << QByteArray("<g><filter id=\"f\"><feFlood/></filter><linearGradient id=\"l\"><stop offset=\"0\"/>"
                          "</linearGradient><radialGradient id=\"r\"/></g>")
            << box;
        QTest::newRow("nested groups in defs") << "<g><g><defs><g>" + r + "</g></defs></g></g>" << box;
        // The symbol has no viewBox and the use no size, so its box appears at its own
        // coordinates, up to 55.
        QTest::newRow("symbol drawn through use")
            << "<g><symbol id=\"s\">" + r + "</symbol></g><use href=\"#s\"/>" << QRectF(0, 0, 55, 55);
        QTest::newRow("defs' shape drawn through use")
            << QByteArray("<g><defs><rect id=\"d\" x=\"50\" width=\"5\" height=\"5\"/></defs><use href=\"#d\"/></g>")
            << QRectF(0, 0, 55, 5);
        // The target exists, but a clipPath is no element that can be drawn, so the reference adds
        // nothing.
        QTest::newRow("use of a clipPath draws nothing")
            << "<defs><clipPath id=\"c\">" + r + "</clipPath></defs><use href=\"#c\"/>" << box;
    }
    void definitionsNeverDrawn()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        const QByteArray data = mm("<rect width=\"5\" height=\"5\"/>" + body);
        const QRectF got = boundsOf(data);
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink), "rsvg-convert missing: run scripts/packages.sh");
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // A switch draws the first of its children whose conditions hold, at
    // the top level and inside groups; a 10 x 10 box at the origin is always
    // there. rsvg-convert is asked in the language named (none: it is not
    // asked, as it still reads requiredFeatures and takes a title).
    void switchTakesFirstThatHolds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QString>("rsvgLanguage");
        const QByteArray first = "x=\"50\" y=\"50\" width=\"10\" height=\"10\"";
        const QByteArray second = "<rect x=\"80\" y=\"80\" width=\"10\" height=\"10\"/>";
        // The first child ends at 60 and the second at 90, so the bounds show which one was taken;
        // 60 also proves that the second was left out.
        const QRectF tookFirst(0, 0, 60, 60);
        const QRectF tookSecond(0, 0, 90, 90);
        const QString zh = QStringLiteral("zh_CN.UTF-8");
        const QString en = QStringLiteral("en_US.UTF-8");
        const auto sw = [&](const QByteArray& conditions) {
            return "<switch><rect " + first + " " + conditions + "/>" + second + "</switch>";
        };
        QTest::newRow("no conditions") << sw("") << tookFirst << zh;
        QTest::newRow("an extension") << sw("requiredExtensions=\"http://ns.example/x\"") << tookSecond << zh;
        // An empty list of extensions holds, whereas the empty language list further down does
        // not.
        QTest::newRow("no extension named") << sw("requiredExtensions=\"\"") << tookFirst << zh;
        // The condition names the language alone and matches the locale zh_CN that initTestCase
        // set.
        QTest::newRow("the UI's language") << sw("systemLanguage=\"zh\"") << tookFirst << zh;
        // The UI's language is Chinese here, so the reader accepts English in addition to it.
        // rsvg-convert knows only the language it is told, which is why it is asked in English.
        QTest::newRow("English") << sw("systemLanguage=\"fr, en-US\"") << tookFirst << en;
        QTest::newRow("another language") << sw("systemLanguage=\"fr\"") << tookSecond << zh;
        QTest::newRow("an empty language list") << sw("systemLanguage=\"\"") << tookSecond << zh;
        QTest::newRow("features are no test")
            << sw("requiredFeatures=\"http://www.w3.org/TR/SVG11/feature#Nothing\"") << tookFirst << QString();
        QTest::newRow("inside a group") << "<g>" + sw("requiredExtensions=\"x\"") + "</g>" << tookSecond << zh;
        QTest::newRow("a group taken") << "<g><switch><g>" + QByteArray("<rect ") + first + "/></g>" + second
                                              + "</switch></g>"
                                       << tookFirst << zh;
        // The title and the description are passed over and the box is taken. The switch's own
        // transform still applies: 80 + 10 + 5 = 95.
        QTest::newRow("descriptions take no part")
            << "<switch transform=\"translate(5 5)\"><title>t</title><desc>d</desc>" + second + "</switch>"
            << QRectF(0, 0, 95, 95) << QString(); // rsvg-convert takes the title
        // The foreignObject needs an extension that does not hold, so the group after it is taken,
        // with the drawing nested inside.
        QTest::newRow("an illustration program's wrapping")
            << "<switch><foreignObject requiredExtensions=\"http://ns.example/x\" x=\"0\" y=\"0\" width=\"1\" "
               "height=\"1\"/><g><g id=\"Layer_1\">"
                   + second + "</g></g></switch>"
            << tookSecond << zh;
        // The attribute decides only among the children of a switch. Elsewhere the shape is drawn
        // whatever extension it asks for.
        QTest::newRow("conditions outside a switch are no test")
            << "<rect " + first + " requiredExtensions=\"x\"/>" << tookFirst << zh;
    }
    void switchTakesFirstThatHolds()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        QFETCH(QString, rsvgLanguage);
        const QByteArray data = mm("<rect width=\"10\" height=\"10\"/>" + body);
        const QRectF got = boundsOf(data);
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
        if (rsvgLanguage.isEmpty())
            return;
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink, rsvgLanguage), "rsvg-convert missing: run scripts/packages.sh");
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // A top-level switch stands for the child it takes: a group is a layer,
    // a shape a loose one; links and nested viewports are layers too.
    void topLevelContainersAreLayers()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<switch><foreignObject requiredExtensions=\"x\"/><g id=\"drawing\"><rect width=\"5\" "
               "height=\"5\"/></g></switch>"
               "<switch><circle cx=\"50\" cy=\"50\" r=\"2\"/></switch>"
               "<a href=\"https://example.org/\" id=\"link\"><rect x=\"10\" width=\"5\" height=\"5\"/></a>"
               "<svg x=\"20\" width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The circle taken by the second switch is loose and fills layer 0, which again comes
        // first. The group taken by the first switch gives its id, and so does the link. The
        // nested svg has no name and is the first to be counted.
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("0"), QStringLiteral("drawing"),
                                                     QStringLiteral("link"), QStringLiteral("图层 1")}));
        QVERIFY2(sameRect(r.geometry.bounds, QRectF(0, 0, 52, 52)), qPrintable(rectText(r.geometry.bounds)));
    }

    // A nested <svg> is a viewport at its x, y of its width by height, its
    // viewBox fitted as preserveAspectRatio asks, at the top level and in a
    // group; a 10 x 10 box at the origin is always there.
    void nestedViewports_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        const QByteArray unit = "<rect width=\"10\" height=\"10\"/>";
        const auto nested = [&](const QByteArray& attributes) {
            return "<svg x=\"50\" y=\"50\" " + attributes + ">" + unit + "</svg>";
        };
        // Without a size the viewport takes the whole 100 x 100 of the page, and with no viewBox
        // its content is only moved to (50, 50).
        QTest::newRow("placed, no viewBox") << nested("") << QRectF(0, 0, 60, 60);
        // The scale is 1 and 10 of the width remain, 5 on each side, so the box ends at 50 + 5 +
        // 10 = 65. The next rows put the spare width wholly after or before the content, which
        // gives 60 and 70.
        QTest::newRow("viewBox centred") << nested("width=\"20\" height=\"10\" viewBox=\"0 0 10 10\"")
                                         << QRectF(0, 0, 65, 60);
        QTest::newRow("viewBox at the start")
            << nested("width=\"20\" height=\"10\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"xMinYMin\"")
            << QRectF(0, 0, 60, 60);
        QTest::newRow("viewBox at the end")
            << nested("width=\"20\" height=\"10\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"xMaxYMid meet\"")
            << QRectF(0, 0, 70, 60);
        // With none, each axis has its own scale: 2 across and 1 down, so the box fills the
        // viewport to (70, 60).
        QTest::newRow("viewBox stretched")
            << nested("width=\"20\" height=\"10\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\"")
            << QRectF(0, 0, 70, 60);
        // Five units over 20 give a scale of 4, counted from the viewBox's corner at 5, so the box
        // ends at 50 + (10 - 5) x 4 = 70.
        QTest::newRow("viewBox scaled") << nested("width=\"20\" height=\"20\" viewBox=\"5 5 5 5\"")
                                        << QRectF(0, 0, 70, 70);
        QTest::newRow("its own transform") << nested("transform=\"translate(10 10)\"") << QRectF(0, 0, 70, 70);
        QTest::newRow("no width draws nothing") << nested("width=\"0\" height=\"10\"") << QRectF(0, 0, 10, 10);
        // The percentages are of the 100 x 100 around it: the viewport is 10 square at (50, 25)
        // and ends at (60, 35).
        QTest::newRow("percentages of the viewport")
            << QByteArray("<svg x=\"50%\" y=\"25%\" width=\"10%\" height=\"10%\" viewBox=\"0 0 1 1\">"
                          "<rect width=\"1\" height=\"1\"/></svg>")
            << QRectF(0, 0, 60, 35);
        QTest::newRow("in a group") << "<g transform=\"translate(5 0)\">"
                                           + nested("width=\"20\" height=\"10\" viewBox=\"0 0 10 10\"") + "</g>"
                                    << QRectF(0, 0, 70, 60);
        // The outer viewBox makes a unit 10 mm. The inner viewport starts one unit in, at 60, and
        // half of the viewBox's four units is 20 mm, so it ends at 80. The percentage is taken of
        // the viewBox around it and not of the page.
        QTest::newRow("nested twice")
            << QByteArray("<svg x=\"50\" y=\"50\" width=\"40\" height=\"40\" viewBox=\"0 0 4 4\">"
                          "<svg x=\"1\" y=\"1\" width=\"50%\" height=\"50%\" viewBox=\"0 0 1 1\">"
                          "<rect width=\"1\" height=\"1\"/></svg></svg>")
            << QRectF(0, 0, 80, 80);
    }
    void nestedViewports()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        const QByteArray data = mm("<rect width=\"10\" height=\"10\"/>" + body);
        const QRectF got = boundsOf(data);
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
        QRectF ink;
        QVERIFY2(rsvgInk(data, &ink), "rsvg-convert missing: run scripts/packages.sh");
        QVERIFY2(sameRect(ink, bounds, 0.2), qPrintable(rectText(ink)));
    }

    // Images the drawing shows are counted in the warning; a file of images
    // alone is refused saying so.
    void imagesCounted_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("images");
        const QByteArray png = "<image width=\"5\" height=\"5\" href=\"data:image/png;base64,"
                               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\"/>";
        const QByteArray linked = "<image x=\"20\" width=\"5\" height=\"5\" xlink:href=\"face.png\"/>";
        QTest::newRow("embedded at the top") << png << 1;
        QTest::newRow("linked in a group") << "<g>" + linked + png + "</g>" << 2;
        // Only the image in the child that the switch takes is counted. The linked one after it is
        // never shown.
        QTest::newRow("in a switch taken") << "<switch><g>" + png + "</g>" + linked + "</switch>" << 1;
        QTest::newRow("unused in defs") << "<defs>" + png + "</defs>" << 0;
        // Images are counted as often as they are drawn: none for the definition itself and one
        // for each use.
        QTest::newRow("used from defs twice")
            << "<defs><g id=\"i\">" + png + "</g></defs><use href=\"#i\"/><use href=\"#i\" x=\"9\"/>" << 2;
        QTest::newRow("hidden") << "<g style=\"display:none\">" + png + "</g><g visibility=\"hidden\">" + png + "</g>"
                                << 0;
        QTest::newRow("in a pattern") << "<g><pattern id=\"p\">" + png + "</pattern></g>" << 0;
    }
    void imagesCounted()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, images);
        const QString line = QStringLiteral("SVG 文件中有 %1 个图片（<image>）未导入").arg(images);
        // The same body is read twice. Beside a shape that can be imported, its images bring one
        // warning; alone, further down, the file is refused and the error carries the number.
        ReaderResult r = SvgParser::parseContent(
            svg("width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
                "<rect width=\"5\" height=\"5\"/>" + body));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.warnings.contains(line), images > 0);
        // However many images there are, a single line reports them together.
        QCOMPARE(r.geometry.warnings.filter(QStringLiteral("<image>")).size(), images > 0 ? 1 : 0);
        r = SvgParser::parseContent(
            svg("width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\"",
                body));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, images > 0 ? QStringLiteral("SVG 文件中无可导入的图形：其中的 %1 个图片（<image>）不导入").arg(images)
                                     : QStringLiteral("SVG 文件中无可导入的图形"));
    }

    void transformLists_data()
    {
        QTest::addColumn<QByteArray>("transform");
        QTest::addColumn<QRectF>("bounds");
        // the rect spans (0, 0) to (10, 5)
        QTest::newRow("rotate, then translate") << QByteArray("translate(10) rotate(90)") << QRectF(5, 0, 5, 10);
        // A turn of 90 degrees about (50, 50) takes (x, y) to (100 - y, x), so the 10 x 5 box ends
        // up 5 x 10 with its left edge at 95.
        QTest::newRow("about a point") << QByteArray("rotate(90 50 50)") << QRectF(95, 0, 5, 10);
        // With the wrong count of numbers a function is skipped, not completed with defaults.
        QTest::newRow("matrix of five ignored") << QByteArray("matrix(1 0 0 1 5)") << QRectF(0, 0, 10, 5);
        QTest::newRow("matrix") << QByteArray("matrix(2,0,0,2,1,1)") << QRectF(1, 1, 20, 10);
        QTest::newRow("scale one number") << QByteArray("scale(3)") << QRectF(0, 0, 30, 15);
        QTest::newRow("scale two") << QByteArray("scale(1, 2)") << QRectF(0, 0, 10, 10);
        // At 45 degrees x grows by y, so the far corner moves from 10 to 15.
        QTest::newRow("skewX") << QByteArray("skewX(45)") << QRectF(0, 0, 15, 5);
        QTest::newRow("skewY") << QByteArray("skewY(45)") << QRectF(0, 0, 10, 15);
        // An unknown function is passed over by itself; the rest of the list still applies.
        QTest::newRow("unknown name") << QByteArray("wobble(3) translate(1 2)") << QRectF(1, 2, 10, 5);
        // What cannot be read drops out and the numbers after it move up, so the 4 becomes the
        // shift in x.
        QTest::newRow("junk numbers dropped") << QByteArray("translate(x, 4)") << QRectF(4, 0, 10, 5);
        // numbers as path data writes them: a sign or a second point starts the next
        QTest::newRow("sign joins translate") << QByteArray("translate(20-2)") << QRectF(20, -2, 10, 5);
        QTest::newRow("sign joins scale") << QByteArray("scale(1-1)") << QRectF(0, -5, 10, 5);
        QTest::newRow("sign joins matrix") << QByteArray("matrix(1 0 0 1 5-5)") << QRectF(5, -5, 10, 5);
        QTest::newRow("points join") << QByteArray("translate(.5.5)") << QRectF(0.5, 0.5, 10, 5);
        QTest::newRow("exponents") << QByteArray("translate(1e1-2E0)") << QRectF(10, -2, 10, 5);
        // The list reads 90, -50, -50. Turning about (-50, -50) takes (x, y) to (-100 - y, x),
        // which puts the left edge at -105.
        QTest::newRow("rotate about a joined point") << QByteArray("rotate(90-50-50)") << QRectF(-105, 0, 5, 10);
    }
    void transformLists()
    {
        QFETCH(QByteArray, transform);
        QFETCH(QRectF, bounds);
        const QRectF got = boundsOf(mm("<rect width=\"10\" height=\"5\" transform=\"" + transform + "\"/>"));
        QVERIFY2(sameRect(got, bounds, 1e-9), qPrintable(rectText(got)));
    }

    void nestedTransformsCompose()
    {
        const QRectF got = boundsOf(mm("<g transform=\"translate(100 0)\"><g transform=\"scale(2)\">"
                                       "<rect width=\"10\" height=\"5\"/></g></g>"));
        // The inner scale is applied first and the outer shift after it. In the other order the
        // shift would double too and the box would start at 200.
        QCOMPARE(got, QRectF(100, 0, 20, 10));
    }

    void overflowingLayerLeftOut()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<g id=\"huge\" transform=\"scale(1e300)\"><rect width=\"1e10\" height=\"1e10\"/></g>"
               "<g id=\"fine\"><rect width=\"5\" height=\"5\"/></g>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // 1e300 times 1e10 does not fit into a double, so the layer has no finite place and is
        // dropped while the file is still read. A size that is finite but too large refuses the
        // whole file instead, see oversizeRefused.
        QCOMPARE(r.geometry.layerNames, QStringList{QStringLiteral("fine")});
        QCOMPARE(r.geometry.bounds, QRectF(0, 0, 5, 5));
    }

    void rectCorners()
    {
        const ReaderResult r = SvgParser::parseContent(mm("<rect width=\"20\" height=\"20\" rx=\"5\"/>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QPainterPath& p = r.geometry.combinedPath;
        // The outline starts after the rounding of the top left corner, at x = rx, which makes the
        // first element tell the radius in use.
        QCOMPARE(QPointF(p.elementAt(0).x, p.elementAt(0).y), QPointF(5, 0));
        QVERIFY(hasVertex(p, QPointF(15, 0)));
        QVERIFY(hasVertex(p, QPointF(20, 5))); // ry took rx: circular corners
        QVERIFY(hasVertex(p, QPointF(0, 15)));

        // The missing ry takes the 100 as well, and then each radius is held to half of its own
        // side: 10 across and 5 down. The shape becomes a full ellipse.
        const ReaderResult c = SvgParser::parseContent(mm("<rect width=\"20\" height=\"10\" rx=\"100\"/>"));
        QVERIFY2(c.ok, qPrintable(c.error));
        const QPainterPath& q = c.geometry.combinedPath;
        QCOMPARE(QPointF(q.elementAt(0).x, q.elementAt(0).y), QPointF(10, 0)); // rx held to 10
        QVERIFY(hasVertex(q, QPointF(20, 5)));                                // ry held to 5
        QCOMPARE(c.geometry.bounds, QRectF(0, 0, 20, 10));

        const ReaderResult plain = SvgParser::parseContent(mm("<rect x=\"1\" y=\"1\" width=\"4\" height=\"3\"/>"));
        // Without radii the outline is a move and four lines, the last one back to the start. The
        // point caps further down count on these five per rectangle.
        QCOMPARE(plain.geometry.combinedPath.elementCount(), 5);
    }

    void shapes_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("circle") << QByteArray("<circle cx=\"10\" cy=\"10\" r=\"5\"/>") << QRectF(5, 5, 10, 10);
        QTest::newRow("ellipse") << QByteArray("<ellipse cx=\"10\" cy=\"10\" rx=\"5\" ry=\"2\"/>")
                                 << QRectF(5, 8, 10, 4);
        QTest::newRow("polygon") << QByteArray("<polygon points=\"0,0 10,0 10,10\"/>") << QRectF(0, 0, 10, 10);
        // The 7 has no partner and is dropped; the pairs before it stay.
        QTest::newRow("polyline odd part") << QByteArray("<polyline points=\"0 0, 10 4 7\"/>") << QRectF(0, 0, 10, 4);
        // In a list of points a sign does not start a new number, unlike in path data and
        // transforms. The bounds show neither the 20 nor the 30.
        QTest::newRow("polyline joined sign drops its pair")
            << QByteArray("<polyline points=\"0,0 10,10 20-20 30,5\"/>") << QRectF(0, 0, 10, 10);
        QTest::newRow("path") << QByteArray("<path d=\"M1 1 h4 v4\"/>") << QRectF(1, 1, 4, 4);
        // A shape written inside another shape is drawn as well, next to its parent: the small box
        // ends at x = 10.
        QTest::newRow("nested in a shape")
            << QByteArray("<path d=\"M0 0 h1 v1\"><rect x=\"9\" width=\"1\" height=\"1\"/></path>")
            << QRectF(0, 0, 10, 1);
    }
    void shapes()
    {
        QFETCH(QByteArray, element);
        QFETCH(QRectF, bounds);
        const QRectF got = boundsOf(mm(element));
        QVERIFY2(sameRect(got, bounds), qPrintable(rectText(got)));
    }

    void degenerateShapesAddNothing_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("rect without height") << QByteArray("<rect width=\"5\"/>");
        QTest::newRow("circle of radius 0") << QByteArray("<circle r=\"0\"/>");
        // The lengths of shapes are read as plain numbers, so one with a unit counts as none.
        // Texts do take units, see textLengths.
        QTest::newRow("radius with a unit") << QByteArray("<circle r=\"5px\"/>");
        QTest::newRow("ellipse without ry") << QByteArray("<ellipse rx=\"5\"/>");
        QTest::newRow("one point") << QByteArray("<polygon points=\"5 5\"/>");
        QTest::newRow("empty path") << QByteArray("<path d=\"\"/>");
        QTest::newRow("text of blanks") << QByteArray("<text x=\"5\" y=\"5\">   </text>");
        QTest::newRow("use") << QByteArray("<use href=\"#a\"/>");
        QTest::newRow("image in a group") << QByteArray("<g><image width=\"5\" height=\"5\"/></g>");
    }
    void degenerateShapesAddNothing()
    {
        QFETCH(QByteArray, element);
        // The element stands alone in the file, so adding nothing shows as a refusal with no
        // elements.
        const ReaderResult r = SvgParser::parseContent(mm(element));
        QVERIFY(!r.ok);
        const QString error = element.contains("<image")
                                  ? QStringLiteral("SVG 文件中无可导入的图形：其中的 1 个图片（<image>）不导入")
                                  : QStringLiteral("SVG 文件中无可导入的图形");
        QCOMPARE(r.error, error);
        QVERIFY(r.geometry.elements.isEmpty());
    }

    void textBlanksKept()
    {
        const ReaderResult r = SvgParser::parseContent(
            mm("<text x=\"5\" y=\"20\" font-size=\"0\">  A  </text>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // A font size of 0 cannot be used and gives way to 12, the same size that stands in for an
        // unreadable one in textLengths.
        const QRectF expected = ReaderPaths::textOutline(QStringLiteral("  A  "), 12).translated(5, 20).boundingRect();
        QVERIFY2(sameRect(r.geometry.bounds, expected), qPrintable(rectText(r.geometry.bounds)));
        // the leading blanks push the letter right
        QVERIFY(r.geometry.bounds.left()
                > 5 + ReaderPaths::textOutline(QStringLiteral("A"), 12).boundingRect().left() + 3);
    }

    void textOfChildrenCollected()
    {
        const QRectF b = boundsOf(mm("<text x=\"0\" y=\"10\" font-size=\"10\">A<tspan>B</tspan>C</text>"));
        // The pieces have to measure the same as the three letters set in one go, so a tspan
        // without a position adds neither a gap nor a break.
        const QRectF expected = ReaderPaths::textOutline(QStringLiteral("ABC"), 10).translated(0, 10).boundingRect();
        QVERIFY2(sameRect(b, expected), qPrintable(rectText(b)));
    }

    // A title or description inside a text is none of its characters.
    void textTitleNotDrawn()
    {
        const QRectF b = boundsOf(mm("<text x=\"0\" y=\"10\" font-size=\"10\">A<title>a long tip</title>"
                                     "<tspan>B<desc>more</desc></tspan>C</text>"));
        const QRectF expected = ReaderPaths::textOutline(QStringLiteral("ABC"), 10).translated(0, 10).boundingRect();
        QVERIFY2(sameRect(b, expected), qPrintable(rectText(b)));
    }

    // A tspan with its own x, y, dx or dy starts a line there; one with none
    // goes on where the text before it ended.
    void textLinesFromTspans_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QPointF>>("at");
        // A size above 0 holds for both lines; 0 means that line i is set in 10 x (i + 1), that is
        // 10 and then 20.
        QTest::addColumn<double>("size");
        const QStringList abcd{QStringLiteral("AB"), QStringLiteral("CD")};
        QTest::newRow("x and y") << QByteArray("<text font-size=\"10\"><tspan x=\"10\" y=\"20\">AB</tspan>"
                                               "<tspan x=\"10\" y=\"35\">CD</tspan></text>")
                                 << abcd << QList<QPointF>{{10, 20}, {10, 35}} << 10.0;
        // The line breaks and blanks between the tspans must not count as characters. An em is the
        // font size, so each dy moves 12 down from the line before: 0, 12, 24.
        QTest::newRow("dy in em, indented source")
            << QByteArray("<text x=\"5\" y=\"0\" font-size=\"10\">\n  <tspan x=\"5\" dy=\"1.2em\">AB</tspan>\n"
                          "  <tspan x=\"5\" dy=\"1.2em\">CD</tspan>\n</text>")
            << abcd << QList<QPointF>{{5, 12}, {5, 24}} << 10.0;
        QTest::newRow("tspan font size") << QByteArray("<text font-size=\"10\"><tspan x=\"0\" y=\"20\">AB</tspan>"
                                                       "<tspan x=\"0\" y=\"50\" font-size=\"20\">CD</tspan></text>")
                                         << abcd << QList<QPointF>{{0, 20}, {0, 50}} << 0.0;
        QTest::newRow("nested tspans") << QByteArray("<text font-size=\"10\"><tspan x=\"0\" y=\"10\"><tspan>AB</tspan>"
                                                     "</tspan><tspan x=\"0\" y=\"30\"><tspan>CD</tspan></tspan></text>")
                                       << abcd << QList<QPointF>{{0, 10}, {0, 30}} << 10.0;
    }
    void textLinesFromTspans()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        QFETCH(QList<QPointF>, at);
        QFETCH(double, size);
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        QRectF expected;
        // The outlines are made one by one at their own places and united. A line out of place or
        // in the wrong size therefore shows in the box, as long as it changes an outer edge.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double lineSize = size > 0 ? size : 10.0 * (i + 1);
            expected |= ReaderPaths::textOutline(lines.at(i), lineSize).translated(at.at(i)).boundingRect();
        }
        QVERIFY2(sameRect(r.geometry.bounds, expected, 1e-6), qPrintable(rectText(r.geometry.bounds) + rectText(expected)));
    }

    void tspanWithDyOnlyGoesOnAfterTheText()
    {
        const ReaderResult r = SvgParser::parseContent(mm("<text x=\"10\" y=\"20\" font-size=\"10\">AB<tspan dy=\"15\">CD</tspan></text>"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF ab = ReaderPaths::textOutline(QStringLiteral("AB"), 10).translated(10, 20).boundingRect();
        // The baseline is 20 + 15 = 35. Of this rectangle only the bottom edge and the width are
        // used, as the x of 10 is not where the run is expected.
        const QRectF cd = ReaderPaths::textOutline(QStringLiteral("CD"), 10).translated(10, 35).boundingRect();
        const QRectF& b = r.geometry.bounds;
        QVERIFY2(std::abs(b.top() - ab.top()) < 1e-6 && std::abs(b.bottom() - cd.bottom()) < 1e-6, qPrintable(rectText(b)));
        // CD starts past the end of AB, not under it.
        QVERIFY2(b.right() > ab.right() + cd.width() * 0.9, qPrintable(rectText(b)));
    }

    // A <use> draws the element it refers to in its place: moved by x and y
    // after its own transform, a symbol's viewBox fitted to its size.
    void useDrawn_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        const QByteArray path = "<defs><path id=\"p\" d=\"M0 0 h10 v5 h-10 z\"/></defs>";
        QTest::newRow("path, href, x and y") << path + "<use href=\"#p\" x=\"20\" y=\"10\"/>" << QRectF(20, 10, 10, 5);
        QTest::newRow("xlink:href") << path
                                           + "<use xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#p\" "
                                             "y=\"3\"/>"
                                    << QRectF(0, 3, 10, 5);
        // The shift by x happens inside the transform: (0 + 10) x 2 puts the left edge at 20. In
        // the other order it would be at 10.
        QTest::newRow("x and y before the transform")
            << path + "<use href=\"#p\" x=\"10\" transform=\"scale(2)\"/>" << QRectF(20, 0, 20, 10);
        QTest::newRow("group") << QByteArray("<defs><g id=\"g\"><rect width=\"10\" height=\"5\"/>"
                                             "<rect x=\"20\" width=\"5\" height=\"5\"/></g></defs>"
                                             "<use href=\"#g\" transform=\"translate(5 5)\"/>")
                               << QRectF(5, 5, 25, 5);
        // The target's own shift adds to that of the use, 1 + 1 = 2 across, while downwards there
        // is only the target's 1.
        QTest::newRow("target's own transform kept")
            << QByteArray("<defs><rect id=\"r\" width=\"10\" height=\"5\" transform=\"translate(1 1)\"/></defs>"
                          "<use href=\"#r\" x=\"1\"/>")
            << QRectF(2, 1, 10, 5);
        // The viewBox of 10 fills the 20 that the use asks for, so the box doubles and is placed
        // at (5, 5).
        QTest::newRow("symbol fitted to the use's size")
            << QByteArray("<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></symbol>"
                          "</defs><use href=\"#s\" x=\"5\" y=\"5\" width=\"20\" height=\"20\"/>")
            << QRectF(5, 5, 20, 20);
        // The use stands before its target in the file, so the reader has to know the ids of the
        // whole document before it resolves references.
        QTest::newRow("reference ahead") << "<use href=\"#p\" x=\"50\"/>" + path << QRectF(50, 0, 10, 5);
        // Each use adds its own shift on the way to the path: 10 across from the inner one and 10
        // down from the outer.
        QTest::newRow("use of a use") << QByteArray("<defs><path id=\"p\" d=\"M0 0 h10 v5 h-10 z\"/>"
                                                    "<use id=\"u\" href=\"#p\" x=\"10\"/></defs>"
                                                    "<g><use href=\"#u\" y=\"10\"/></g>")
                                      << QRectF(10, 10, 10, 5);
        // A hidden target is found but draws nothing. That is no faulty reference, so no warning
        // may appear.
        QTest::newRow("hidden target") << QByteArray("<defs><rect id=\"r\" width=\"10\" height=\"5\" "
                                                     "display=\"none\"/></defs><use href=\"#r\"/>"
                                                     "<rect x=\"40\" width=\"1\" height=\"1\"/>")
                                       << QRectF(40, 0, 1, 1);
    }
    void useDrawn()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(sameRect(r.geometry.bounds, bounds), qPrintable(rectText(r.geometry.bounds)));
        QCOMPARE(r.geometry.warnings, QStringList());
    }

    // A reference to nothing, or one that would draw itself, is left out and
    // named; the rest of the drawing stays.
    void useSkipped_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning");
        const QString missing = QStringLiteral("已跳过 1 个引用了不存在的图形的 <use>");
        const QString loop = QStringLiteral("已跳过 1 个循环引用的 <use>");
        QTest::newRow("missing target") << QByteArray("<rect width=\"5\" height=\"5\"/><use href=\"#none\"/>")
                                        << missing;
        // A reference into another file is not followed and counts like a target that does not
        // exist.
        QTest::newRow("no fragment") << QByteArray("<rect width=\"5\" height=\"5\"/><use href=\"other.svg#p\"/>")
                                     << missing;
        // The group's box is drawn once and the use inside it not at all. One more round would
        // make the bounds 15 wide.
        QTest::newRow("inside itself") << QByteArray("<g id=\"a\"><rect width=\"5\" height=\"5\"/>"
                                                     "<use href=\"#a\" x=\"10\"/></g>")
                                       << loop;
        QTest::newRow("itself") << QByteArray("<rect width=\"5\" height=\"5\"/><use id=\"u\" href=\"#u\"/>") << loop;
        // Drawing b leads to a and from there back to b, where it stops. The box of b is drawn
        // once, and the ring counts as one skipped use although two uses form it.
        QTest::newRow("two in a ring") << QByteArray("<defs><g id=\"a\"><use href=\"#b\"/></g>"
                                                     "<g id=\"b\"><rect width=\"5\" height=\"5\"/>"
                                                     "<use href=\"#a\" x=\"10\"/></g></defs><use href=\"#b\"/>")
                                       << loop;
        QTest::newRow("a switch taking itself")
            << QByteArray("<rect width=\"5\" height=\"5\"/><g><switch id=\"s\"><use href=\"#s\" x=\"10\"/></switch></g>")
            << loop;
    }
    void useSkipped()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.bounds, QRectF(0, 0, 5, 5));
        QCOMPARE(r.geometry.warnings, QStringList{warning});
    }

    // Uses of uses double at each level: the work is held to the file's cap.
    void usesOfUsesCapped()
    {
        // Group i draws group i - 1 twice, so the last one stands for two to the power of 40,
        // about a trillion, boxes. At five points a box, the cap of two million is reached after
        // some 400,000, so the expansion has to count while it runs and not when it is done.
        QByteArray defs = "<defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
        for (int i = 1; i <= 40; ++i)
            defs += QStringLiteral("<g id=\"u%1\"><use href=\"#u%2\"/><use href=\"#u%2\" x=\"1\"/></g>")
                        .arg(i)
                        .arg(i - 1)
                        .toUtf8();
        const ReaderResult r = SvgParser::parseContent(mm(defs + "</defs><use href=\"#u40\"/>"));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("SVG 文件的图形点数超过上限（2000000 个），无法导入"));
    }

    // text-anchor moves each chunk (a run placed by its own x or y, and the
    // runs that follow it) so that it ends, or is centred, on its x.
    void textAnchors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("edge"); // "centre" or "right" of the bounds
        QTest::addColumn<double>("x");
        QTest::newRow("start") << QByteArray("<text x=\"50\" y=\"20\" font-size=\"10\">HHHH</text>") << "left" << 50.0;
        QTest::newRow("middle")
            << QByteArray("<text x=\"50\" y=\"20\" font-size=\"10\" text-anchor=\"middle\">HHHH</text>") << "centre"
            << 50.0;
        QTest::newRow("end") << QByteArray("<text x=\"50\" y=\"20\" font-size=\"10\" text-anchor=\"end\">HHHH</text>")
                             << "right" << 50.0;
        // The last H must end at 50, so the blanks behind it take no part in the width that the
        // anchor uses.
        QTest::newRow("end in style, trailing blanks")
            << QByteArray("<text x=\"50\" y=\"20\" style=\"font-size:10px;text-anchor:end\">HHHH  </text>") << "right"
            << 50.0;
        QTest::newRow("inherited from a group")
            << QByteArray("<g text-anchor=\"middle\"><text x=\"30\" y=\"20\" font-size=\"10\">HHHH</text></g>")
            << "centre" << 30.0;
        // Each tspan has its own x and so is centred by itself. The two lines differ in length,
        // but both share the centre at 50.
        QTest::newRow("each line its own chunk")
            << QByteArray("<text text-anchor=\"middle\" font-size=\"10\"><tspan x=\"50\" y=\"20\">HHHHHH</tspan>"
                          "<tspan x=\"50\" y=\"40\">H</tspan></text>")
            << "centre" << 50.0;
        // The second run has another size but no x, so both runs move as one: the far end of the
        // larger letters lies at 50.
        QTest::newRow("a run without x goes with its chunk")
            << QByteArray("<text x=\"50\" y=\"20\" font-size=\"10\" text-anchor=\"end\">HH<tspan font-size=\"20\">HH"
                          "</tspan></text>")
            << "right" << 50.0;
        QTest::newRow("tspan's anchor starts its chunk")
            << QByteArray("<text font-size=\"10\"><tspan x=\"50\" y=\"20\" text-anchor=\"end\">HHHH</tspan></text>")
            << "right" << 50.0;
    }
    void textAnchors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, edge);
        QFETCH(double, x);
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF& b = r.geometry.bounds;
        // H's side bearings: some 2 units at size 20
        const double got = edge == QLatin1String("centre") ? b.center().x()
                           : edge == QLatin1String("right") ? b.right()
                                                             : b.left();
        // The edge of the ink and the end of the advance differ by the blank margin of the letter,
        // so the tolerance is far wider than elsewhere.
        QVERIFY2(std::abs(got - x) < 2.2, qPrintable(rectText(b)));
        // Four letters side by side are wider than this, so letters set on top of one another at
        // the right x would still fail.
        QVERIFY2(b.width() > 25, qPrintable(rectText(b)));
    }

    // Font size and family as a style declaration, an attribute, or from
    // the elements around the text.
    void textFonts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("family"); // empty: the application's font
        const QString serif = QStringLiteral("DejaVu Serif");
        QTest::newRow("size in style") << QByteArray("<text x=\"5\" y=\"20\" style=\"font-size:20px\">H</text>") << 20.0
                                       << QString();
        QTest::newRow("style wins over attribute")
            << QByteArray("<text x=\"5\" y=\"20\" font-size=\"5\" style=\"font-size:20px\">H</text>") << 20.0
            << QString();
        // The list holds two families, and the first one, written in quotes, has to be used.
        QTest::newRow("family in style")
            << QByteArray("<text x=\"5\" y=\"20\" style=\"font-family:'DejaVu Serif', serif;font-size:10px\">H</text>")
            << 10.0 << serif;
        QTest::newRow("family attribute")
            << QByteArray("<text x=\"5\" y=\"20\" font-family=\"DejaVu Serif\" font-size=\"10\">H</text>") << 10.0
            << serif;
        QTest::newRow("from a group") << QByteArray("<g style=\"font-size:15px;font-family:DejaVu Serif\">"
                                                    "<text x=\"5\" y=\"20\">H</text></g>")
                                      << 15.0 << serif;
        QTest::newRow("tspan's family")
            << QByteArray("<text x=\"5\" y=\"20\" font-size=\"10\">"
                          "<tspan font-family=\"DejaVu Serif\">H</tspan></text>")
            << 10.0 << serif;
    }
    void textFonts()
    {
        QFETCH(QByteArray, body);
        QFETCH(double, size);
        QFETCH(QString, family);
        const QStringList families = family.isEmpty() ? QStringList() : QStringList{family};
        // the two fonts draw H differently, so the bounds tell which was used
        const QRectF sans = ReaderPaths::textOutline(QStringLiteral("H"), size).boundingRect();
        const QRectF serif
            = ReaderPaths::textOutline(QStringLiteral("H"), size, {QStringLiteral("DejaVu Serif")}).boundingRect();
        // Guards the test itself: if the serif font were not installed and another were
        // substituted, the two outlines could agree and the comparison below would prove nothing.
        QVERIFY(!sameRect(sans, serif, 1e-3 * size));
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QRectF expected
            = ReaderPaths::textOutline(QStringLiteral("H"), size, families).translated(5, 20).boundingRect();
        // The tolerance grows with the font size, as the rounding of the outline does.
        QVERIFY2(sameRect(r.geometry.bounds, expected, 1e-6 * size),
                 qPrintable(rectText(r.geometry.bounds) + rectText(expected)));
    }

    // What the file uses and the drawing does not show is named; a sheet
    // that only paints changes nothing the reader draws, and hiding by one
    // class or id is applied.
    void notAppliedNamed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QStringList>("warnings");
        const QByteArray rect = "<rect width=\"5\" height=\"5\"/>";
        // The box reaches x = 250 on a page of 100. If it is not hidden, that shows in the bounds
        // and in a warning about shapes off the page.
        const QByteArray hidden = "<rect class=\"h\" id=\"big\" x=\"50\" width=\"200\" height=\"200\"/>";
        const QRectF small(0, 0, 5, 5);
        // Builds the one-line list for the features named. Several features share one line, as in
        // the row with all three, and are not listed as separate warnings.
        const auto line = [](const char* what) {
            return QStringList{QStringLiteral("SVG 文件中的%1未应用，导入的图形可能与原图不同").arg(QString::fromUtf8(what))};
        };
        QTest::newRow("paint-only sheet") << "<style>.a{fill:red;stroke-width:2}</style>" + rect << small
                                          << QStringList();
        QTest::newRow("class hidden") << "<style>.h { display : none }</style>" + rect + hidden << small
                                      << QStringList();
        // The sheet lies in defs, wrapped in CDATA, and has a comment in front of its selector.
        // None of this may keep the rule from being found.
        QTest::newRow("id invisible") << "<defs><style type=\"text/css\"><![CDATA[ /* x */ #big{visibility:hidden} ]]>"
                                         "</style></defs>"
                                             + rect + hidden
                                      << small << QStringList();
        QTest::newRow("one of two classes") << "<style>.q,.h{display:none}</style>" + rect
                                                   + "<rect class=\"k h\" x=\"50\" width=\"200\" height=\"200\"/>"
                                            << small << QStringList();
        QTest::newRow("style attribute shows it again")
            << QByteArray("<style>.h{display:none}</style>"
                          "<rect class=\"h\" style=\"display:inline\" width=\"5\" height=\"5\"/>")
            << small << QStringList();
        // The reader matches a single class or id, and rect.h is more than that. The box therefore
        // stays, the sheet is named, and because the box leaves the page a second warning follows
        // in this order.
        QTest::newRow("compound selector") << "<style>rect.h{display:none}</style>" + rect + hidden
                                           << QRectF(0, 0, 250, 200)
                                           << line("样式表（<style>）")
                                                  + QStringList{QStringLiteral(
                                                      "SVG 文件中有 1 个图形全部或部分位于页面（viewBox 或 width × "
                                                      "height）之外，已按原位置导入")};
        // A sheet that sets anything beyond paint and hiding is named, even when no element here
        // uses its class.
        QTest::newRow("sheet sets a size") << "<style>.t{font-size:20px}</style>" + rect << small
                                           << line("样式表（<style>）");
        // The reference alone counts: there is no clipPath called c in the file, and the attribute
        // is still named.
        QTest::newRow("clip-path") << QByteArray("<rect clip-path=\"url(#c)\" width=\"5\" height=\"5\"/>") << small
                                   << line("剪切路径（clip-path）");
        QTest::newRow("mask in style") << QByteArray("<g style=\"mask:url(#m)\">" + rect + "</g>") << small
                                       << line("蒙版（mask）");
        QTest::newRow("all three") << QByteArray("<style>g > rect{display:none}</style><g mask=\"url(#m)\">"
                                                 "<rect clip-path=\"url(#c)\" width=\"5\" height=\"5\"/></g>")
                                   << small << line("样式表（<style>）、剪切路径（clip-path）、蒙版（mask）");
        QTest::newRow("clip-path none") << QByteArray("<rect clip-path=\"none\" width=\"5\" height=\"5\"/>") << small
                                        << QStringList();
    }
    void notAppliedNamed()
    {
        QFETCH(QByteArray, body);
        QFETCH(QRectF, bounds);
        QFETCH(QStringList, warnings);
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(sameRect(r.geometry.bounds, bounds), qPrintable(rectText(r.geometry.bounds)));
        QCOMPARE(r.geometry.warnings, warnings);
    }

    // A drawing the document cannot hold: refused by the reader itself.
    void oversizeRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("refused");
        const QByteArray rect = "<rect width=\"5\" height=\"5\"/>";
        // The scale is 100 / 1e-300 = 1e302. That fits into a double, as does the box, but it is
        // far beyond the limit.
        QTest::newRow("viewBox of 1e-300") << svg("width=\"100mm\" height=\"100mm\" viewBox=\"0 0 1e-300 1e-300\"", rect)
                                          << true;
        // Here 100 / 1e-320 overflows to infinity. The outcome has to be the same message and not
        // a box with infinite edges.
        QTest::newRow("root scale not finite")
            << svg("width=\"100mm\" height=\"100mm\" viewBox=\"0 0 1e-320 1e-320\"", rect) << true;
        QTest::newRow("group scaled past the limit") << mm("<g transform=\"scale(1e200)\">" + rect + "</g>") << true;
        // One millimetre more than the limit is refused, while exactly 100000 in the next row is
        // accepted.
        QTest::newRow("just above the limit")
            << svg("width=\"100001mm\" height=\"100001mm\" viewBox=\"0 0 1 1\"", "<rect width=\"1\" height=\"1\"/>")
            << true;
        QTest::newRow("at the limit")
            << svg("width=\"100000mm\" height=\"100000mm\" viewBox=\"0 0 1 1\"", "<rect width=\"1\" height=\"1\"/>")
            << false;
    }
    void oversizeRefused()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, refused);
        const ReaderResult r = SvgParser::parseContent(data);
        if (refused) {
            QVERIFY(!r.ok);
            QCOMPARE(r.error, QStringLiteral("SVG 文件的图形尺寸超出范围（上限 100000 mm），无法导入"));
            QVERIFY(r.geometry.elements.isEmpty());
        } else {
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(std::abs(r.geometry.bounds.width() - 100000) < 1e-6);
        }
    }

    // Sizes and places written with a unit are that length in user units,
    // and a size keeps its fraction.
    void textLengths_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<double>("size");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("plain") << QByteArray("x=\"5\" y=\"20\" font-size=\"10\"") << 10.0 << QPointF(5, 20);
        QTest::newRow("px") << QByteArray("x=\"5px\" y=\"20px\" font-size=\"24px\"") << 24.0 << QPointF(5, 20);
        QTest::newRow("fraction") << QByteArray("font-size=\"3.5\"") << 3.5 << QPointF(0, 0);
        // A point is 1/72 inch and a pixel 1/96, so 9pt is 9 x 96 / 72 = 12 units.
        QTest::newRow("pt") << QByteArray("font-size=\"9pt\"") << 12.0 << QPointF(0, 0);
        // An inch is 96 user units whatever the viewBox makes of a unit: here a unit is a
        // millimetre, and the text still stands at 96.
        QTest::newRow("in") << QByteArray("x=\"1in\" font-size=\"12\"") << 12.0 << QPointF(96, 0);
        // For the font size itself the unit em is passed over and the 2 counts as user units,
        // unlike the dy in em above.
        QTest::newRow("em as number") << QByteArray("font-size=\"2em\"") << 2.0 << QPointF(0, 0);
        QTest::newRow("unreadable size") << QByteArray("font-size=\"large\"") << 12.0 << QPointF(0, 0);
        // The size is held to 100000. An H of that size still fits within the limit on the
        // drawing, so the file is read and not refused.
        QTest::newRow("absurd size held") << QByteArray("font-size=\"1e300\"") << 1e5 << QPointF(0, 0);
    }
    void textLengths()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(double, size);
        QFETCH(QPointF, at);
        const QRectF got = boundsOf(
            svg("width=\"1000mm\" height=\"1000mm\" viewBox=\"0 0 1000 1000\"", "<text " + attributes + ">H</text>"));
        const QRectF expected = ReaderPaths::textOutline(QStringLiteral("H"), size).translated(at).boundingRect();
        QVERIFY2(sameRect(got, expected, 1e-6 * size), qPrintable(rectText(got) + rectText(expected)));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        const QString noRoot = QStringLiteral("找不到 <svg> 根元素（不是有效的 SVG 文件）");
        QTest::newRow("not XML") << QByteArray("this is no svg") << noRoot;
        QTest::newRow("empty") << QByteArray() << noRoot;
        QTest::newRow("other root") << QByteArray("<html><body/></html>") << noRoot;
        // The fault comes before any svg element, so the file counts as no SVG at all. Once the
        // root has been seen, a fault is reported as a parse error, as in the two rows below.
        QTest::newRow("broken before root") << QByteArray("<a><b></a><svg/>") << noRoot;
        QTest::newRow("truncated") << QByteArray(
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><rect width=\"5\" height=\"5\"/>")
                                   << QStringLiteral("SVG 解析错误：");
        QTest::newRow("ill-formed") << QByteArray("<svg><rect width=\"5\" height=\"5\"></svg>")
                                    << QStringLiteral("SVG 解析错误：");
        QTest::newRow("nothing drawable") << QByteArray("<svg><desc>x</desc></svg>")
                                          << QStringLiteral("SVG 文件中无可导入的图形");
        // A line from a point to itself has no extent. Even with a stroke it gives nothing to
        // import.
        QTest::newRow("a point alone") << QByteArray("<svg><path d=\"M5 5 L5 5\" stroke=\"#000\"/></svg>")
                                       << QStringLiteral("SVG 文件中无可导入的图形");
        QTest::newRow("only a frame of no paint")
            << QByteArray("<svg><path stroke=\"none\" d=\"M0 0h24v24H0z\" fill=\"none\"/></svg>")
            << QStringLiteral("SVG 文件中无可导入的图形");
    }
    void failures()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        const ReaderResult r = SvgParser::parseContent(data);
        QVERIFY(!r.ok);
        // Messages that end in a colon are followed by the XML reader's own words, which are not
        // fixed here. It is enough that the text begins this way and that something follows.
        if (error.endsWith(QStringLiteral("：")))
            QVERIFY2(r.error.startsWith(error) && r.error.size() > error.size(), qPrintable(r.error));
        else
            QCOMPARE(r.error, error);
        QVERIFY(r.geometry.elements.isEmpty());
    }

    void fileReads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.svg"));
        TestFiles::writeFile(path, mm("<rect width=\"5\" height=\"5\"/>"));
        const ReaderResult r = SvgParser::parseFile(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.bounds, QRectF(0, 0, 5, 5));
        const ReaderResult missing = SvgParser::parseFile(dir.filePath(QStringLiteral("none.svg")));
        QCOMPARE(missing.error, QStringLiteral("无法打开文件：%1").arg(dir.filePath(QStringLiteral("none.svg"))));
    }

    // One call per level would overflow the stack long before 100,000.
    void deepNestingFails()
    {
        QByteArray body;
        const int depth = 100000;
        // Seven bytes for each level, three for the opening tag and four for the closing one, plus
        // room for the box.
        body.reserve(depth * 7 + 64);
        for (int i = 0; i < depth; ++i)
            body += "<g>";
        body += "<rect width=\"5\" height=\"5\"/>";
        for (int i = 0; i < depth; ++i)
            body += "</g>";
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY(!r.ok);
        // The reader gives up at a fixed depth of 512, so the rest of the levels never reach the
        // stack.
        QCOMPARE(r.error, QStringLiteral("SVG 元素嵌套过深（超过 512 层），无法导入"));
    }

    // The limit of 512 levels does not hold inside a text: 100,000 nested tspans are read. Their
    // characters must therefore be gathered without one call per level.
    void deepTextChildrenRead()
    {
        QByteArray body = "<text font-size=\"10\" y=\"10\">";
        for (int i = 0; i < 100000; ++i)
            body += "<tspan>";
        body += "H";
        for (int i = 0; i < 100000; ++i)
            body += "</tspan>";
        body += "</text>";
        const ReaderResult r = SvgParser::parseContent(mm(body));
        QVERIFY2(r.ok, qPrintable(r.error));
    }

    void pointCapPerFile_data()
    {
        QTest::addColumn<QByteArray>("element");
        // One more than the cap, so that each of the first two rows goes over it within a single
        // element.
        const qint64 n = ReaderPaths::kMaxFilePoints + 1;
        QByteArray d = "M0 0";
        d.reserve(n * 3 + 8);
        // The steps alternate between across and down, so each one adds a point that is not on the
        // line before it.
        for (qint64 i = 0; i < n; ++i)
            d += i % 2 ? " v1" : " h1";
        QTest::newRow("path") << "<path d=\"" + d + "\"/>";
        QByteArray points;
        points.reserve(n * 4 + 8);
        for (qint64 i = 0; i < n; ++i)
            points += i % 2 ? "1 1 " : "0,0 ";
        QTest::newRow("polyline") << "<polyline points=\"" + points + "\"/>";
        QByteArray many;
        // Each box has five points, so 400,001 of them make 2,000,005, just over the cap of
        // 2,000,000. No single shape is large here: the count has to run on through the whole
        // file.
        for (int i = 0; i < 400001; ++i)
            many += "<rect width=\"1\" height=\"1\"/>";
        QTest::newRow("many shapes") << "<g>" + many + "</g>";
    }
    void pointCapPerFile()
    {
        QFETCH(QByteArray, element);
        const ReaderResult r = SvgParser::parseContent(mm(element));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("SVG 文件的图形点数超过上限（2000000 个），无法导入"));
    }

    void pathStopsPastItsCap()
    {
        const QPainterPath p = svgpath::parse(QStringLiteral("M0 0 h1 v1 h1 v1 h1"), 3);
        // With a cap of 3 the path stops at four elements, one more than allowed. The caller can
        // thus tell a path that went over the cap from one that just reached it.
        QCOMPARE(p.elementCount(), 4);
    }
};

// Unlike QTEST_GUILESS_MAIN, this makes a GUI application, which setting and measuring fonts
// requires.
QTEST_MAIN(TestSvgParser)
#include "tst_svgparser.moc"
