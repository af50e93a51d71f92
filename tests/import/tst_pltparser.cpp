/*
 * Feeds short HPGL-style plotter strings to PltParser and checks the geometry that comes back.
 * Most cases call parseContent, test ok first, so that a failure prints the parser's own error,
 * and then compare elements, counts, layers and bounds in the result. The decode case stops a step
 * earlier, at turning raw bytes into text. Expected values rest on two conversions: one plotter
 * unit is 0.025 mm, and Y changes sign, so plotter (400,400) becomes scene (10,-10). The cases
 * share no state and can run in any order.
 */
#include "import/pltparser.h"

#include <QtTest>

namespace {
// Points of one element in scene millimetres (localPath moved by center).
QList<QPointF> scenePoints(const ImportGeometry::Element& e)
{
    QList<QPointF> pts;
    // The initial move counts as a path element, so a run of n lines yields n + 1 points.
    for (int i = 0; i < e.localPath.elementCount(); ++i)
        pts << QPointF(e.localPath.elementAt(i).x, e.localPath.elementAt(i).y) + e.center;
    return pts;
}

// The tolerance is an absolute distance in millimetres, so it also works when the expected
// coordinate is 0, where a relative comparison would be too strict.
bool near(const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-9; }
} // namespace

// Qt Test runs the private slots as test cases. A slot whose name ends in _data fills the table
// for the slot of the same name, which then runs once per row; QFETCH variable names must match
// the column names.
class TestPltParser : public QObject
{
    Q_OBJECT
private slots:
    void squareCornerIsOneElement()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("IN;SP1;PU0,0;PD400,0,400,400;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.format, QStringLiteral("PLT"));
        QCOMPARE(g.elements.size(), 1);
        const ImportGeometry::Element& e = g.elements.first();
        QCOMPARE(e.type, int(ImportGeometry::Element::Polyline));
        // The run covers (0,0) to (10,-10), so its centre is (5,-5) and its local bounds start at
        // (-5,-5).
        QVERIFY(near(e.center, QPointF(5, -5)));
        QCOMPARE(e.layerIndex, 0);
        QCOMPARE(e.layerName, QStringLiteral("SP1"));
        // closed is expected to be true here although the last point, (10,-10), is not the first.
        QVERIFY(e.closed);
        const QList<QPointF> pts = scenePoints(e);
        QCOMPARE(pts.size(), 3);
        QVERIFY(near(pts[0], QPointF(0, 0)));
        QVERIFY(near(pts[1], QPointF(10, 0)));
        QVERIFY(near(pts[2], QPointF(10, -10)));
        QVERIFY(near(e.localBounds.topLeft(), QPointF(-5, -5)));
        // polylineCount counts line segments, not elements: this single element holds two.
        QCOMPARE(g.polylineCount, 2);
        QCOMPARE(g.layerNames, QStringList{QStringLiteral("SP1")});
        QCOMPARE(g.bounds, QRectF(0, -10, 10, 10));
    }

