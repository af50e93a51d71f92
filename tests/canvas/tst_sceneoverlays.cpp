/*
 * Renders a scene into an image and counts pixels of exact colours to tell which overlay parts are
 * drawn, and where. Each test builds a canvas, adds objects to its document, attaches the scene,
 * sets up a selection or a mouse drag, and only then renders. Places are given in scene
 * millimetres and turned into pixels at the scale the image is painted with.
 */
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "objects/markshape.h"
#include "scenemouse.h"
#include "settings/appsettings.h"

#include <QPainter>
#include <QtTest>

using namespace CanvasTest;

namespace {

// Colours are matched exactly, so a pixel blended by antialiasing does not count, and each value
// has to equal what the scene paints.
const QColor kSingleOutline(0, 200, 0);
const QColor kGrey(150, 150, 150);
const QColor kRotate(255, 200, 0);
const QColor kScale(0, 120, 215);
const QColor kSnap(0, 220, 100);

// Pixels per millimetre, for the image and for the view scale given to Canvas, so that handles
// sized in screen pixels keep that size in the picture.
constexpr double kPx = 4.0;
const QRectF kArea(-30, -30, 80, 60);

QImage render(MarkScene& scene)
{
    // The source starts at -30.125 mm, so the scene coordinate -30 falls at 0.5 px, the centre of
    // pixel 0, which is the pixel pixelOf returns for it.
    const QRectF source = kArea.translated(-0.5 / kPx, -0.5 / kPx);
    QImage image(int(kArea.width() * kPx), int(kArea.height() * kPx), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), source, Qt::IgnoreAspectRatio);
    painter.end();
    return image;
}

QPoint pixelOf(const QPointF& mm)
{
    return QPoint(int(std::lround((mm.x() - kArea.left()) * kPx)), int(std::lround((mm.y() - kArea.top()) * kPx)));
}

// Pixels of exactly that colour, optionally only inside a scene rectangle.
int count(const QImage& image, const QColor& colour, const QRectF& mm = QRectF())
{
    // Both corner pixels belong to the QRect, so a square of 12 mm covers 49 x 49 pixels, not 48 x
    // 48. A null rectangle means the whole image.
    const QRect r = mm.isNull() ? image.rect() : QRect(pixelOf(mm.topLeft()), pixelOf(mm.bottomRight()));
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return n;
}

// Outside a scene rectangle: what the items draw inside it (a selected
// interior) shares colours with the handles.
int countOutside(const QImage& image, const QColor& colour, const QRectF& mm)
{
    return count(image, colour) - count(image, colour, mm);
}

} // namespace

class TestSceneOverlays : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void lockedObjectHasAGreyOutlineOnly();
    void rotateHandleWhereTheSceneSaysItIs();
    void dragShowsOnlyTheSnapMarker();
    void outlineFollowsATenMillimetreDrag();
    void openBezierShowsItsInnerHandlesOnly();
};

void TestSceneOverlays::lockedObjectHasAGreyOutlineOnly()
{
    Canvas c(kPx);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.doc.executor()->setObjectLocked(a, true);
    c.select({a});
    const QImage image = render(c.scene);
    // One edge is 10 mm or 40 px long, so more than 40 grey pixels cannot come from a single edge
    // one pixel wide.
    QVERIFY(count(image, kGrey, QRectF(-6, -6, 12, 12)) > 40);
    QCOMPARE(countOutside(image, kRotate, QRectF(-4.9, -4.9, 9.8, 9.8)), 0);
    QCOMPARE(countOutside(image, kScale, QRectF(-6.5, -6.5, 13, 13)), 0); // corner points only
    QCOMPARE(count(image, kSingleOutline), 0);
}

void TestSceneOverlays::rotateHandleWhereTheSceneSaysItIs()
{
    Canvas c(kPx);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.select({a});
    const QImage image = render(c.scene);
    image.save(QDir::temp().filePath(QStringLiteral("tarvex_overlays.png")));
    const QPointF r = c.scene.singleSelectionRotateHandle();
    const double radius = 5.0 / kPx; // 5 pixels
    QVERIFY(count(image, kRotate, QRectF(r.x() - radius * 1.3, r.y() - radius * 1.3, radius * 2.6, radius * 2.6))
            > 20);
    // Nothing of it elsewhere above the box.
    QCOMPARE(count(image, kRotate, QRectF(-20, -20, 40, 14.4)), count(image, kRotate, QRectF(r.x() - 2, r.y() - 2, 4, 4)));
    QVERIFY(count(image, kScale) > 20);
    QVERIFY(count(image, kSingleOutline) > 40);
}

