/*
 * Drives the object commands of the main window through its menu and tool-bar actions, and checks
 * the status text, the document, the selection and the undo stack after each. A test builds its
 * own window, adds objects through the fixture, selects some and triggers an entry, so the command
 * under test reads its input from the selection. Setup steps are dropped from the undo stack first
 * where the step count matters. Warnings land in the recorded prompt calls, and the precision
 * dialog is answered by a callback. The array dialog stays open beside the window and is operated
 * directly, while point picks are mostly simulated by emitting the view's signal.
 */
#include "mainwindowfixture.h"

#include "dialogs/objects/arraydialog.h"
#include "document/markgroup.h"
#include "settings/appsettings.h"

#include <QCursor>
#include <QInputDialog>
#include <QSignalSpy>
#include <QSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QtTest>

using AppTest::Window;

namespace {

// The ellipse is centred on the shape's own origin, so a position set later is the circle's
// centre. The caller owns the returned object; addCircle() wraps it in a unique_ptr at once.
MarkShape* circle(double diameter)
{
    auto* shape = new MarkShape;
    shape->setEllipse(QRectF(-diameter / 2, -diameter / 2, diameter, diameter));
    return shape;
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name, which fetches them by
// column name. The status texts are compared literally, so rewording a message in the window means
// changing it here too.
class TestMainWindowObjectActions : public QObject
{
    Q_OBJECT

private:
    // Runs the entry of this name (a menu text or a tool-bar text).
    static void run(Window& w, const QString& entry)
    {
        // Moving to a layer is not looked up as an action here: the word "layer" stands for a
        // direct call of the slot with layer 5, so the data tables can list it beside the real
        // entries.
        if (entry == QLatin1String("layer")) {
            w.window->onMoveSelectedObjectsToLayer(5);
            return;
        }
        QAction* action = w.action(entry);
        QVERIFY2(action, qPrintable(entry));
        action->trigger();
    }

    // Ids of the objects groupAndPlain() makes. The tests unpack them with structured bindings,
    // which go by position, so reordering the fields would silently swap the ids.
    struct GroupAndPlain
    {
        quint64 a, b, group, plain;
    };
    // A group of two rectangles and one rectangle on its own.
    static GroupAndPlain groupAndPlain(Window& w)
    {
        const quint64 a = w.addRect(QPointF(0, 0));
        const quint64 b = w.addRect(QPointF(20, 0));
        const quint64 group = w.ex()->groupObjects({a, b}, 0);
        return {a, b, group, w.addRect(QPointF(40, 0))};
    }

    // The array dialog the entry opened over the selection.
    static ArrayDialog* openArray(Window& w)
    {
        // The dialog is looked up after trigger() has returned, so this relies on the entry
        // opening it without blocking. The result is null if no dialog was opened, which the
        // callers check before using it.
        w.action(QStringLiteral("阵列(&A)..."))->trigger();
        return w.window->findChild<ArrayDialog*>();
    }

    // The column and row counts (up to 100 each), in either order.
    static QList<QSpinBox*> gridSpins(ArrayDialog* dialog)
    {
        QList<QSpinBox*> spins;
        for (QSpinBox* spin : dialog->findChildren<QSpinBox*>()) {
            // The spin boxes are told apart by their range alone. Another spin box with a maximum
            // of 100 in the dialog would be picked up here too and upset the callers that use
            // positions 0 and 1.
            if (spin->maximum() == 100)
                spins << spin;
        }
        return spins;
    }

    // Adds a circle whose centre lies at the given point. The executor takes over the shape, so
    // only the returned id is kept for finding it again.
    quint64 addCircle(Window& w, double diameter, const QPointF& at)
    {
        std::unique_ptr<MarkObject> shape(circle(diameter));
        shape->setPosition(at);
        return w.ex()->addObject(std::move(shape), QStringLiteral("add"));
    }

    // Sets the circle precision through its dialog.
    static void setPrecision(Window& w, int segments)
    {
        // The number is captured by value because the callback stays installed in the window's
        // prompts after this function has returned. A dialog that is not an input dialog is
        // rejected, so an unexpected one leaves the setting alone.
        w.prompts.dialogAnswer = [segments](QDialog* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            if (!input)
                return int(QDialog::Rejected);
            input->setIntValue(segments);
            return int(QDialog::Accepted);
        };
        w.window->onActionCirclePrecision();
    }

private slots:
    // Qt Test calls this before each test and each data row. Without it a weld tolerance or circle
    // precision stored by one test would carry over into the next.
    void init() { AppTest::freshSettings(); }

    // Each row selects too little for its command: distributing needs three objects and gets two,
    // grouping needs two and gets one. The ungroup row has an object selected, but it is a plain
    // rectangle and not a group.
    void refusalsNameWhatIsMissing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete") << "删除(&D)" << 0 << "没有选中的图形";
        QTest::newRow("group") << "组合(&G)" << 1 << "请先选中至少两个对象";
        QTest::newRow("ungroup") << "打散(&U)" << 1 << "请先选中一个或多个组合";
        QTest::newRow("array") << "阵列(&A)..." << 0 << "请先选中要阵列的对象";
        QTest::newRow("weld") << "图形焊接(&W)" << 1 << "请至少选中 2 个对象进行焊接";
        QTest::newRow("convert") << "转多段线(&P)" << 0 << "请先选中要转换的对象";
        QTest::newRow("extract") << "提取填充(&F)" << 0 << "请先选中要提取填充的对象";
        QTest::newRow("align") << "左对齐" << 1 << "请至少选中 2 个对象";
        QTest::newRow("distribute") << "水平分布" << 2 << "请至少选中 3 个对象";
        QTest::newRow("centre") << "居中(&N)" << 0 << "请先选中要居中的对象";
        QTest::newRow("mirror") << "镜像复制(&M)" << 0 << "请先选中要镜像的对象";
        QTest::newRow("layer") << "layer" << 0 << "请先选中要移动的对象";
    }
    void refusalsNameWhatIsMissing()
    {
        QFETCH(QString, entry);
        QFETCH(int, selected);
        QFETCH(QString, message);
        Window w;
        QList<quint64> ids;
        for (int i = 0; i < 3; ++i)
            ids << w.addRect(QPointF(i * 20, 0));
        // Adding the rectangles may leave undo steps of its own; with those gone, a count of 0 at
        // the end means that the refused command pushed none.
        w.ex()->clearHistory();
        w.select(ids.mid(0, selected));
        run(w, entry);
        QCOMPARE(w.status(), message);
        QCOMPARE(w.stack()->count(), 0);
        QVERIFY(!w.window->findChild<ArrayDialog*>());
    }

    // Here the selection would satisfy the command and only the locked document stands in the way.
    // The empty status matters as much as the unchanged objects: a success message for an edit
    // that did not happen would mislead the operator.
    void refusedEditsClaimNothing_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("delete") << "删除(&D)";
        QTest::newRow("group") << "组合(&G)";
        QTest::newRow("ungroup") << "打散(&U)";
        QTest::newRow("weld") << "图形焊接(&W)";
        QTest::newRow("convert") << "转多段线(&P)";
        QTest::newRow("extract") << "提取填充(&F)";
        QTest::newRow("centre") << "居中(&N)";
        QTest::newRow("layer") << "layer";
    }
    void refusedEditsClaimNothing()
    {
        QFETCH(QString, entry);
        Window w;
        const quint64 a = w.addLine(QPointF(0, 0), QPointF(10, 0));
        const quint64 b = w.addLine(QPointF(10, 0), QPointF(10, 10));
        const quint64 group = w.ex()->groupObjects({a, b}, 0);
        const quint64 c = w.addLine(QPointF(30, 0), QPointF(40, 0));
        w.ex()->clearHistory();
        // A group plus a loose line suits all the rows at once: two objects to group or weld, one
        // group to break up, and something to delete, convert, centre or move.
        w.select({group, c});
        const size_t count = w.doc.objects().size();
        // A job has the document.
        w.doc.setEditable(false);
        run(w, entry);
        QCOMPARE(w.status(), QString());
        QCOMPARE(w.doc.objects().size(), count);
        QCOMPARE(w.stack()->count(), 0);
    }

