/*
 * Checks trimming in the scene: hovering finds the nearest outline and the piece of it between
 * crossings, and a click removes that piece as one undoable command. The shared fixture is a
 * rectangle crossed by a line; a pointer at (0.5, 5), half a millimetre from the left edge, picks
 * the rectangle's left half.
 */
#include "canvas/markscene.h"
#include "canvasfixture.h"
#include "canvastesthelpers.h"
#include "commands/commandexecutor.h"
#include "settings/appsettings.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

using namespace CanvasTest;

class TestSceneTrim : public QObject
{
    Q_OBJECT
private slots:
    void init() { AppSettings::instance()->setMarkAreaSize(100, 100); }
    void crossedRectangleHoversThreeSpans();
    void farPointerClearsOncePerMove();
    void curveFoundOnItNotOnItsChord_data();
    void curveFoundOnItNotOnItsChord();
    void badIndexExtractsNothing_data();
    void badIndexExtractsNothing();
    void clickCutsAsOneStep();
};

namespace {

// A 20 x 10 rectangle with corners (0, 0) and (20, 10) crossed by x = 10.
struct Crossed
{
    Canvas c{1.0};
    quint64 rect = 0;
    quint64 line = 0;
    Crossed()
    {
        rect = addRect(c.doc, 20, 10, QPointF(10, 5));
        line = addLine(c.doc, QLineF(10, -5, 10, 15));
        c.attach();
    }
};

} // namespace

void TestSceneTrim::crossedRectangleHoversThreeSpans()
{
    Crossed f;
    QSignalSpy hover(&f.c.scene, &MarkScene::trimHoverChanged);
    f.c.scene.updateTrimHover(QPointF(0.5, 5));
    QCOMPARE(f.c.scene.trimTargetId(), f.rect);
    QCOMPARE(hover.count(), 1);
    const QPainterPath path = f.c.scene.trimHoverPath();
    // The crossings are (10, 0) and (10, 10), so the piece is half the top edge, the left edge and
    // half the bottom edge. Each span adds a move and a line, which makes 6 elements.
    QCOMPARE(path.elementCount(), 6);
    QCOMPARE(path.boundingRect(), QRectF(0, 0, 10, 10));
}

void TestSceneTrim::farPointerClearsOncePerMove()
{
    Crossed f;
    f.c.scene.updateTrimHover(QPointF(0.5, 5));
    QSignalSpy hover(&f.c.scene, &MarkScene::trimHoverChanged);
    f.c.scene.updateTrimHover(QPointF(60, 60));
    f.c.scene.updateTrimHover(QPointF(61, 60));
    // The second move finds the hover already cleared and still emits, so listeners get an empty
    // path for each of these moves.
    QCOMPARE(hover.count(), 2);
    QVERIFY(hover.last().first().value<QPainterPath>().isEmpty());
    QCOMPARE(f.c.scene.trimTargetId(), quint64(0));
}

void TestSceneTrim::curveFoundOnItNotOnItsChord_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("found");
    const double d = 10.0 / std::sqrt(2.0);
    QTest::newRow("on the curve") << QPointF(d, d) << true;
    // (5, 5) is halfway between (10, 0) and (0, 10), 2.93 mm inside the circle and so beyond the
    // 0.5 mm search distance.
    QTest::newRow("on the chord") << QPointF(5, 5) << false;
}

// The nearest outline is searched along curves, not along the chords
// between their end points.
void TestSceneTrim::curveFoundOnItNotOnItsChord()
{
    QFETCH(QPointF, pointer);
    QFETCH(bool, found);
    Canvas c(1.0);
    auto circle = std::make_unique<MarkShape>();
    circle->setEllipse(QRectF(-10, -10, 20, 20));
    const quint64 id = c.doc.addObject(std::move(circle));
    c.attach();
    QVERIFY(c.doc.findById(id)->worldPath().elementCount() > 5);
    quint64 hit = 0;
    QLineF segment;
    QCOMPARE(c.scene.findNearestSegment(pointer, 0.5, hit, segment), found);
    if (found)
        QCOMPARE(hit, id);
}

void TestSceneTrim::badIndexExtractsNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("empty");
    QTest::newRow("negative") << -1 << true;
    // The four edges have the indices 0 to 3, so 4 is the first one past the end.
    QTest::newRow("too large") << 4 << true;
    QTest::newRow("left edge") << 3 << false;
}

void TestSceneTrim::badIndexExtractsNothing()
{
    QFETCH(int, index);
    QFETCH(bool, empty);
    Crossed f;
    QCOMPARE(f.c.scene.extractTrimPath(f.rect, index).isEmpty(), empty);
    QVERIFY(f.c.scene.extractTrimPath(0, 0).isEmpty());
}

void TestSceneTrim::clickCutsAsOneStep()
{
    Crossed f;
    // No hover comes first, so the click has to find its own target.
    f.c.scene.executeTrimAt(QPointF(0.5, 5));
    QUndoStack* stack = f.c.doc.executor()->undoStack();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("裁剪对象"));
    QCOMPARE(f.c.scene.trimTargetId(), quint64(0));
    QVERIFY(f.c.scene.trimHoverPath().isEmpty());
    // The left edge was at x = 0; with the left half gone the bounds start near the crossing at x
    // = 10.
    QVERIFY(f.c.doc.findById(f.rect)->worldBounds().left() > 9);
}

QTEST_MAIN(TestSceneTrim)
#include "tst_scenetrim.moc"
