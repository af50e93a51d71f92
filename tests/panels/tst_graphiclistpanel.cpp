/*
 * Checks a list panel that mirrors a document's objects in mark order next to a canvas scene: what
 * the rows read, how selection travels both ways, how dragging rows reorders objects, and what is
 * painted. The cases build a Rig, change the document directly, through its CommandExecutor or
 * with made-up mouse events, and compare the rows with the document, the canvas or a second list
 * built afresh. Canvas changes may reach the list only through the event loop, so many checks poll
 * or process events first. The painting cases compare the pixels on screen with a new paint of the
 * same viewport, which shows up rows that missed a repaint. Settings and the per-user store are
 * moved into a temporary folder before the first case runs.
 */
#include "canvas/canvastesthelpers.h"
#include "canvas/markscene.h"
#include "canvas/pathitem.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "panels/graphiclistpanel.h"
#include "panels/graphiclistpanel_p.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <algorithm>

using namespace CanvasTest;

namespace {

// A document of five rectangles on a scene, listed by a shown panel.
struct Rig
{
    // The order of the members matters: the scene points at the document and the panel at the
    // scene, and members are destroyed from the last to the first, so the panel goes before what
    // it uses.
    MarkDocument doc;
    MarkScene scene;
    QList<quint64> ids;
    std::unique_ptr<GraphicListPanel> panel;

    explicit Rig(int objects = 5)
    {
        // Without a debounce no case has to wait out a delay before a geometry change reaches the
        // list.
        doc.setGeometryDebounceMs(0);
        // The rectangles stand 10 apart in x, so the x column also tells them apart: the second
        // one reads 10.0.
        for (int i = 0; i < objects; ++i)
            ids.append(addRect(doc, 4, 4, QPointF(10.0 * i, 0)));
        scene.setDocument(&doc);
        panel = std::make_unique<GraphicListPanel>(&scene);
        panel->resize(400, 600);
        panel->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(panel.get());
    }
    FlatTreeWidget* tree() const { return panel->tree(); }
    // Column 0 keeps the object's id under Qt::UserRole, which ties a row to its object whatever
    // its text or place.
    quint64 idAt(int row) const { return tree()->topLevelItem(row)->data(0, Qt::UserRole).toULongLong(); }
    // The rows as the 1-based numbers of the objects they show.
    QList<int> order() const
    {
        QList<int> out;
        // An object that is not among the ids, such as a group made later, reads as 0, because
        // indexOf gives -1.
        for (int r = 0; r < tree()->topLevelItemCount(); ++r)
            out.append(int(ids.indexOf(idAt(r))) + 1);
        return out;
    }
    QList<int> selectedRows() const
    {
        QList<int> out;
        for (int r = 0; r < tree()->topLevelItemCount(); ++r)
            if (tree()->topLevelItem(r)->isSelected())
                out.append(r);
        return out;
    }
    QRect rowRect(int row) const { return tree()->visualItemRect(tree()->topLevelItem(row)); }

    // Sent straight to the viewport and handled before the call returns, so a case can look at the
    // tree between two steps of a drag. The buttons in "held" are those still down after the
    // event, hence none for a release.
    void mouse(QEvent::Type type, const QPoint& p, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(p), QPointF(tree()->viewport()->mapToGlobal(p)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &event);
    }
    // A press on a row, two moves and a release at a point of the viewport.
    void drag(int fromRow, const QPoint& to)
    {
        const QPoint from = rowRect(fromRow).center();
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Two pixels inside the row's edge, which is clearly in one half: a drop here lands before the
    // row, and one at lowerHalf lands after it.
    QPoint upperHalf(int row) const { return QPoint(rowRect(row).center().x(), rowRect(row).top() + 2); }
    QPoint lowerHalf(int row) const { return QPoint(rowRect(row).center().x(), rowRect(row).bottom() - 2); }
    QPoint belowLast() const
    {
        const QRect last = rowRect(tree()->topLevelItemCount() - 1);
        // Three row heights under the last row, so the point lies on empty viewport and not on a
        // row.
        return QPoint(last.center().x(), last.bottom() + 3 * last.height());
    }
};

// What the list's rows show on screen, as its partial repaints left them,
// and the same painted afresh.
QImage treeOnScreen(FlatTreeWidget* tree)
{
    // Reads the pixels of the window itself, so a cell that missed its repaint still shows its old
    // content here. The viewport's place inside its window is needed because the grab is made in
    // window coordinates.
    QWidget* vp = tree->viewport();
    const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
    return vp->screen()
        ->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage treePaintedAfresh(FlatTreeWidget* tree)
{
    // grab() has the widget paint itself into a new pixmap, so nothing left from earlier partial
    // repaints is in it. Both images use the same format so that they can be compared directly.
    return tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every row as it reads: its object, its texts and its tooltip.
QStringList rowsOf(const QTreeWidget* tree)
{
    QStringList rows;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = tree->topLevelItem(r);
        // The id comes first, so two rows that read alike but stand for different objects still
        // differ.
        QString shown = QString::number(row->data(0, Qt::UserRole).toULongLong());
        for (int c = 0; c < tree->columnCount(); ++c)
            shown += QLatin1Char('|') + row->text(c);
        rows << shown + QLatin1Char('|') + row->toolTip(0);
    }
    return rows;
}

} // namespace

class TstGraphicListPanel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        SequenceTest::useFreshSettings(m_dir);
        // The per-user store of the splitter state lives in the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        // A QSettings made without arguments takes its file from these two names, so they must be
        // set before the first one is used.
        QCoreApplication::setOrganizationName(QStringLiteral("TarvexTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_graphiclistpanel"));
    }