void TestSceneOverlays::dragShowsOnlyTheSnapMarker()
{
    Canvas c(kPx);
    const quint64 a = addRect(c.doc, 10, 10);
    addLine(c.doc, QLineF(20, -10, 30, -10));
    c.attach();
    Q_UNUSED(a);
    SceneMouse m{c.scene, {}};
    // Grabbed 4 mm right of its centre, the rectangle follows to (20.2, -9.8), 0.2 mm off the
    // line's start on each axis. The image is taken before the release, while the drag still shows
    // its marker.
    m.press(QPointF(4, 0));
    m.move(QPointF(13, 0));
    m.move(QPointF(24.2, -9.8)); // the position lands near (20, -10)
    QVERIFY(c.scene.isSnapMarkerVisible());
    const QImage image = render(c.scene);
    QVERIFY(count(image, kSnap, QRectF(18, -12, 4, 4)) > 10);
    QCOMPARE(count(image, kSingleOutline), 0);
    const QRectF item(14.8, -15.2, 10.4, 10.4); // the dragged item, drawn by itself
    QCOMPARE(countOutside(image, kRotate, item), 0);
    QCOMPARE(countOutside(image, kScale, item), 0);
    m.release(QPointF(24.2, -9.8));
}

void TestSceneOverlays::outlineFollowsATenMillimetreDrag()
{
    Canvas c(kPx);
    const quint64 a = addRect(c.doc, 10, 10);
    c.attach();
    c.select({a});
    const QRectF oldPlace(-6, -6, 12, 12);
    const QRectF newPlace(4, -6, 12, 12);
    const int before = count(render(c.scene), kSingleOutline, oldPlace);
    QVERIFY(before > 40);
    SceneMouse m{c.scene, {}};
    // 10 mm is a whole 40 px, so the outline meets the pixel grid as before and the two counts can
    // be compared for equality.
    m.drag(QPointF(4, 0), QPointF(14, 0));
    QCOMPARE(c.doc.findById(a)->position(), QPointF(10, 0));
    const QImage image = render(c.scene);
    QCOMPARE(count(image, kSingleOutline, newPlace), before);
    // The strip ends at x = 3.5, short of the moved outline's left edge at x = 5, which is also
    // where the old right edge was.
    QCOMPARE(count(image, kSingleOutline, QRectF(-6, -6, 9.5, 12)), 0);
}

void TestSceneOverlays::openBezierShowsItsInnerHandlesOnly()
{
    Canvas c(kPx);
    auto shape = std::make_unique<MarkShape>();
    shape->setBezierNodes({QPointF(-10, 0), QPointF(10, 0)}, false);
    // Handles are offsets from their anchor, in before out: node 0 has its out handle at (-10,
    // -6), node 1 its in handle at (10, 6). The other two belong to the free ends of the open
    // path.
    shape->setBezierNodeHandles(0, QPointF(-6, 0), QPointF(0, -6));
    shape->setBezierNodeHandles(1, QPointF(0, 6), QPointF(6, 0));
    MarkShape* raw = shape.get();
    const quint64 id = c.doc.addObject(std::move(shape));
    c.attach();
    c.select({id});
    const QImage image = render(c.scene);
    image.save(QDir::temp().filePath(QStringLiteral("tarvex_bezier_overlays.png")));
    const QColor dot(60, 100, 220);
    const QTransform w = raw->worldTransform();
    // Counts dot pixels in a 2 mm square around a handle, placed by the shape's present nodes and
    // transform rather than by the numbers passed in above.
    const auto dotsAt = [&](int node, const QPointF& offset) {
        const QPointF p = w.map(raw->bezierNodes().at(node).anchor + offset);
        return count(image, dot, QRectF(p.x() - 1, p.y() - 1, 2, 2));
    };
    QVERIFY(dotsAt(0, QPointF(0, -6)) > 4); // first node: out handle
    QVERIFY(dotsAt(1, QPointF(0, 6)) > 4); // last node: in handle
    QCOMPARE(dotsAt(0, QPointF(-6, 0)), 0);
    QCOMPARE(dotsAt(1, QPointF(6, 0)), 0);
}

QTEST_MAIN(TestSceneOverlays)
#include "tst_sceneoverlays.moc"
