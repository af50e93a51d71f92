/*
 * Checks how a painter path is turned into lists of points. Each case builds a path, passes it to
 * PathUtils and compares the number or position of the points: one list per drawn subpath, curves
 * cut into sixteen steps, and a flat form that joins the lists.
 */
#include "document/pathutils.h"

#include <QtTest>

class TestPathUtils : public QObject
{
    Q_OBJECT
private slots:
    void shapes_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QList<int>>("sizes");

        QTest::newRow("empty") << QPainterPath() << QList<int>{};

        QPainterPath single;
        single.moveTo(1, 1);
        QTest::newRow("single move") << single << QList<int>{};

        QPainterPath twoMoves;
        twoMoves.moveTo(0, 0);
        twoMoves.moveTo(5, 5);
        twoMoves.lineTo(6, 6);
        // The first move draws nothing before the second replaces it, so it leaves no list behind.
        QTest::newRow("two moves") << twoMoves << QList<int>{2};

        QPainterPath rect;
        rect.addRect(0, 0, 10, 5);
        // Four corners and the closing line back to the start.
        QTest::newRow("rect") << rect << QList<int>{5};

        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), 5, 5);
        // Qt builds an ellipse from four cubic curves: 4 * 16 steps plus the starting point make
        // 65.
        QTest::newRow("circle") << circle << QList<int>{65};

        QPainterPath two;
        two.moveTo(0, 0);
        two.lineTo(1, 0);
        two.moveTo(3, 0);
        two.lineTo(4, 0);
        two.lineTo(4, 4);
        QTest::newRow("two subpaths") << two << QList<int>{2, 3};
    }
    void shapes()
    {
        QFETCH(QPainterPath, path);
        QFETCH(QList<int>, sizes);
        const auto lists = PathUtils::pathToPoints(path);
        QList<int> got;
        for (const auto& l : lists)
            got.append(l.size());
        QCOMPARE(got, sizes);
    }

    void rectangleClosesOnItsStart()
    {
        QPainterPath rect;
        rect.addRect(0, 0, 10, 5);
        const auto lists = PathUtils::pathToPoints(rect);
        QCOMPARE(lists.first().first(), lists.first().last());
    }

    void curveIsSixteenUniformSteps()
    {
        QPainterPath p;
        p.moveTo(0, 0);
        p.cubicTo(QPointF(0, 10), QPointF(10, 10), QPointF(10, 0));
        const auto pts = PathUtils::pathToPoints(p).first();
        QCOMPARE(pts.size(), 17);
        QCOMPARE(pts.last(), QPointF(10, 0));
        // t = 0.5 of the symmetric curve sits at its apex.
        QCOMPARE(pts.at(8), QPointF(5, 7.5));
    }

    void incompleteTrailingCurveIsDropped()
    {
        // The public API cannot end a path inside a curve; the stream form can.
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // A cubic curve takes three elements, one CurveTo and two data elements; the second
            // data element is left out here.
            const QList<QPair<int, QPointF>> elements = {
                {QPainterPath::MoveToElement, {0, 0}},
                {QPainterPath::LineToElement, {1, 0}},
                {QPainterPath::CurveToElement, {2, 0}},
                {QPainterPath::CurveToDataElement, {3, 0}},
            };
            out << int(elements.size());
            for (const auto& e : elements)
                out << e.first << e.second.x() << e.second.y();
            // After the elements the stream form expects the index where the current subpath
            // starts, then the fill rule.
            out << int(0) << int(Qt::OddEvenFill);
        }
        QPainterPath p;
        QDataStream in(bytes);
        in >> p;
        // Shows that the stream kept the broken curve, so it is pathToPoints() that drops it.
        QCOMPARE(p.elementCount(), 4);
        const auto lists = PathUtils::pathToPoints(p);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first(), (QList<QPointF>{{0, 0}, {1, 0}}));
    }

    void flatPointsConcatenate()
    {
        QPainterPath two;
        two.moveTo(0, 0);
        two.lineTo(1, 0);
        two.moveTo(3, 0);
        two.lineTo(4, 0);
        const auto flat = PathUtils::pathToFlatPoints(two);
        // Nothing marks where a subpath ends: the gap from (1, 0) to (3, 0) looks like any other
        // step.
        QCOMPARE(flat, (QList<QPointF>{{0, 0}, {1, 0}, {3, 0}, {4, 0}}));
    }
};

QTEST_GUILESS_MAIN(TestPathUtils)
#include "tst_pathutils.moc"
