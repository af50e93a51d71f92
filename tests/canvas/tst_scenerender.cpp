#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"

#include <QGraphicsView>
#include <QPainter>
#include <QtTest>
#include <cmath>

using namespace CanvasTest;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The scene rendered at px pixels per mm; a plain view at the same scale
// gives the items their screen scale. Source rectangles are shifted by half
// a pixel, so that a line on a whole millimetre falls on pixel centres.
struct RenderCanvas : CanvasTest::Canvas
{
    double px;

    explicit RenderCanvas(double pixelsPerMM)
        : Canvas(pixelsPerMM)
        , px(pixelsPerMM)
    {
        doc.executor()->setLayerColor(1, kRed);
        doc.executor()->setLayerColor(2, kBlue);
        attach();
    }

    // A 20 x 10 mm rectangle at the origin outlined on layer 1 and hatched
    // on layer 2, its geometry cache built.
    quint64 addHatchedRect(double spacing)
    {
        const quint64 id = addRect(doc, 20, 10, QPointF(), 1);
        MarkObject* object = doc.findById(id);
        object->setFillParams(0, hatch(spacing, 0.0, 2));
        object->rebuildGeometryCache();
        doc.notifyObjectChanged(id);
        return id;
    }

    // The image of the scene rectangle (left, top, w, h) in mm.
    QImage render(const QRectF& mm)
    {
        const QRectF source = mm.translated(-0.5 / px, -0.5 / px);
        QImage image(int(std::lround(mm.width() * px)), int(std::lround(mm.height() * px)),
                     QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()), source, Qt::IgnoreAspectRatio);
        painter.end();
        return image;
    }
};

bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

bool isWhite(const QColor& c)
{
    return c.red() == 255 && c.green() == 255 && c.blue() == 255;
}

} // namespace

class TestSceneRender : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void rectangleOutlineLiesOnItsEdges();
    void gridLinesFollowTheStep();
    void selectedInteriorIsTinted();
    void unmarkedOutlineIsDashed();
    void hatchStaysInsideTheOutline();
    void groupPaintsItsChildren();
    void farZoomDrawsABlock();
    void subPixelHatchIsASolidRegion();
    void heavyItemDraggedIsItsBox();
};

void TestSceneRender::rectangleOutlineLiesOnItsEdges()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    addRect(c.doc, 20, 10, QPointF(), 1);
    // (-20, -15) is pixel (0, 0): the edges x = ±10 are columns 40 and 120,
    // the edges y = ±5 rows 40 and 80.
    const QImage image = c.render(QRectF(-20, -15, 40, 30));
    auto onEdge = [](int x, int y) {
        const bool inX = x >= 39 && x <= 121;
        const bool inY = y >= 39 && y <= 81;
        return (inY && (std::abs(x - 40) <= 1 || std::abs(x - 120) <= 1))
            || (inX && (std::abs(y - 40) <= 1 || std::abs(y - 80) <= 1));
    };
    int stray = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isWhite(image.pixelColor(x, y)) && !onEdge(x, y))
                ++stray;
        }
    }
    QCOMPARE(stray, 0);
    // Every edge is drawn in the layer colour along its length.
    for (int t : {45, 60, 75}) {
        QVERIFY2(near(image.pixelColor(40, t), kRed), "left edge");
        QVERIFY2(near(image.pixelColor(120, t), kRed), "right edge");
    }
    for (int t : {50, 80, 110}) {
        QVERIFY2(near(image.pixelColor(t, 40), kRed), "top edge");
        QVERIFY2(near(image.pixelColor(t, 80), kRed), "bottom edge");
    }
    QVERIFY(isWhite(image.pixelColor(80, 60))); // not selected: no interior
}

void TestSceneRender::gridLinesFollowTheStep()
{
    // At 2 px/mm the 0.5 mm step grows to 5 mm (10 px); coarse lines every
    // 25 mm.
    RenderCanvas c(2.0);
    const QImage image = c.render(QRectF(-50, -50, 100, 100));
    const int row = 103; // y = 1.5 mm: no horizontal line
    for (int x = 1; x < 199; ++x) {
        const QColor colour = image.pixelColor(x, row);
        const int mm = (x - 100) / 2;
        if ((x - 100) % 10 != 0) {
            QVERIFY2(isWhite(colour), qPrintable(QStringLiteral("column %1").arg(x)));
        } else if (mm % 25 == 0) {
            QVERIFY2(near(colour, QColor(170, 170, 170), 2), qPrintable(QStringLiteral("coarse %1").arg(x)));
        } else {
            QVERIFY2(near(colour, QColor(215, 215, 215), 2), qPrintable(QStringLiteral("fine %1").arg(x)));
        }
    }
    // No grid once switched off.
    c.scene.setGridVisible(false);
    const QImage plain = c.render(QRectF(-50, -50, 100, 100));
    QVERIFY(isWhite(plain.pixelColor(110, row)));
}

void TestSceneRender::selectedInteriorIsTinted()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    const quint64 id = addRect(c.doc, 20, 10, QPointF(), 1);
    c.scene.itemForObject(id)->setSelected(true);
    const QImage image = c.render(QRectF(-20, -15, 40, 30));
    // Inside, clear of the origin marker that the selection overlay draws at the centre.
    QVERIFY(near(image.pixelColor(64, 52), QColor(255, 242, 195), 2));
    QVERIFY(near(image.pixelColor(40, 60), QColor(255, 200, 0))); // outline in the selection colour
    QVERIFY(isWhite(image.pixelColor(20, 60))); // outside
}

