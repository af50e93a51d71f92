/*
 * Tests that rebuilding ellipse outlines after the circle segment setting changes keeps radii and
 * position, reaches grouped and locked objects, and does nothing while the document is not
 * editable. The tests add shapes through the executor, set the segment count on the shared
 * AppSettings instance, then call rebuildEllipses and inspect the same shapes. The setting has to
 * change before the call for the new outline to show it.
 */
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

namespace {

// The rectangle is centred on the local origin, so 10 by 6 gives radii 5 and 3, and the position
// is the centre of the ellipse.
std::unique_ptr<MarkShape> ellipse(double w, double h, const QPointF& at)
{
    auto shape = std::make_unique<MarkShape>();
    shape->setEllipse(QRectF(-w / 2, -h / 2, w, h));
    shape->setPosition(at);
    return shape;
}

} // namespace

class TestRebuildEllipses : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a segment count set by one
    // row does not reach the next.
    void init()
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
    }

    void rebuildKeepsTheRadiiAtEveryPrecision_data()
    {
        QTest::addColumn<int>("segments");
        QTest::newRow("6") << 6;
        QTest::newRow("7") << 7;
        QTest::newRow("128") << 128;
        QTest::newRow("curves") << 0;
    }
    void rebuildKeepsTheRadiiAtEveryPrecision()
    {
        QFETCH(int, segments);
        MarkDocument doc;
        const quint64 id = doc.executor()->addObject(ellipse(10, 6, QPointF(3, 4)), QStringLiteral("add"));
        auto* shape = static_cast<MarkShape*>(doc.findById(id));
        // Coarse first, then the precision under test: a rebuild from the
        // coarse outline's bounds would have shrunk it.
        AppSettings::instance()->setCircleSegments(6);
        QCOMPARE(doc.executor()->rebuildEllipses(), 1);
        AppSettings::instance()->setCircleSegments(segments);
        // In the row for 6 the setting does not change here, yet the result is still 1: the count
        // covers ellipses rebuilt, not outlines that differ.
        QCOMPARE(doc.executor()->rebuildEllipses(), 1);
        QCOMPARE(shape->ellipseRx(), 5.0);
        QCOMPARE(shape->ellipseRy(), 3.0);
        QCOMPARE(shape->position(), QPointF(3, 4));
        const QRectF bounds = shape->localPath().boundingRect();
        // Evenly spaced vertices touch all four extremes only when their number is a multiple of
        // 4. With 6, starting on the x axis, the height is 2 * 3 * sin 60, about 5.2 instead of 6.
        if (segments == 0 || segments % 4 == 0) {
            QVERIFY(qAbs(bounds.width() - 10) < 1e-9);
            QVERIFY(qAbs(bounds.height() - 6) < 1e-9);
        }
    }

    void rebuildReachesGroupsAndLockedObjectsWithoutAnUndoStep()
    {
        MarkDocument doc;
        CommandExecutor* ex = doc.executor();
        const quint64 a = ex->addObject(ellipse(4, 4, QPointF(0, 0)), QStringLiteral("add"));
        const quint64 b = ex->addObject(ellipse(8, 2, QPointF(20, 0)), QStringLiteral("add"));
        auto rect = std::make_unique<MarkShape>();
        rect->setRect(QRectF(-1, -1, 2, 2));
        const quint64 r = ex->addObject(std::move(rect), QStringLiteral("add"));
        const quint64 group = ex->groupObjects({b, r}, 0);
        const quint64 locked = ex->addObject(ellipse(6, 6, QPointF(0, 30)), QStringLiteral("add"));
        QVERIFY(ex->setObjectLocked(locked, true));
        // Adding, grouping and locking came before; clearing the history and the modified flag
        // leaves only the rebuild's effects to check below.
        ex->clearHistory();
        doc.setModified(false);
        AppSettings::instance()->setCircleSegments(8);
        QSignalSpy changed(&doc, &MarkDocument::objectChanged);
        QCOMPARE(ex->rebuildEllipses(), 3);
        for (const quint64 id : {a, b, locked}) {
            QCOMPARE(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(id)}), 1);
            // 8 segments give 9 path elements: one move to the start and 8 lines, the last one
            // closing the outline.
            QCOMPARE(static_cast<MarkShape*>(doc.findById(id))->localPath().elementCount(), 9);
        }
        QCOMPARE(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(r)}), 0);
        QVERIFY(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(group)}) >= 1);
        QCOMPARE(ex->undoStack()->count(), 0);
        QVERIFY(doc.isModified());
    }

    void lockedDocumentRebuildsNothing()
    {
        MarkDocument doc;
        const quint64 id = doc.executor()->addObject(ellipse(10, 10, QPointF(0, 0)), QStringLiteral("add"));
        const int before = static_cast<MarkShape*>(doc.findById(id))->localPath().elementCount();
        AppSettings::instance()->setCircleSegments(6);
        doc.setEditable(false);
        QCOMPARE(doc.executor()->rebuildEllipses(), 0);
        QCOMPARE(static_cast<MarkShape*>(doc.findById(id))->localPath().elementCount(), before);
        doc.setEditable(true);
        QCOMPARE(doc.executor()->rebuildEllipses(), 1);
        // 6 segments make 7 elements, so the new setting takes effect once the document is
        // editable again.
        QCOMPARE(static_cast<MarkShape*>(doc.findById(id))->localPath().elementCount(), 7);
    }
};

QTEST_MAIN(TestRebuildEllipses)
#include "tst_rebuildellipses.moc"
