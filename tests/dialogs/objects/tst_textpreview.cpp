#include "textdialogtesthelpers.h"

#include <QtMath>
#include <QtTest>

#include <cmath>

using namespace TextDialogTest;

namespace {

// "B": a four-point Bezier chain; "C": five points, also flagged 3.
const QByteArray kCurvesStf = R"({
    "U+0042": [[[0,0],[0.3,0.2],[0.6,0.2],[1,1]]],
    "U+0043": [[[0,0],[0.2,0.2],[0.4,0.4],[0.6,0.6],[1,1]]],
    "_strokeFlags": {"U+0042": [3], "U+0043": [3]}})";

QList<QPointF> moveTos(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo())
            points << QPointF(path.elementAt(i));
    }
    return points;
}

// Angle in degrees (counter-clockwise on screen) of the middle of each
// two-point sub-path.
QList<double> strokeAngles(const QPainterPath& path)
{
    QList<double> angles;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        if (!path.elementAt(i).isMoveTo())
            continue;
        const QPointF mid = (QPointF(path.elementAt(i)) + QPointF(path.elementAt(i + 1))) / 2.0;
        angles << qRadiansToDegrees(std::atan2(-mid.y(), mid.x()));
    }
    return angles;
}

} // namespace

class TestTextPreview : public QObject
{
    Q_OBJECT
private:
    FontSpec m_stf;
    FontSpec m_shx;

    static QFont dejaVu(int px)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(px);
        return f;
    }