void TestSceneRender::unmarkedOutlineIsDashed()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    const quint64 id = addRect(c.doc, 20, 10, QPointF(), 1);
    auto gapsOnTopEdge = [&] {
        const QImage image = c.render(QRectF(-20, -15, 40, 30));
        int gaps = 0;
        for (int x = 42; x <= 118; ++x)
            gaps += isWhite(image.pixelColor(x, 40)) ? 1 : 0;
        return gaps;
    };
    QCOMPARE(gapsOnTopEdge(), 0);
    c.doc.findById(id)->setOutlineRepeatCount(0);
    c.doc.notifyObjectChanged(id);
    QVERIFY(gapsOnTopEdge() > 10);
}

void TestSceneRender::hatchStaysInsideTheOutline()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    MarkObject* object = c.doc.findById(c.addHatchedRect(1.0));
    object->localFillLines();
    QVERIFY(!object->fillLinesStale());
    const QImage image = c.render(QRectF(-20, -15, 40, 30));
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (!(colour.blue() > 150 && colour.red() < 120))
                continue;
            if (x >= 39 && x <= 121 && y >= 39 && y <= 81)
                ++inside;
            else
                ++outside;
        }
    }
    QVERIFY(inside > 200);
    QCOMPARE(outside, 0);
}

void TestSceneRender::groupPaintsItsChildren()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    const quint64 a = addRect(c.doc, 8, 8, QPointF(-8, 0), 1);
    const quint64 b = addRect(c.doc, 8, 8, QPointF(8, 0), 1);
    const quint64 g = c.doc.executor()->groupObjects({a, b}, 2);
    QVERIFY(g);
    QVERIFY(!c.scene.itemForObject(a));
    const QImage image = c.render(QRectF(-20, -15, 40, 30));
    // Child a spans x -12..-4 (columns 32..64), child b 4..12 (96..128);
    // both span y -4..4 (rows 44..76).
    QVERIFY(near(image.pixelColor(32, 60), kRed));
    QVERIFY(near(image.pixelColor(64, 60), kRed));
    QVERIFY(near(image.pixelColor(96, 60), kRed));
    QVERIFY(near(image.pixelColor(128, 60), kRed));
    QVERIFY(near(image.pixelColor(112, 44), kRed));
    QVERIFY(isWhite(image.pixelColor(80, 60))); // between the children
}

void TestSceneRender::farZoomDrawsABlock()
{
    // At 0.05 px/mm (level of detail below 0.08) a 200 x 100 mm rectangle
    // is one filled block of 10 x 5 pixels in its layer colour.
    AppSettings::instance()->setMarkAreaSize(2000, 2000);
    RenderCanvas c(0.05);
    c.scene.setGridVisible(false);
    addRect(c.doc, 200, 100, QPointF(), 1);
    const QImage image = c.render(QRectF(-400, -400, 800, 800)); // 40 x 40 px
    QVERIFY(near(image.pixelColor(20, 20), kRed, 40));
    QVERIFY(near(image.pixelColor(17, 19), kRed, 40));
    QVERIFY(isWhite(image.pixelColor(20, 10)));
}

void TestSceneRender::subPixelHatchIsASolidRegion()
{
    // A 0.2 mm pitch at 2 px/mm is 0.4 px: the fill area is solid in the
    // fill layer's colour, with the outline drawn again on top.
    RenderCanvas c(2.0);
    c.scene.setGridVisible(false);
    c.addHatchedRect(0.2);
    const QImage image = c.render(QRectF(-20, -15, 40, 30)); // 80 x 60 px; edges at 20, 60 and 20, 40
    for (const QPoint& p : {QPoint(40, 30), QPoint(25, 25), QPoint(55, 35)})
        QVERIFY(near(image.pixelColor(p), kBlue));
    QVERIFY(near(image.pixelColor(20, 30), kRed, 60));
    QVERIFY(isWhite(image.pixelColor(10, 30)));
}

void TestSceneRender::heavyItemDraggedIsItsBox()
{
    RenderCanvas c(4.0);
    c.scene.setGridVisible(false);
    // A heavy zigzag between y = 0 and y = 1 mm, 10 mm long.
    QList<QPointF> points;
    for (int i = 0; i < 6000; ++i)
        points << QPointF(i * (10.0 / 5999), (i % 2) * 1.0);
    const quint64 id = addPolyline(c.doc, points);
    c.doc.findById(id)->setLayerId(1);
    c.doc.notifyObjectChanged(id);
    PathItem* item = c.item(id);
    QVERIFY(item->isHeavy());
    const QRectF box = item->mapRectToScene(c.doc.findById(id)->localBounds());
    item->beginSceneDrag();
    const QImage image = c.render(QRectF(-10, -10, 20, 20));
    // The box's left edge is drawn along its whole height, the zigzag is not.
    auto px = [&](const QPointF& mm) { return QPoint(int(std::lround((mm.x() + 10) * 4)), int(std::lround((mm.y() + 10) * 4))); };
    const QPoint left = px(box.topLeft());
    const QPoint bottomLeft = px(box.bottomLeft());
    for (int y = left.y() + 1; y < bottomLeft.y(); ++y)
        QVERIFY(near(image.pixelColor(left.x(), y), kRed, 60));
    const QPoint middle = px(QPointF(box.center().x(), box.top() + 0.5));
    QVERIFY(isWhite(image.pixelColor(middle)));
    item->endSceneDrag();
}

QTEST_MAIN(TestSceneRender)
#include "tst_scenerender.moc"