    void rowsFollowMarkOrderWithTiesInDocumentOrder()
    {
        Rig rig(4);
        // Object 2 has order 0, object 4 has 1, and objects 1 and 3 share 2. The tie keeps them as
        // they stand in the document, which gives 2, 4, 1, 3.
        const int orders[] = {2, 0, 2, 1};
        for (int i = 0; i < 4; ++i)
            rig.doc.findById(rig.ids[i])->setMarkOrder(orders[i]);
        // The orders were set on the objects directly and not through the executor, so the list is
        // told to read them again.
        rig.panel->refresh();
        QCOMPARE(rig.order(), QList<int>({2, 4, 1, 3}));
        QTreeWidgetItem* first = rig.tree()->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("#1 矩形"));
        QCOMPARE(first->toolTip(0), QStringLiteral("#1 矩形（打标顺序 0）"));
        // The "#" number is the place in the list and the bracket holds the object's own order.
        // Ties make them drift apart: the fourth row has order 2.
        QCOMPARE(rig.tree()->topLevelItem(3)->toolTip(0), QStringLiteral("#4 矩形（打标顺序 2）"));
        QCOMPARE(first->text(1), QStringLiteral("10.0"));
        QCOMPARE(first->text(3), QStringLiteral("0"));
    }

    void barcodeTextsAndGroupMembersAreNotListed()
    {
        Rig rig(3);
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("HRT"));
        // The link to a source id is what keeps the text out of the list; the object it names here
        // is just a rectangle.
        text->setSourceBarcodeId(rig.ids[0]);
        rig.doc.addObject(std::move(text));
        const quint64 group = rig.doc.executor()->groupObjects({rig.ids[1], rig.ids[2]}, 0);
        QVERIFY(group != 0);
        // Four objects went in. The text is hidden and two rectangles stand behind their group,
        // which leaves the first rectangle and the group.
        QCOMPARE(rig.tree()->topLevelItemCount(), 2);
        QCOMPARE(rig.idAt(0), rig.ids[0]);
        QCOMPARE(rig.idAt(1), group);
        QCOMPARE(rig.tree()->topLevelItem(1)->text(0), QStringLiteral("#2 组合"));
    }

    void layerTextColourFollowsTheLayerBrightness_data()
    {
        QTest::addColumn<int>("grey");
        QTest::addColumn<QColor>("text");
        // With equal channels the brightness is the grey value itself, so the two rows sit right
        // on either side of the limit.
        QTest::newRow("128 is dark") << 128 << QColor(Qt::white);
        QTest::newRow("129 is light") << 129 << QColor(Qt::black);
    }
    void layerTextColourFollowsTheLayerBrightness()
    {
        QFETCH(int, grey);
        QFETCH(QColor, text);
        Rig rig(1);
        QVERIFY(rig.doc.executor()->setLayerColor(7, QColor(grey, grey, grey)));
        QVERIFY(rig.doc.executor()->setLayerId(rig.ids[0], 7));
        rig.panel->refresh();
        QTreeWidgetItem* row = rig.tree()->topLevelItem(0);
        QCOMPARE(row->text(3), QStringLiteral("7"));
        QCOMPARE(row->foreground(3).color(), text);
        // The cell carries the layer's colour at alpha 180, so some of the row's own background
        // shows through.
        QCOMPARE(row->background(3).color(), QColor(grey, grey, grey, 180));
    }

    // As drawn: the layer cell of a row shows its layer's colour, the other
    // cells of the row do not, and a layer change repaints the cell.
    void layerCellIsPaintedInTheLayersColour()
    {
        Rig rig(2);
        QVERIFY(rig.doc.executor()->setLayerColor(7, QColor(220, 0, 0)));
        QVERIFY(rig.doc.executor()->setLayerColor(8, QColor(0, 0, 220)));
        QVERIFY(rig.doc.executor()->setLayerId(rig.ids[0], 7));
        rig.panel->refresh();
        // Samples 3 pixels in from the column's left edge at half the row's height. The header
        // gives the column's place, so the check holds whatever the column widths are.
        const auto pixelAt = [&](int row, int column) {
            const QRect cell = rig.tree()->visualItemRect(rig.tree()->topLevelItem(row));
            const int x = rig.tree()->header()->sectionViewportPosition(column) + 3;
            return rig.tree()->viewport()->grab().toImage().pixelColor(x, cell.center().y());
        };
        // The limits leave room for the blending: (220, 0, 0) at alpha 180 over white comes to
        // about (230, 75, 75).
        const QColor layer = pixelAt(0, 3);
        QVERIFY2(layer.red() > 150 && layer.green() < 110 && layer.blue() < 110, qPrintable(layer.name()));
        const QColor name = pixelAt(0, 1);
        QVERIFY2(!(name.red() > 150 && name.green() < 110), qPrintable(name.name()));
        // Layer 8 is blue, so the same pixel must swap its strong channel from red to blue.
        QVERIFY(rig.doc.executor()->setLayerId(rig.ids[0], 8));
        QTRY_VERIFY2(pixelAt(0, 3).blue() > 150 && pixelAt(0, 3).red() < 110, qPrintable(pixelAt(0, 3).name()));
    }

    void canvasSelectionChangesInOnePassGiveOneTreeUpdate()
    {
        Rig rig(3);
        QSignalSpy treeChanges(rig.tree(), &QTreeWidget::itemSelectionChanged);
        // Each pass clears the selection and selects one object, so the canvas selection changes
        // several times before the event loop turns. The tree must skip what lay between and show
        // just the last object, in row 2.
        for (const quint64 id : rig.ids) {
            rig.scene.clearSelection();
            rig.scene.itemForObject(id)->setSelected(true);
        }
        QVERIFY(rig.selectedRows().isEmpty()); // deferred to the event loop
        QTRY_COMPARE(rig.selectedRows(), QList<int>({2}));
        QCOMPARE(treeChanges.count(), 1);

        // Inside a selection batch: exactly one update, at its end.
        treeChanges.clear();
        {
            MarkScene::SelectionBatchGuard guard(&rig.scene);
            rig.scene.clearSelection();
            rig.scene.itemForObject(rig.ids[0])->setSelected(true);
            rig.scene.itemForObject(rig.ids[1])->setSelected(true);
            // Even a turn of the event loop must not let an update through while the guard is
            // alive.
            QCoreApplication::processEvents();
            QCOMPARE(treeChanges.count(), 0);
        }
        // Leaving the batch updates the tree at once, before events are processed. The turn after
        // it must not change the rows again.
        QCOMPARE(rig.selectedRows(), QList<int>({0, 1}));
        QCoreApplication::processEvents();
        QCOMPARE(rig.selectedRows(), QList<int>({0, 1}));
    }

    void treeSelectionSelectsOnCanvasAndPublishesOnce()
    {
        Rig rig(3);
        QSignalSpy published(rig.doc.executor(), &CommandExecutor::selectionChanged);
        QItemSelection both;
        for (const int r : {0, 2}) {
            const QModelIndex index = rig.tree()->model()->index(r, 0);
            // Spans columns 0 to 4 so that whole rows are selected. Both rows go in with one call,
            // which is why one published change is expected.
            both.select(index, index.siblingAtColumn(4));
        }
        rig.tree()->selectionModel()->select(both, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(published.count(), 1);
        QList<quint64> selection = rig.doc.executor()->selection();
        // The order in which the executor keeps the ids is not part of the check. The comparison
        // does rely on the first rectangle having a lower id than the third.
        std::sort(selection.begin(), selection.end());
        QCOMPARE(selection, QList<quint64>({rig.ids[0], rig.ids[2]}));
        QVERIFY(rig.scene.itemForObject(rig.ids[2])->isSelected());
        QVERIFY(!rig.scene.itemForObject(rig.ids[1])->isSelected());
    }

    void draggingRowsSetsTheMarkingOrder_data()
    {
        QTest::addColumn<QList<int>>("selected"); // rows selected before the press
        QTest::addColumn<int>("pressRow");
        QTest::addColumn<int>("target"); // 0 upper half of row 0, 1 lower half of row 0, 2 below the last row
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QList<int>>("selectedAfter");
        // Nothing is selected beforehand, so the press itself selects the row it lands on and that
        // row alone is carried. The lower half of the first row means right after it, so object 3
        // comes second.
        QTest::newRow("row 3 onto the lower half of row 1")
            << QList<int>() << 2 << 1 << QList<int>({1, 3, 2, 4, 5}) << QList<int>({1});
        QTest::newRow("row 3 onto the upper half of row 1")
            << QList<int>() << 2 << 0 << QList<int>({3, 1, 2, 4, 5}) << QList<int>({0});
        // The pressed row belongs to the selection, so both selected rows travel, keep their order
        // among themselves and stay selected at their new places, 3 and 4.
        QTest::newRow("rows 1 and 3 below the last")
            << QList<int>({0, 2}) << 2 << 2 << QList<int>({2, 4, 5, 1, 3}) << QList<int>({3, 4});
    }
    void draggingRowsSetsTheMarkingOrder()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, pressRow);
        QFETCH(int, target);
        QFETCH(QList<int>, order);
        QFETCH(QList<int>, selectedAfter);
        Rig rig;
        QCOMPARE(rig.doc.findById(rig.ids[4])->markOrder(), 4); // orders 0..4
        for (const int r : selected)
            rig.tree()->topLevelItem(r)->setSelected(true);
        // The point is worked out before the drag, while the rows still stand where they were.
        const QPoint to = target == 0 ? rig.upperHalf(0) : target == 1 ? rig.lowerHalf(0) : rig.belowLast();
        rig.drag(pressRow, to);
        QCOMPARE(rig.order(), order);
        QCOMPARE(rig.selectedRows(), selectedAfter);
        // However many rows are carried, a drop is a single undo step.
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 1);
        QCOMPARE(rig.doc.executor()->undoStack()->undoText(), QStringLiteral("调整打标顺序"));
        // A drop numbers all objects again from 0 without gaps, and the titles have to follow: the
        // row at place r holds order r and reads "#r+1".
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(rig.doc.findById(rig.idAt(r))->markOrder(), r);
            QCOMPARE(rig.tree()->topLevelItem(r)->text(0), QStringLiteral("#%1 矩形").arg(r + 1));
        }
    }

    void refusedReorderShowsTheOrderThatHolds()
    {
        Rig rig;
        // The drag is made in full, but the document refuses the new order. The list must then
        // show the order that still holds and not the one the drop asked for.
        rig.doc.setEditable(false);
        rig.drag(2, rig.upperHalf(0));
        QCOMPARE(rig.order(), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(rig.tree()->topLevelItem(0)->toolTip(0), QStringLiteral("#1 矩形（打标顺序 0）"));
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 0);
        QVERIFY(!rig.tree()->isDragging());
    }

    void smallMoveIsAPlainClick()
    {
        Rig rig;
        const QPoint p = rig.rowRect(1).center();
        rig.mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        // Two pixels are less than the distance at which a drag begins, so the press and release
        // count as a click that selects the row.
        rig.mouse(QEvent::MouseMove, p + QPoint(0, 2), Qt::LeftButton);
        rig.mouse(QEvent::MouseButtonRelease, p + QPoint(0, 2), Qt::NoButton);
        QVERIFY(!rig.tree()->isDragging());
        QCOMPARE(rig.order(), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(rig.selectedRows(), QList<int>({1}));
        QVERIFY(rig.scene.itemForObject(rig.ids[1])->isSelected());
    }

    void rebuildDuringADragEndsItWithoutADrop()
    {
        Rig rig;
        const QPoint from = rig.rowRect(2).center();
        rig.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // One long move is enough to start the drag, and the mouse button stays down while the
        // list is rebuilt.
        rig.mouse(QEvent::MouseMove, rig.upperHalf(0), Qt::LeftButton);
        QVERIFY(rig.tree()->isDragging());
        rig.panel->refresh();
        QVERIFY(!rig.tree()->isDragging());
        // The release belongs to a drag that the rebuild already ended, so it must neither reorder
        // anything nor add an undo step.
        rig.mouse(QEvent::MouseButtonRelease, rig.upperHalf(0), Qt::NoButton);
        QCOMPARE(rig.order(), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(rig.doc.executor()->undoStack()->count(), 0);
    }

    void geometryChangeRewritesTheRowInPlace()
    {
        Rig rig(2);
        QVERIFY(rig.doc.executor()->setPosition(rig.ids[1], QPointF(7.25, -3)));
        QVERIFY(rig.doc.executor()->setName(rig.ids[1], QStringLiteral("tag")));
        QTreeWidgetItem* row = rig.tree()->topLevelItem(1);
        // 7.25 is exact in binary, so this is a true tie at one decimal, and it is expected to
        // round up to 7.3.
        QCOMPARE(row->text(1), QStringLiteral("7.3"));
        QCOMPARE(row->text(2), QStringLiteral("-3.0"));
        QCOMPARE(row->text(4), QStringLiteral("tag"));
        QCOMPARE(rig.order(), QList<int>({1, 2}));
    }

    // A move of many selected objects at once (one undo step, as a drag's
    // release makes it) shows in the rows on screen as a fresh paint of the
    // list shows them, also after an undo and when a row is painted in
    // between; the rows stay selected, one range a run of rows.
    void movedSelectionShowsInTheRowsOnScreen_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("ranges");
        QTest::newRow("a run of rows") << "band" << 1;
        // Every third of 60 rows, 0, 3, up to 57, makes 20 rows with no two next to each other,
        // hence 20 ranges.
        QTest::newRow("every third row") << "spread" << 20;
        QTest::newRow("one row") << "one" << 1;
    }
    void movedSelectionShowsInTheRowsOnScreen()
    {
        QFETCH(QString, which);
        QFETCH(int, ranges);
        Rig rig(60);
        QList<quint64> picked;
        QList<int> rows;
        for (int i = 0; i < rig.ids.size(); ++i) {
            // "band" takes rows 2 to 39 in one run, "spread" each third row, and any other name
            // just row 4.
            const bool take = which == QLatin1String("band") ? i >= 2 && i < 40
                : which == QLatin1String("spread")           ? i % 3 == 0
                                                             : i == 4;
            if (take) {
                picked << rig.ids.at(i);
                rows << i;
            }
        }
        // Makes sure the list is longer than its view; otherwise the case would not cover rows
        // that lie out of sight.
        QVERIFY(rig.tree()->viewport()->height() < rig.rowRect(40).top()); // rows below the view
        rig.doc.executor()->setSelectedIds(picked);
        QTRY_COMPARE(rig.selectedRows(), rows);
        // The number of ranges shows that neighbouring rows are joined into one range and not
        // selected one by one.
        QCOMPARE(rig.tree()->selectionModel()->selection().size(), ranges);
        QList<QPointF> to;
        for (const quint64 id : picked)
            to << rig.doc.findById(id)->position() + QPointF(1.25, -2.5);
        // Round 0 checks the selection alone, round 1 the move and round 2 its undo. The expected
        // x is read from the document each time, so the same checks serve all three.
        for (int round = 0; round < 3; ++round) {
            if (round == 1)
                QVERIFY(rig.doc.executor()->moveObjectsTo(picked, to) > 0);
            if (round == 2) {
                // A row painted for another reason before the list hears of
                // the undo.
                rig.doc.executor()->undo();
                rig.tree()->viewport()->repaint(rig.rowRect(rows.first()));
            }
            QCoreApplication::processEvents();
            QTRY_COMPARE(treeOnScreen(rig.tree()), treePaintedAfresh(rig.tree()));
            const QPointF at = rig.doc.findById(picked.first())->position();
            QCOMPARE(rig.tree()->topLevelItem(rows.first())->text(1), QString::number(at.x(), 'f', 1));
            QCOMPARE(rig.selectedRows(), rows);
        }
    }

    // After a move of many objects (their rows stand, what they show is new)
    // every kind of change that adds, drops or reorders rows still shows: the
    // list reads as a list made afresh over the same canvas.
    void listFollowsEveryChangeAfterAMoveOfMany_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("moved again") << "move";
        QTest::newRow("reordered") << "reorder";
        QTest::newRow("reorder undone") << "reorder undone";
        QTest::newRow("mark order set by hand") << "by hand";
        QTest::newRow("a text linked to a barcode") << "link";
        QTest::newRow("a text's link dropped") << "unlink";
        QTest::newRow("grouped") << "group";
        QTest::newRow("ungrouped") << "ungroup";
        QTest::newRow("removed") << "remove";
        QTest::newRow("a refused drop of rows") << "drop refused";
        QTest::newRow("locked") << "lock";
    }
    void listFollowsEveryChangeAfterAMoveOfMany()
    {
        QFETCH(QString, change);
        Rig rig(40);
        auto owned = std::make_unique<MarkText>();
        owned->setText(QStringLiteral("HRT"));
        // Linked from the start, so the text is missing from the list until the link is dropped
        // further down.
        if (change == QLatin1String("unlink"))
            owned->setSourceBarcodeId(rig.ids[0]);
        // Kept because the document takes ownership in the next line; the object itself stays
        // where it is, so the pointer remains good for the link change.
        MarkText* text = owned.get();
        const quint64 textId = rig.doc.addObject(std::move(owned));
        // Built before the move, so that ungrouping later is a change on top of a moved list. Its
        // members, 5 and 6, are not among the objects moved.
        const quint64 group = change == QLatin1String("ungroup") ? rig.doc.executor()->groupObjects({rig.ids[5], rig.ids[6]}, 0) : 0;
        QList<quint64> moved;
        QList<QPointF> to;
        // Takes every second object from 10 to 38, which makes 15, so that moved and unmoved rows
        // alternate.
        for (int i = 10; i < 40; i += 2) {
            moved << rig.ids[i];
            to << rig.doc.findById(rig.ids[i])->position() + QPointF(0.5, 3);
        }
        rig.doc.executor()->setSelectedIds(moved);
        QVERIFY(rig.doc.executor()->moveObjectsTo(moved, to) > 0);
        QCoreApplication::processEvents();
        // Makes sure the list has taken in the move before the next change: the rectangles start
        // at y 0 and are moved by 3.
        QCOMPARE(rig.tree()->topLevelItem(10)->text(2), QStringLiteral("3.0"));

        CommandExecutor* ex = rig.doc.executor();
        if (change == QLatin1String("move")) {
            for (QPointF& p : to)
                p += QPointF(-7, 1);
            QVERIFY(ex->moveObjectsTo(moved, to) > 0);
        } else if (change.startsWith(QLatin1String("reorder"))) {
            QList<quint64> reversed(rig.ids.rbegin(), rig.ids.rend());
            QVERIFY(ex->reorderObjects(reversed));
            if (change == QLatin1String("reorder undone")) {
                // Lets the list show the new order first, so that the undo has something to turn
                // back.
                QCoreApplication::processEvents();
                ex->undo();
            }
        } else if (change == QLatin1String("by hand")) {
            // 1000 is higher than any other order here, so the object must go to the end. It is
            // set past the executor, hence the explicit refresh.
            rig.doc.findById(rig.ids[3])->setMarkOrder(1000);
            rig.panel->refresh();
        } else if (change == QLatin1String("link") || change == QLatin1String("unlink")) {
            // The link is changed on the object itself, so the document has to be told. The batch
            // keeps the change and its notice together and ends with this block.
            MarkDocument::BatchGuard batch(&rig.doc);
            text->setSourceBarcodeId(change == QLatin1String("link") ? rig.ids[0] : 0);
            rig.doc.notifyObjectChanged(textId);
        } else if (change == QLatin1String("group")) {
            QVERIFY(ex->groupObjects({rig.ids[12], rig.ids[20]}, 0) != 0);
        } else if (change == QLatin1String("ungroup")) {
            QVERIFY(ex->ungroupObject(group));
        } else if (change == QLatin1String("remove")) {
            // One of the two was moved and is selected, the other was not touched, so both kinds
            // of row are dropped at once.
            QCOMPARE(ex->removeObjects({rig.ids[14], rig.ids[1]}), 2);
        } else if (change == QLatin1String("drop refused")) {
            rig.doc.setEditable(false);
            rig.drag(2, rig.upperHalf(0));
        } else if (change == QLatin1String("lock")) {
            QVERIFY(ex->setObjectLocked(rig.ids[12], true));
        }
        QCoreApplication::processEvents();
        // A second panel over the same scene builds its rows from nothing and serves as the
        // expected result, so no case needs a list of its own.
        GraphicListPanel fresh(&rig.scene);
        QTRY_COMPARE(rowsOf(rig.tree()), rowsOf(fresh.tree()));
        QTRY_COMPARE(treeOnScreen(rig.tree()), treePaintedAfresh(rig.tree()));
        // Without this the loop below could pass with nothing selected on either side.
        QCOMPARE(rig.selectedRows().isEmpty(), false);
        for (int r = 0; r < rig.tree()->topLevelItemCount(); ++r)
            QCOMPARE(rig.tree()->topLevelItem(r)->isSelected(), rig.scene.itemForObject(rig.idAt(r))->isSelected());
    }

    // The list's selection is the canvas's after a move of the selected
    // objects (which leaves the canvas's selection as it was), whatever
    // changed the rows or their selection before, and after the canvas
    // selects again what it had.
    void rowSelectionShowsTheCanvasAfterItChangedBehindIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << "";
        QTest::newRow("a click on another row") << "click";
        QTest::newRow("all rows selected by key") << "select all";
        QTest::newRow("rows made anew") << "rebuild";
        QTest::newRow("rows dropped") << "drop";
        QTest::newRow("the list's selection cleared") << "clear";
    }
    void rowSelectionShowsTheCanvasAfterItChangedBehindIt()
    {
        QFETCH(QString, change);
        Rig rig(12);
        const QList<quint64> picked = {rig.ids[1], rig.ids[2], rig.ids[7]};
        rig.doc.executor()->setSelectedIds(picked);
        QTRY_COMPARE(rig.selectedRows(), QList<int>({1, 2, 7}));
        if (change == QLatin1String("click")) {
            // Clicking a row that was not picked moves the selection in the list away from the
            // three objects, while they are still the ones moved below.
            QTest::mouseClick(rig.tree()->viewport(), Qt::LeftButton, {}, rig.rowRect(4).center());
            QTRY_COMPARE(rig.selectedRows(), QList<int>({4}));
        } else if (change == QLatin1String("select all")) {
            rig.tree()->setFocus();
            QTest::keyClick(rig.tree(), Qt::Key_A, Qt::ControlModifier);
            QTRY_COMPARE(rig.selectedRows().size(), 12);
        } else if (change == QLatin1String("rebuild")) {
            // One more object makes 13 rows, so the list has to take up its selection again over
            // changed rows.
            addRect(rig.doc, 4, 4, QPointF(-50, 0));
            QTRY_COMPARE(rig.tree()->topLevelItemCount(), 13);
        } else if (change == QLatin1String("drop")) {
            // Row 7 is one of the selected rows, so the drag carries all three to the top and
            // their row numbers change.
            rig.drag(7, rig.upperHalf(0));
            QCOMPARE(rig.doc.executor()->undoStack()->count(), 1);
        } else if (change == QLatin1String("clear")) {
            rig.tree()->clearSelection();
            QTRY_VERIFY(rig.selectedRows().isEmpty());
        }
        QCoreApplication::processEvents();
        // Compares row by row through the object ids, so it holds for any order and any number of
        // rows.
        const auto rowsShowTheCanvas = [&] {
            for (int r = 0; r < rig.tree()->topLevelItemCount(); ++r) {
                if (rig.tree()->topLevelItem(r)->isSelected() != rig.scene.itemForObject(rig.idAt(r))->isSelected())
                    return false;
            }
            return true;
        };
        QList<QPointF> to;
        for (const quint64 id : picked)
            to << rig.doc.findById(id)->position() + QPointF(1, 1);
        // The move touches the picked objects even where another selection holds by now. The rows
        // must follow what the canvas has selected, not what was moved.
        QVERIFY(rig.doc.executor()->moveObjectsTo(picked, to) > 0);
        QCoreApplication::processEvents();
        QTRY_VERIFY(rowsShowTheCanvas());
        rig.doc.executor()->setSelectedIds(picked);
        QCoreApplication::processEvents();
        QList<int> rows;
        // The expected rows are looked up by id, because a drop or a rebuild may have put the
        // objects in other places than 1, 2 and 7.
        for (int r = 0; r < rig.tree()->topLevelItemCount(); ++r)
            if (picked.contains(rig.idAt(r)))
                rows << r;
        QTRY_COMPARE(rig.selectedRows(), rows);
        QVERIFY(rowsShowTheCanvas());
    }

    // A change repaints the cells of a row that show something new, and the
    // rows on screen read as a fresh paint of the list, whichever cells
    // changed, also when the same rows change again.
    void changedCellsShowOnScreen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("place") << "place";
        QTest::newRow("name") << "name";
        QTest::newRow("layer") << "layer";
        QTest::newRow("name and place") << "name and place";
        QTest::newRow("a row partly shown") << "last shown";
    }
    void changedCellsShowOnScreen()
    {
        QFETCH(QString, change);
        Rig rig(60);
        QVERIFY(rig.doc.executor()->setLayerColor(7, QColor(220, 0, 0)));
        const auto [first, last] = rig.tree()->shownRows();
        // The rows changed are the first shown one and the third after it, so both have to be
        // within the view.
        QVERIFY(last > first + 3);
        const QList<int> rows = change == QLatin1String("last shown") ? QList<int>{last} : QList<int>{first, first + 3};
        // Starts from a screen that is already up to date, so a difference found later comes from
        // the changes made below.
        QTRY_COMPARE(treeOnScreen(rig.tree()), treePaintedAfresh(rig.tree()));
        CommandExecutor* ex = rig.doc.executor();
        for (int round = 1; round <= 2; ++round) {
            for (const int r : rows) {
                const quint64 id = rig.idAt(r);
                // The step is taken from the present position, so the rounds add up: from y 0 to
                // -2.5 and then by another 5 to -7.5. Each round thus gives the cell a new text.
                const QPointF to = rig.doc.findById(id)->position() + QPointF(0, -2.5 * round);
                if (change == QLatin1String("layer")) {
                    // Layer 7 has the red set above, and the second round goes to another layer,
                    // so the cell has to change twice.
                    QVERIFY(ex->setLayerId(id, round == 1 ? 7 : 12));
                } else {
                    // Both conditions hold for "name and place" and for "last shown", so those two
                    // change several cells of a row at once.
                    if (change != QLatin1String("place"))
                        QVERIFY(ex->setName(id, QStringLiteral("name %1").arg(round)));
                    if (change != QLatin1String("name"))
                        QVERIFY(ex->setPosition(id, to));
                }
            }
            QCoreApplication::processEvents();
            QTRY_COMPARE(treeOnScreen(rig.tree()), treePaintedAfresh(rig.tree()));
        }
    }

    void checkBoxTogglesOnlyOnItsIndicator()
    {
        // The long text puts the right end of the box far from the indicator, so the first click
        // hits the text and nothing else.
        IndicatorOnlyCheckBox box(QStringLiteral("锁定 with a long text"), nullptr);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QStyleOptionButton option;
        // The style needs the box's real size and state to tell where the indicator lies, which is
        // why the box is shown first.
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, box.height() / 2));
        QVERIFY(!box.isChecked());
        QTest::mouseClick(&box, Qt::LeftButton, {}, indicator.center());
        QVERIFY(box.isChecked());
    }

    // A large batch (an imported drawing) is listed without making the
    // canvas's items all at once: the list waits for the canvas's slices,
    // then fills in slices of its own, every object once, in mark order,
    // each row reading its object.
    void largeBatchListedAfterTheCanvasInSlices()
    {
        Rig rig(2);
        constexpr int kCount = 45000;
        std::vector<std::unique_ptr<MarkObject>> shapes;
        for (int i = 0; i < kCount; ++i) {
            auto shape = std::make_unique<MarkShape>();
            shape->setRect(QRectF(-1, -1, 2, 2));
            // Lays the shapes out in 150 lines of 300, since i / 300 is a division of integers, so
            // neighbouring rows differ in x.
            shape->setPosition(QPointF(i % 300, i / 300));
            shapes.push_back(std::move(shape));
        }
        const QList<quint64> added = rig.doc.executor()->importObjectsBatch(std::move(shapes));
        QCOMPARE(added.size(), kCount);
        QVERIFY(rig.scene.pendingItemCount() > 0);
        QCoreApplication::processEvents();
        // After one turn of the event loop the canvas must still have items to make. If the list
        // asked for an item for each row, it would force them all here and undo the slicing.
        QVERIFY2(rig.scene.pendingItemCount() > 0, "the list made the canvas's items at once");
        QTRY_COMPARE_WITH_TIMEOUT(rig.tree()->topLevelItemCount(), kCount + 2, 60000);
        // By the time the list is full the canvas must be done too, as the list fills in only
        // after it.
        QCOMPARE(rig.scene.pendingItemCount(), 0);
        // Samples the two rectangles, the first imported shape right after them, a row deep inside
        // and the very last. Row 20001 is shape 19999, whose x is 19999 % 300 = 199.
        for (const int r : {0, 1, 2, 20001, kCount + 1}) {
            const QTreeWidgetItem* row = rig.tree()->topLevelItem(r);
            const MarkObject* object = rig.doc.findById(rig.idAt(r));
            QVERIFY(object);
            QCOMPARE(object->markOrder(), r);
            QCOMPARE(row->text(0), QStringLiteral("#%1 %2").arg(r + 1).arg(r < 2 ? QStringLiteral("矩形")
                                                                                   : GraphicListPanel::objectTypeName(object)));
            QCOMPARE(row->text(1), QString::number(object->position().x(), 'f', 1));
        }
        QCOMPARE(rig.idAt(kCount + 1), added.last());
    }

    void splitterStateIsSavedAndRestored()
    {
        // Clears any stored state first, so the value found below can only come from this save.
        QSettings().remove(QStringLiteral("GraphicListPanel/splitterState"));
        Rig rig(1);
        QSplitter* splitter = rig.panel->splitterWidget();
        splitter->setSizes({100, 300});
        // Read back rather than taken as 100 and 300, because the splitter fits the sizes asked
        // for to the room it has.
        const QList<int> sizes = splitter->sizes();
        rig.panel->saveSplitterState();
        QVERIFY(!QSettings().value(QStringLiteral("GraphicListPanel/splitterState")).toByteArray().isEmpty());
        // Confirms that the store was really moved into the test's folder and that the user's own
        // settings are left alone.
        QVERIFY(QSettings().fileName().startsWith(m_dir.path()));
        // Moves the handle away from the saved place, so that restoring has something to change.
        splitter->setSizes({300, 100});
        rig.panel->restoreSplitterState();
        QCOMPARE(splitter->sizes(), sizes);
    }
};

QTEST_MAIN(TstGraphicListPanel)
#include "tst_graphiclistpanel.moc"