    void deleteTakesTheSelectedVertexFirst_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("message");
        QTest::newRow("three points") << 3 << "已删除节点";
        // A polyline keeps at least two points: nothing is claimed.
        QTest::newRow("two points") << 2 << "";
    }
    // With a vertex picked, delete acts on that vertex and not on the whole object. Three points
    // become two in one undo step; with two points nothing changes and no step is pushed. Both
    // rows therefore end with two control points and the object still in the document.
    void deleteTakesTheSelectedVertexFirst()
    {
        QFETCH(int, points);
        QFETCH(QString, message);
        Window w;
        w.showActive();
        QList<QPointF> vertices{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
        // Taking the first two or three points keeps (10, 0) in both rows, so the same click
        // position hits a vertex either way.
        vertices = vertices.mid(0, points);
        auto shape = std::make_unique<MarkShape>();
        shape->setPolyline(vertices);
        const quint64 id = w.ex()->addObject(std::move(shape), QStringLiteral("add"));
        w.ex()->clearHistory();
        w.select({id});
        w.clickViewport(w.view()->mapFromScene(QPointF(10, 0)));
        // Makes sure the click picked a vertex. If it had only selected the object, delete would
        // take the ordinary path and the test would prove nothing about vertices.
        QCOMPARE(w.scene()->editControlPointObjectId(), id);
        // Any message left by the selection or the click is wiped, so that the empty text expected
        // for two points can only be judged against what delete itself writes.
        w.window->statusBar()->clearMessage();
        run(w, QStringLiteral("删除(&D)"));
        QCOMPARE(w.status(), message);
        QVERIFY(w.doc.findById(id));
        QCOMPARE(int(w.doc.findById(id)->controlPoints().size()), 2);
        QCOMPARE(w.stack()->count(), points == 3 ? 1 : 0);
    }

    void groupKeepsTheMembersLayerAndIsSelected()
    {
        Window w;
        const quint64 a = w.addRect(QPointF(0, 0), 5, 5, 3);
        const quint64 b = w.addRect(QPointF(10, 0), 5, 5, 3);
        w.select({a, b});
        run(w, QStringLiteral("组合(&G)"));
        QCOMPARE(w.status(), QStringLiteral("已组合 2 个对象"));
        const QList<quint64> selected = w.window->selectedObjectIds();
        QCOMPARE(selected.size(), 1);
        const MarkObject* group = w.doc.findById(selected.first());
        QCOMPARE(group->type(), MarkObjectType::Group);
        QCOMPARE(group->layerId(), quint64(3));
        // The two queries differ on purpose: selectedObjectIds() gives the group alone, while
        // collectSelectedObjectIds() gives the group together with its members.
        QCOMPARE(w.window->collectSelectedObjectIds(), QSet<quint64>({group->id(), a, b}));
    }

    // The plain rectangle is selected too but must not be counted, so the message says 1 and not
    // 2. The group object disappears, and its former member is left with parent id 0, which means
    // no group.
    void ungroupCountsTheGroupsOnly()
    {
        Window w;
        const auto [a, b, group, plain] = groupAndPlain(w);
        Q_UNUSED(b);
        w.select({group, plain});
        run(w, QStringLiteral("打散(&U)"));
        QCOMPARE(w.status(), QStringLiteral("已打散 1 个组合"));
        QVERIFY(!w.doc.findById(group));
        QCOMPARE(w.doc.findById(a)->parentGroupId(), quint64(0));
    }

    void weldReportsItsTolerance_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("micrometres");
        QTest::newRow("20 um") << 0.02 << 20;
        // 0.0026 mm is 2.6 μm and must be shown as 3; cutting off the fraction would show 2.
        QTest::newRow("rounded") << 0.0026 << 3;
    }
    void weldReportsItsTolerance()
    {
        QFETCH(double, tolerance);
        QFETCH(int, micrometres);
        AppSettings::instance()->setWeldToleranceMM(tolerance);
        Window w;
        // The lines meet end to end in an open chain, (0, 0) to (10, 0) to (10, 10) to (0, 10).
        // Their gaps are zero, so both tolerances weld them into one object and only the number in
        // the message differs.
        const quint64 a = w.addLine(QPointF(0, 0), QPointF(10, 0));
        const quint64 b = w.addLine(QPointF(10, 0), QPointF(10, 10));
        const quint64 c = w.addLine(QPointF(10, 10), QPointF(0, 10));
        w.select({a, b, c});
        run(w, QStringLiteral("图形焊接(&W)"));
        QCOMPARE(w.status(),
                 QStringLiteral("图形焊接完成：3 个对象（容差 %1 μm），Ctrl+Z 可撤销").arg(micrometres));
        QCOMPARE(w.doc.objects().size(), size_t(1));
    }

    // Two objects are selected but four move, since the group brings its two members along. All of
    // it has to be one undo step: a single undo puts the four back on layer 0, with no member left
    // behind on layer 5.
    void layerMoveIsOneStepWithTheMembers()
    {
        Window w;
        const auto [a, b, group, plain] = groupAndPlain(w);
        w.ex()->clearHistory();
        w.select({group, plain});
        w.window->onMoveSelectedObjectsToLayer(5);
        QCOMPARE(w.status(), QStringLiteral("已将 4 个对象移到层 5"));
        for (const quint64 id : {group, a, b, plain})
            QCOMPARE(w.doc.findById(id)->layerId(), quint64(5));
        QCOMPARE(w.stack()->count(), 1);
        QVERIFY(w.ex()->undo());
        for (const quint64 id : {group, a, b, plain})
            QCOMPARE(w.doc.findById(id)->layerId(), quint64(0));
    }

    void pasteLandsUnderTheCursorOrInTheMiddle()
    {
        Window w;
        w.showActive();
        const quint64 id = w.addRect(QPointF(0, 0), 4, 4);
        w.select({id});
        w.window->onActionCopy();
        QWidget* viewport = w.view()->viewport();
        // Well off the middle, so that a paste which ignored the cursor and landed in the centre
        // would fail the check.
        const QPoint inside = viewport->rect().center() + QPoint(37, -21);
        QCursor::setPos(viewport->mapToGlobal(inside));
        // The window system may move the cursor with a delay, so the test waits until the new
        // position is reported before pasting.
        QTRY_COMPARE(viewport->mapFromGlobal(QCursor::pos()), inside);
        w.window->onActionPaste();
        QCOMPARE(w.doc.objects().size(), size_t(2));
        const QPointF underCursor = w.view()->mapToScene(inside);
        const quint64 first = w.doc.objects().back()->id();
        QVERIFY(QLineF(w.ex()->objectBounds(first).center(), underCursor).length() < 1e-6);

        // Now the cursor is outside the viewport, and the same copied object has to land in the
        // middle of the visible area instead.
        QCursor::setPos(viewport->mapToGlobal(QPoint(-50, -50)));
        QTRY_VERIFY(!viewport->rect().contains(viewport->mapFromGlobal(QCursor::pos())));
        w.window->onActionPaste();
        QCOMPARE(w.doc.objects().size(), size_t(3));
        const QPointF middle = w.view()->mapToScene(viewport->rect().center());
        QVERIFY(QLineF(w.ex()->objectBounds(w.doc.objects().back()->id()).center(), middle).length() < 1e-6);
    }

    void mirrorPicksTwoPointsAndRightClickCancels()
    {
        Window w;
        const quint64 id = w.addRect(QPointF(10, 0), 4, 4);
        w.select({id});
        run(w, QStringLiteral("镜像复制(&M)"));
        QCOMPARE(w.status(), QStringLiteral("请拾取镜像轴第一点（右键取消）"));
        QVERIFY(w.view()->isPointPickActive());
        // Emitting the signal stands in for a click in the view. The two picks (0, -10) and (0,
        // 10) make the axis x = 0, so the source centred at (10, 0) gets its copy at (-10, 0).
        emit w.view()->pointPicked(QPointF(0, -10));
        QCOMPARE(w.status(), QStringLiteral("请拾取镜像轴第二点（按住 Shift 可正交，右键取消）"));
        QVERIFY(w.view()->isPointPickActive());
        emit w.view()->pointPicked(QPointF(0, 10));
        QCOMPARE(w.status(), QString());
        QCOMPARE(w.doc.objects().size(), size_t(2));
        QVERIFY(QLineF(w.ex()->objectBounds(w.doc.objects().back()->id()).center(), QPointF(-10, 0)).length()
                < 1e-6);

        // A right click cancels; nothing stays pending for a later pick.
        w.showActive();
        // The source is selected again, so that the second run does not depend on what the first
        // one left selected.
        w.select({id});
        run(w, QStringLiteral("镜像复制(&M)"));
        emit w.view()->pointPicked(QPointF(0, -10));
        QVERIFY(w.view()->isPointPickActive());
        w.clickViewport(w.view()->viewport()->rect().center(), Qt::RightButton);
        QVERIFY(!w.view()->isPointPickActive());
        // This would be the second axis point had the pick not been cancelled. The count staying
        // at 2 shows that the first point was forgotten.
        emit w.view()->pointPicked(QPointF(0, 10));
        QCOMPARE(w.doc.objects().size(), size_t(2));
    }

    void circlePrecisionRebuildsEveryEllipseFromItsRadii()
    {
        Window w;
        // One circle at top level and one inside a group, so the rebuild has to reach group
        // members as well.
        const quint64 top = addCircle(w, 10, QPointF(0, 0));
        const quint64 a = addCircle(w, 10, QPointF(30, 0));
        const quint64 b = w.addRect(QPointF(60, 0));
        w.ex()->groupObjects({a, b}, 0);
        w.ex()->clearHistory();
        QSignalSpy changed(&w.doc, &MarkDocument::objectChanged);

        setPrecision(w, 6);
        // Counts the emissions that carried exactly this id. One for each circle shows that
        // neither is skipped or rebuilt twice.
        QCOMPARE(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(top)}), 1);
        QCOMPARE(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(a)}), 1);
        QCOMPARE(AppSettings::instance()->circleSegments(), 6);
        QCOMPARE(w.status(), QStringLiteral("圆精度已设为 6 段（保存到 %1）").arg(AppSettings::configFilePath()));
        // The precision is a setting, not an edit: it cannot be undone, yet the document counts as
        // modified.
        QCOMPARE(w.stack()->count(), 0);
        QVERIFY(w.doc.isModified());
        for (const quint64 id : {top, a}) {
            const auto* shape = static_cast<const MarkShape*>(w.doc.findById(id));
            // One starting move plus six line segments makes seven path elements. The radius stays
            // 5 although the outline is now a hexagon.
            QCOMPARE(shape->localPath().elementCount(), 7);
            QCOMPARE(shape->ellipseRx(), 5.0);
        }

        // Going back to a fine outline shows where the size comes from. A hexagon of radius 5 with
        // a corner on the x axis is 10 wide but only about 8.66 high, so rebuilding from its
        // bounds would flatten the circle; from the radii it returns to 10 by 10.
        setPrecision(w, 128);
        for (const quint64 id : {top, a}) {
            const auto* shape = static_cast<const MarkShape*>(w.doc.findById(id));
            const QRectF bounds = shape->localPath().boundingRect();
            QVERIFY2(qAbs(bounds.width() - 10) < 0.01 && qAbs(bounds.height() - 10) < 0.01,
                     qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
        }
    }

    void unchangedPrecisionRebuildsNothing()
    {
        Window w;
        addCircle(w, 10, QPointF(0, 0));
        QSignalSpy changed(&w.doc, &MarkDocument::objectChanged);
        // The dialog is accepted with the value it already had, which is 128 with fresh settings.
        // The confirmation still appears, but no object is announced as changed.
        setPrecision(w, AppSettings::instance()->circleSegments());
        QCOMPARE(changed.count(), 0);
        QVERIFY(w.status().startsWith(QStringLiteral("圆精度已设为 128 段")));
    }

    void precisionChangedWhileMarkingAppliesWhenTheJobLetsGo()
    {
        Window w;
        const quint64 id = addCircle(w, 10, QPointF(0, 0));
        w.doc.setEditable(false);
        QSignalSpy changed(&w.doc, &MarkDocument::objectChanged);
        // The rebuild is requested while the document is locked, so it is only remembered. The
        // setting becomes 8 after that request, and unlocking then gives 9 path elements, one move
        // and eight lines: the rebuild uses the precision in force when it runs.
        w.window->rebuildAllEllipses();
        AppSettings::instance()->setCircleSegments(8);
        QCOMPARE(w.status(), QStringLiteral("⚠ 打标中，圆精度修改将在下次打标时生效"));
        QCOMPARE(changed.count(), 0);
        w.doc.setEditable(true);
        QCOMPARE(changed.count(QList<QVariant>{QVariant::fromValue<qulonglong>(id)}), 1);
        QCOMPARE(static_cast<const MarkShape*>(w.doc.findById(id))->localPath().elementCount(), 9);
        QCOMPARE(w.status(), QStringLiteral("已重建 1 个圆/椭圆"));
    }

    void arrayOverAThousandCopiesIsRefused()
    {
        Window w;
        w.select({w.addRect(QPointF(0, 0), 2, 2)});
        ArrayDialog* dialog = openArray(w);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        const QList<QSpinBox*> spins = gridSpins(dialog);
        // Position 0 has to be the columns here, because the checks at the end expect 25 columns
        // and 41 rows. The product, 1025, is just over the limit of 1000.
        spins.at(0)->setValue(25);
        spins.at(1)->setValue(41);
        QCOMPARE(dialog->cols() * dialog->rows(), 1025);
        dialog->accept();
        QCOMPARE(w.prompts.calls,
                 QStringList({QStringLiteral("message%1|阵列|总份数超过 1000").arg(int(QMessageBox::Warning))}));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        // Refused, the dialog stays with what was typed.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->cols(), 25);
        QCOMPARE(dialog->rows(), 41);
    }

    // The operator types the array into the open dialog and presses Enter.
    // A refused array leaves the dialog open with every value typed; the
    // operator mends one of them, presses Enter again and gets the array.
    void refusedArrayKeepsTheDialogAndItsValues_data()
    {
        QTest::addColumn<bool>("circular");
        QTest::addColumn<QString>("count");      // columns, or the circle's count
        QTest::addColumn<QString>("second");     // rows, or the total angle
        QTest::addColumn<QString>("pitch");      // both pitches
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("made");           // objects after the mend
        QTest::newRow("over 1000") << false << "25" << "41" << "2" << false << "总份数超过 1000" << 6;
        QTest::newRow("zero pitch") << false << "3" << "2" << "0" << false
                                    << "列间距和行间距都为 0，副本会叠在源对象上，未生成阵列。" << 6;
        QTest::newRow("document locked") << false << "3" << "2" << "2" << true
                                         << "文档已锁定（可能正在打标），未生成阵列。" << 6;
        QTest::newRow("zero angle") << true << "5" << "0" << "" << false
                                    << "总角度为 0，副本会叠在源对象上，未生成阵列。" << 5;
    }
    // Goes through the keyboard for the values and for Enter, so focus and key handling of the
    // open dialog are tested along with the refusal. Each row provokes one warning, then corrects
    // its cause and presses Enter again.
    void refusedArrayKeepsTheDialogAndItsValues()
    {
        QFETCH(bool, circular);
        QFETCH(QString, count);
        QFETCH(QString, second);
        QFETCH(QString, pitch);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        QFETCH(int, made);
        Window w;
        w.showActive();
        w.select({w.addRect(QPointF(0, 0), 2, 2)});
        ArrayDialog* dialog = openArray(w);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Turns null when the dialog is destroyed, which lets the end of the test check for its
        // deletion without touching a dangling pointer.
        const QPointer<ArrayDialog> alive(dialog);
        const auto typeInto = [](QAbstractSpinBox* spin, const QString& text) {
            spin->setFocus(Qt::TabFocusReason);
            // Selecting everything first makes the typed text replace the old value instead of
            // being inserted into it.
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, text);
        };
        QList<QSpinBox*> ints = dialog->findChildren<QSpinBox*>();
        QList<QDoubleSpinBox*> doubles = dialog->findChildren<QDoubleSpinBox*>();
        const auto intWithMax = [&ints](int max) {
            for (QSpinBox* spin : ints) {
                if (spin->maximum() == max)
                    return spin;
            }
            // The cast gives both return statements the same type, without which the lambda's
            // return type could not be deduced.
            return static_cast<QSpinBox*>(nullptr);
        };
        QSpinBox* first = nullptr;
        QAbstractSpinBox* secondBox = nullptr;
        if (circular) {
            auto* type = dialog->findChild<QComboBox*>();
            type->setFocus(Qt::TabFocusReason);
            // One key press moves the type from the first entry to the second, whose index 1 is
            // the circular array.
            QTest::keyClick(type, Qt::Key_Down);
            QCOMPARE(dialog->type(), 1);
            first = intWithMax(1000);
            for (QDoubleSpinBox* spin : doubles) {
                if (spin->maximum() == 3600)
                    secondBox = spin;
            }
        } else {
            const QList<QSpinBox*> grid = gridSpins(dialog);
            first = grid.at(0);
            secondBox = grid.at(1);
            for (QDoubleSpinBox* spin : doubles) {
                // The maximum alone could also match fields of the other array type; sharing a
                // parent with the count box limits it to the pitches of the grid.
                if (spin->maximum() == 1000000 && spin->parentWidget() == first->parentWidget())
                    typeInto(spin, pitch);
            }
        }
        QVERIFY(first && secondBox);
        typeInto(first, count);
        typeInto(secondBox, second);
        const int typedFirst = first->value();
        QCOMPARE(typedFirst, count.toInt());
        // The second box is a QSpinBox for rows but a QDoubleSpinBox for the angle, and their
        // common base class has no value(). Reading the property works for both.
        const QVariant typedSecond = secondBox->property("value");
        // Locked only now, after the dialog was opened and filled in, as when a job starts while
        // the operator is still typing.
        w.doc.setEditable(!locked);
        QTest::keyClick(secondBox, Qt::Key_Return);

        QCOMPARE(w.prompts.calls, QStringList({QStringLiteral("message%1|阵列|%2").arg(int(QMessageBox::Warning)).arg(message)}));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        QVERIFY(alive && dialog->isVisible());
        QCOMPARE(first->value(), typedFirst);
        QCOMPARE(secondBox->property("value"), typedSecond);

        // The mend: one value typed again (or the document free again).
        w.doc.setEditable(true);
        // Changing 25 to 3 would already pass the limit with 3 × 41 = 123 objects; the rows are
        // set to 2 further down to reach the expected 6.
        if (message.startsWith(QStringLiteral("总份数")))
            typeInto(first, QStringLiteral("3"));
        if (message.startsWith(QStringLiteral("列间距"))) {
            for (QDoubleSpinBox* spin : doubles) {
                if (spin->maximum() == 1000000 && spin->parentWidget() == first->parentWidget()) {
                    typeInto(spin, QStringLiteral("5"));
                    // One pitch is enough: the refusal applies when both are 0, so the other one
                    // stays at 0.
                    break;
                }
            }
        }
        if (message.startsWith(QStringLiteral("总角度")))
            typeInto(secondBox, QStringLiteral("360"));
        if (!circular && message.startsWith(QStringLiteral("总份数")))
            typeInto(secondBox, QStringLiteral("2"));
        // Enter goes to whichever widget has the focus. In the locked row nothing was retyped, so
        // this also shows that the dialog kept a usable focus after the warning.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w.doc.objects().size(), size_t(made));
        // Closing may delete the dialog only once the event loop runs, hence the wait. The prompt
        // count still being 1 afterwards means the second Enter raised no warning.
        QTRY_VERIFY(!alive);
        QCOMPARE(w.prompts.calls.size(), 1);
    }

    void acceptedArraySelectsOnlyTheCopies()
    {
        Window w;
        const quint64 id = w.addRect(QPointF(0, 0), 2, 2);
        const quint64 other = w.addRect(QPointF(50, 50), 2, 2);
        w.select({id});
        ArrayDialog* dialog = openArray(w);
        QVERIFY(dialog);
        const QList<QSpinBox*> spins = gridSpins(dialog);
        // A 3 × 1 grid includes the source, so two copies are made. With the source and the other
        // rectangle the document then holds four objects, while the message counts the copies
        // only.
        spins.at(0)->setValue(3);
        spins.at(1)->setValue(1);
        // The objects selected when it opened count, not the ones now.
        w.select({other});
        dialog->accept();
        QCOMPARE(w.doc.objects().size(), size_t(4));
        QCOMPARE(w.status(), QStringLiteral("矩形阵列完成，共 2 个对象"));
        const QList<quint64> selected = w.window->selectedObjectIds();
        QCOMPARE(selected.size(), 2);
        QVERIFY(!selected.contains(id));
        QVERIFY(!selected.contains(other));
    }

    // The array centre uses the same pick signal of the view as the mirror axis. The point must
    // reach the dialog, here (3, 4), and end the prompt after a single pick.
    void arrayCentrePickShowsItsPrompt()
    {
        Window w;
        w.select({w.addRect(QPointF(0, 0), 2, 2)});
        ArrayDialog* dialog = openArray(w);
        QVERIFY(dialog);
        emit dialog->pickCenterRequested();
        QVERIFY(w.view()->isPointPickActive());
        QCOMPARE(w.status(), QStringLiteral("🖱 请在场景中点击，拾取阵列中心（右键取消）"));
        emit w.view()->pointPicked(QPointF(3, 4));
        QCOMPARE(w.status(), QString());
        QCOMPARE(dialog->center(), QPointF(3, 4));
        // Not a mirror pick: nothing is copied.
        QCOMPARE(w.doc.objects().size(), size_t(1));
    }
};

QTEST_MAIN(TestMainWindowObjectActions)
#include "tst_mainwindowobjectactions.moc"