    // Each row pairs a variant with a plain spelling that must give the same path. For example, in
    // PD40,40,300 the 300 has no partner and is dropped, leaving only the line to (40,40).
    void equivalentSpellings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reference");
        QTest::newRow("lower case") << "pu0,0;pd40,40" << "PU0,0;PD40,40;";
        QTest::newRow("blank after mnemonic") << "PU 0 0;PD 40 40" << "PU0,0;PD40,40;";
        QTest::newRow("carriage returns") << "PU0,0\r\nPD40,40\r\n" << "PU0,0;PD40,40;";
        QTest::newRow("odd trailing argument") << "PU0,0;PD40,40,300;" << "PU0,0;PD40,40;";
        QTest::newRow("commands without separator") << "PUPA0,0;PDPA40,40;" << "PU0,0;PD40,40;";
        QTest::newRow("unknown commands") << "LBhello;PU0,0;VS10;PD40,40;LT;" << "PU0,0;PD40,40;";
    }
    void equivalentSpellings()
    {
        QFETCH(QString, text);
        QFETCH(QString, reference);
        const ReaderResult a = PltParser::parseContent(text);
        const ReaderResult b = PltParser::parseContent(reference);
        QVERIFY2(a.ok, qPrintable(a.error));
        QCOMPARE(a.geometry.combinedPath, b.geometry.combinedPath);
        QCOMPARE(a.geometry.polylineCount, b.geometry.polylineCount);
    }

    // A pen change ends the current run, and returning to SP2 starts a third element instead of
    // extending the first. The layer index is the pen number minus one, while layerNames lists
    // each used pen once in pen order, not in order of first use.
    void pensBecomeLayers()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral(
            "SP2;PU0,0;PD40,0,40,40;SP1;PU0,40;PD40,40,40,80;SP2;PU0,80;PD40,80,40,120;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), 3);
        QCOMPARE(r.geometry.elements[0].layerIndex, 1);
        QCOMPARE(r.geometry.elements[1].layerIndex, 0);
        QCOMPARE(r.geometry.elements[2].layerIndex, 1);
        QCOMPARE(r.geometry.elements[1].layerName, QStringLiteral("SP1"));
        QCOMPARE(r.geometry.layerNames, (QStringList{QStringLiteral("SP1"), QStringLiteral("SP2")}));
    }

    // Pen numbers outside the accepted range, or a missing one, leave pen 3 selected but still
    // split the drawing. The rows sit just outside the range: 0 below it and 256 above it.
    void outOfRangePenFlushesButKeepsPen_data()
    {
        QTest::addColumn<QString>("select");
        QTest::newRow("SP0") << "SP0";
        QTest::newRow("SP256") << "SP256";
        QTest::newRow("SP without argument") << "SP";
    }
    void outOfRangePenFlushesButKeepsPen()
    {
        QFETCH(QString, select);
        const ReaderResult r = PltParser::parseContent(
            QStringLiteral("SP3;PU0,0;PD40,0,40,40;%1;PD80,80;").arg(select));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The flush ends the first run; the second starts at the current point.
        QCOMPARE(r.geometry.elements.size(), 2);
        // Pen 3 gives index 2 even though layerNames has one entry, so layerIndex must not be used
        // as a position in layerNames.
        QCOMPARE(r.geometry.elements[1].layerIndex, 2);
        QCOMPARE(r.geometry.layerNames, QStringList{QStringLiteral("SP3")});
    }

    // The circle is drawn although the pen is up, around the current point. Radius 40 units is 1
    // mm, hence the width of 2. The element keeps the Circle type, while combinedPath holds a
    // polygon of 72 steps of 5 degrees with its corners on the circle.
    void circleIsCircleElementAndPolygon()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("PU0,0;CI40;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.elements.size(), 1);
        const ImportGeometry::Element& e = g.elements.first();
        QCOMPARE(e.type, int(ImportGeometry::Element::Circle));
        QVERIFY(near(e.center, QPointF(0, 0)));
        QCOMPARE(e.localBounds.width(), 2.0);
        QCOMPARE(e.ellipseRx, 0.0);
        QCOMPARE(g.circleCount, 1);
        QCOMPARE(g.polylineCount, 0);
        QCOMPARE(g.combinedPath.elementCount(), 73); // move + 72 segments
        for (int i = 0; i < g.combinedPath.elementCount(); ++i) {
            const QPointF p = g.combinedPath.elementAt(i);
            QVERIFY(qAbs(QLineF(QPointF(), p).length() - 1.0) < 1e-9);
        }
    }

    // Zero, negative and missing radii are skipped without counting as circles. Nothing else is
    // drawn, so the whole parse reports failure.
    void circleWithoutPositiveRadiusFails()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("PU0,0;CI0;CI-5;CI;"));
        QVERIFY(!r.ok);
        QCOMPARE(r.geometry.circleCount, 0);
    }

    // The arc runs from (0,0) around (40,0), so its radius is 40 units or 1 mm. 180 degrees in
    // steps of 5 gives 36 lines. Halfway it passes plotter (40,-40), which is scene (1,1), so the
    // bounds reach from y = 0 to y = 1.
    void halfArcAroundCentre()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("PU0,0;PD;AA40,0,180;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const ImportGeometry& g = r.geometry;
        QCOMPARE(g.arcCount, 1);
        QCOMPARE(g.elements.size(), 1);
        QCOMPARE(g.combinedPath.elementCount(), 37); // start + 36 steps
        // Counter-clockwise in plotter coordinates: below the start on screen.
        QVERIFY(qAbs(g.bounds.width() - 2) < 1e-9);
        QVERIFY(qAbs(g.bounds.height() - 1) < 1e-9);
        QVERIFY(qAbs(g.bounds.top()) < 1e-9);
        QVERIFY(near(g.combinedPath.elementAt(36), QPointF(2, 0)));
        // The current point is (80, 0): a following draw starts there.
        const ReaderResult next = PltParser::parseContent(QStringLiteral("PU0,0;PD;AA40,0,180;PD80,40;"));
        QVERIFY(near(next.geometry.combinedPath.elementAt(37), QPointF(2, -1)));
    }

    // Both arcs still count in arcCount but add no path element. The two expected elements are the
    // start point and the line to (0,40) that follows.
    void degenerateArcs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pathElements");
        QTest::newRow("zero sweep is a line to the start") << "PU0,0;PD;AA40,0,0;PD0,40;" << 2;
        QTest::newRow("centre on the current point") << "PU0,0;PD;AA0,0,90;PD0,40;" << 2;
    }
    void degenerateArcs()
    {
        QFETCH(QString, text);
        QFETCH(int, pathElements);
        const ReaderResult r = PltParser::parseContent(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.arcCount, 1);
        QCOMPARE(r.geometry.combinedPath.elementCount(), pathElements);
    }

    // The message is compared as a whole, so any change to its wording or to the order of its
    // counts must be made here too. The numbers are recognised commands, line segments, arcs and
    // circles; pure moves raise only the first.
    void nothingDrawableNamesItsCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("only moves") << "PU0,0;PU10,10;"
                                    << "PLT 文件不含可绘制内容（共识别 2 条指令，0 段线，0 圆弧，0 圆）";
        QTest::newRow("empty") << "" << "PLT 文件不含可绘制内容（共识别 0 条指令，0 段线，0 圆弧，0 圆）";
        // The pen starts up, so PA and PR move the current point without drawing.
        QTest::newRow("PA only sets the point") << "PA100,100;PR5,5;"
                                                << "PLT 文件不含可绘制内容（共识别 2 条指令，0 段线，0 圆弧，0 圆）";
    }
    void nothingDrawableNamesItsCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const ReaderResult r = PltParser::parseContent(text);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
        QVERIFY(r.geometry.elements.isEmpty());
    }

    // PR also switches PU and PD to relative coordinates. From the origin, PR10,10 leads to
    // (10,10), PU5,5 to (15,15), and PD10,0 draws from there to (25,15).
    void relativeModeLastsUntilAbsolute()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("PR10,10;PU5,5;PD10,0;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        const QList<QPointF> pts = scenePoints(r.geometry.elements.first());
        QVERIFY(near(pts[0], QPointF(15 * 0.025, -15 * 0.025)));
        QVERIFY(near(pts[1], QPointF(25 * 0.025, -15 * 0.025)));
    }

    // A bad number discards its whole pair, so later values keep their pairing. Dropping only abc
    // would pair 100 with 300; instead, one line runs from the origin to (300,400), which is
    // (7.5,-10) in the scene.
    void unreadablePairIsSkipped()
    {
        const ReaderResult r = PltParser::parseContent(QStringLiteral("PD100,abc,300,400;"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.polylineCount, 1);
        const QList<QPointF> pts = scenePoints(r.geometry.elements.first());
        QCOMPARE(pts.size(), 2);
        QVERIFY(near(pts[0], QPointF(0, 0)));
        QVERIFY(near(pts[1], QPointF(300 * 0.025, -400 * 0.025)));
    }

    // Drawing follows the pen state of PU, PD and IN: PA and PR pairs draw
    // while the pen is down, and PD pairs start at the current point.
    void penStateDrives_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("elements");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("PA after PD draws") << "PU;PA0,0;PD;PA400,0,400,400;" << 1 << 2 << QRectF(0, -10, 10, 10);
        QTest::newRow("PR after PD draws") << "PU0,0;PD;PR400,0,0,400;" << 1 << 2 << QRectF(0, -10, 10, 10);
        QTest::newRow("PD after PA move draws from it") << "PA100,100;PD200,200;" << 1 << 1
                                                        << QRectF(2.5, -5, 2.5, 2.5);
        // The first line ends at (400,400), the move to (800,0) is not drawn, and the second line
        // runs up to (800,400). That makes two elements with one line each and a total width of 20
        // mm.
        QTest::newRow("PU lifts the pen for PA") << "PU0,0;PD;PA400,400;PU;PA800,0;PD;PA800,400;" << 2 << 2
                                                 << QRectF(0, -10, 20, 10);
        // After IN the move to (800,0) must leave no trace: if the pen stayed down, there would be
        // a second line and the bounds would be 20 mm wide.
        QTest::newRow("IN lifts the pen") << "PD;PA400,400;IN;PA800,0;" << 1 << 1 << QRectF(0, -10, 10, 10);
    }
    void penStateDrives()
    {
        QFETCH(QString, text);
        QFETCH(int, elements);
        QFETCH(int, lines);
        QFETCH(QRectF, bounds);
        const ReaderResult r = PltParser::parseContent(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.geometry.elements.size(), elements);
        QCOMPARE(r.geometry.polylineCount, lines);
        const QRectF b = r.geometry.bounds;
        // Comparing two opposite corners fixes the rectangle; on failure the message prints x, y,
        // width and height.
        QVERIFY2(near(b.topLeft(), bounds.topLeft()) && near(b.bottomRight(), bounds.bottomRight()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
    }

    void byteOrderMarksDecodeLikeAscii_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("IN;SP1;PU0,0;PD400,0,400,400;");
        QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
        for (const QChar c : text) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("utf-16 le") << le;
        // A trailing byte that does not complete a 16-bit unit must be dropped without adding a
        // character.
        QTest::newRow("utf-16 le odd byte") << (le + 'x');
        QTest::newRow("utf-16 be") << be;
        QTest::newRow("utf-8 bom") << (QByteArray("\xEF\xBB\xBF") + text.toLatin1());
        QTest::newRow("latin-1") << text.toLatin1();
    }
    void byteOrderMarksDecodeLikeAscii()
    {
        QFETCH(QByteArray, bytes);
        // The comparison covers the full text, so a byte order mark left at the front would fail
        // it.
        QCOMPARE(PltParser::decode(bytes), QStringLiteral("IN;SP1;PU0,0;PD400,0,400,400;"));
    }
};

// Runs with a core application only, so no display is needed. The moc file is included after the
// class because Q_OBJECT is used in a source file rather than a header.
QTEST_GUILESS_MAIN(TestPltParser)
#include "tst_pltparser.moc"