private slots:
    void init()
    {
        clearLibrary();
        writeLibraryFile(QStringLiteral("f.stf"), oneStrokeStf());
        writeLibraryFile(QStringLiteral("f.shx"), oneStrokeShx());
        writeLibraryFile(QStringLiteral("curves.stf"), kCurvesStf);
        m_stf = libraryFont(FontSpec::kNuv, QStringLiteral("f.stf"), 40);
        m_shx = libraryFont(FontSpec::kShx, QStringLiteral("f.shx"), 40);
    }

    void emptyEditorPreviewsAa()
    {
        TextInputDialog d(dejaVu(30));
        const QPainterPath empty = d.buildPreviewPath(d.fontSpec());
        QVERIFY(!empty.isEmpty());
        setContent(d, QStringLiteral("Aa"));
        QCOMPARE(d.buildPreviewPath(d.fontSpec()), empty);
    }

    void emptyLineKeepsItsPlace_data()
    {
        QTest::addColumn<bool>("shx");
        QTest::newRow("stroke font") << false;
        QTest::newRow("shx font") << true;
    }
    void emptyLineKeepsItsPlace()
    {
        QFETCH(bool, shx);
        TextInputDialog d(dejaVu(30));
        d.setLineSpacing(2);
        setContent(d, QStringLiteral("A\n\nA"));
        const QList<QPointF> starts = moveTos(d.buildPreviewPath(shx ? m_shx : m_stf));
        QCOMPARE(starts.size(), 2);
        // Line pitch: 40 + 0.2 * 40 + 2.
        QCOMPARE(starts.at(1).y() - starts.at(0).y(), 100.0);
        QCOMPARE(starts.at(1).x(), starts.at(0).x());
    }

    void flaggedStrokeIsCubicOnlyWithWholeSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("elements");
        QTest::addColumn<int>("secondType");
        QTest::newRow("4 points: one cubic") << QStringLiteral("B") << 4 << int(QPainterPath::CurveToElement);
        QTest::newRow("5 points: polyline") << QStringLiteral("C") << 5 << int(QPainterPath::LineToElement);
    }
    void flaggedStrokeIsCubicOnlyWithWholeSegments()
    {
        QFETCH(QString, text);
        QFETCH(int, elements);
        QFETCH(int, secondType);
        TextInputDialog d(dejaVu(30));
        setContent(d, text);
        const QPainterPath path = d.buildPreviewPath(libraryFont(FontSpec::kNuv, QStringLiteral("curves.stf"), 40));
        QCOMPARE(path.elementCount(), elements);
        QCOMPARE(int(path.elementAt(1).type), secondType);
    }

    void arcLeavesOutLinesInsideTheCentre_data()
    {
        QTest::addColumn<double>("diameter");
        QTest::addColumn<int>("strokes");
        QTest::newRow("radius -8 for line 1") << 100.0 << 1;
        QTest::newRow("both fit") << 200.0 << 2;
    }
    void arcLeavesOutLinesInsideTheCentre()
    {
        QFETCH(double, diameter);
        QFETCH(int, strokes);
        TextInputDialog d(dejaVu(30));
        d.setLayoutMode(2);
        d.setArcDiameter(diameter);
        d.setLineSpacing(10);
        setContent(d, QStringLiteral("一\n一"));
        QCOMPARE(moveTos(d.buildPreviewPath(m_stf)).size(), strokes);
    }

    void arcRangeLimitSpreadsTheText_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::addColumn<int>("align");
        QTest::addColumn<QList<double>>("angles");
        QTest::newRow("natural 60 degrees") << false << 0 << QList<double>{80, 60, 40};
        QTest::newRow("spread over 180") << true << 0 << QList<double>{60, 0, -60};
        QTest::newRow("centred at the top") << false << 1 << QList<double>{110, 90, 70};
    }
    void arcRangeLimitSpreadsTheText()
    {
        QFETCH(bool, limit);
        QFETCH(int, align);
        QFETCH(QList<double>, angles);
        TextInputDialog d(dejaVu(30));
        d.setLayoutMode(2);
        d.setTextAlign(align);
        // Three characters of advance 42 on this radius span 60 degrees (the
        // box keeps one decimal).
        d.setArcDiameter(2 * 126.0 / (M_PI / 3.0));
        d.setArcLimitAngle(limit);
        d.setArcTotalAngle(180);
        setContent(d, QStringLiteral("一一一"));
        const QList<double> got = strokeAngles(d.buildPreviewPath(m_stf));
        QCOMPARE(got.size(), angles.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(std::abs(got.at(i) - angles.at(i)) < 0.01, qPrintable(QString::number(got.at(i))));
    }

    void singleLineShortcutOnlyWithoutSpacing_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("spacing 0") << 0.0 << false << true;
        QTest::newRow("spacing 0.001") << 0.001 << false << false;
        QTest::newRow("strict") << 0.0 << true << false;
    }
    void singleLineShortcutOnlyWithoutSpacing()
    {
        QFETCH(double, spacing);
        QFETCH(bool, strict);
        QFETCH(bool, shortcut);
        const QFont font = dejaVu(40);
        TextInputDialog d(font);
        d.setCharSpacing(spacing);
        d.setStrictBaselineAlign(strict);
        setContent(d, QStringLiteral("Ty"));
        QPainterPath whole;
        whole.addText(QPointF(), font, QStringLiteral("Ty"));
        whole.translate(-whole.boundingRect().center());
        const QPainterPath path = d.buildPreviewPath(d.fontSpec());
        if (shortcut) {
            QCOMPARE(path, whole);
        } else {
            // Per character: no kerning pulls "y" under "T".
            QVERIFY(path.boundingRect().width() > whole.boundingRect().width());
        }
    }

    void strictLayoutPutsEveryBottomOnOneLine()
    {
        TextInputDialog d(dejaVu(40));
        setContent(d, QStringLiteral("ag"));
        const QPainterPath path = d.buildPreviewPath(d.fontSpec());
        QPainterPath a;
        a.addText(QPointF(), dejaVu(40), QStringLiteral("a"));
        QPainterPath g;
        g.addText(QPointF(), dejaVu(40), QStringLiteral("g"));
        // Both bottoms on one line: the height is that of the taller glyph.
        QCOMPARE(path.boundingRect().height(), std::max(a.boundingRect().height(), g.boundingRect().height()));
    }

    void spaceMovesByBasis_data()
    {
        QTest::addColumn<int>("basis");
        QTest::newRow("standard width") << 0;
        QTest::newRow("visual edge") << 1;
    }
    void spaceMovesByBasis()
    {
        QFETCH(int, basis);
        TextInputDialog d(dejaVu(40));
        d.setCharSpacing(3);
        d.setCharSpacingMode(basis);
        setContent(d, QStringLiteral("A A"));
        const QList<QPointF> starts = moveTos(d.buildPreviewPath(m_stf));
        QCOMPARE(starts.size(), 2);
        // "A" is a vertical stroke: zero width, advance 0.05 * 40.
        const double gap = basis == 0 ? 2 + 3 + 16 + 3 : 0 + 3 + 0 + 3;
        QCOMPARE(starts.at(1).x() - starts.at(0).x(), gap);
    }

    void smallPathIsDrawnAtMostTwoAndAHalfPixelsPerUnit()
    {
        TextPreviewWidget w;
        w.resize(320, 260);
        w.previewPath.addRect(0, 0, 10, 2);
        w.strokeMode = true;
        const QRect ink = inkBox(render(&w));
        QVERIFY2(std::abs(ink.width() - 27) <= 2 && std::abs(ink.height() - 7) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
        QVERIFY(std::abs(ink.center().x() - 160) <= 1);
        QVERIFY(std::abs(ink.center().y() - 130) <= 1);
    }

    void unloadableFontShowsThePlaceholder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing stroke font") << QStringLiteral("gone.stf");
        QTest::newRow("broken stroke font") << QStringLiteral("broken.stf");
        QTest::newRow("broken shx font") << QStringLiteral("broken.shx");
    }
    void unloadableFontShowsThePlaceholder()
    {
        QFETCH(QString, file);
        if (file.startsWith(QLatin1String("broken")))
            writeLibraryFile(file, "not a font");
        TextInputDialog d(dejaVu(30));
        d.setFontSpec(libraryFont(file.endsWith(QLatin1String(".shx")) ? FontSpec::kShx : FontSpec::kNuv, file, 40));
        setContent(d, QStringLiteral("A"));
        TextPreviewWidget* w = preview(d);
        QVERIFY(w->previewPath.isEmpty());
        w->resize(320, 260);
        const QImage image = render(w);
        QVERIFY(inkBox(image).isNull());
        bool grey = false;
        for (int y = 0; y < image.height() && !grey; ++y) {
            for (int x = 0; x < image.width() && !grey; ++x)
                grey = image.pixel(x, y) == qRgb(0x88, 0x88, 0x88);
        }
        QVERIFY(grey);
    }

    void oneStrokeGlyphIsVisible_data()
    {
        QTest::addColumn<bool>("shx");
        QTest::addColumn<QString>("text");
        QTest::newRow("stroke 一") << false << QStringLiteral("一");
        QTest::newRow("stroke vertical") << false << QStringLiteral("A");
        QTest::newRow("shx 一") << true << QStringLiteral("一");
    }
    void oneStrokeGlyphIsVisible()
    {
        QFETCH(bool, shx);
        QFETCH(QString, text);
        TextInputDialog d(dejaVu(30));
        d.setFontSpec(shx ? m_shx : m_stf);
        setContent(d, text);
        TextPreviewWidget* w = preview(d);
        w->resize(320, 260);
        const QRect ink = inkBox(render(w));
        QVERIFY(!ink.isNull());
        // Centred, 2.5 pixels per unit along the stroke, a line across.
        QVERIFY(std::abs(ink.center().x() - w->width() / 2) <= 2);
        QVERIFY(std::abs(ink.center().y() - w->height() / 2) <= 2);
        const QRectF b = w->previewPath.boundingRect();
        QVERIFY(std::abs(std::max(ink.width(), ink.height()) - 2.5 * std::max(b.width(), b.height())) <= 4);
        QVERIFY(std::min(ink.width(), ink.height()) <= 4);
    }
};

QTEST_MAIN(TestTextPreview)
#include "tst_textpreview.moc"
