/*
 * Hands the main window's drawing slots the values of a finished canvas gesture and checks the
 * objects, undo steps and status text that result. `onShapeDrawn` receives just a path and a
 * place, so the view's tool mode has to be set before the call for the shape to get its kind. The
 * barcode tool and the drag of many objects go through real mouse and key events instead. The drag
 * also compares object list, property panel and screen with the document after the move, the undo
 * and the redo.
 */
#include "mainwindowfixture.h"

#include "objects/markbarcode.h"
#include "panels/graphiclistpanel.h"
#include "objects/markio.h"
#include "objects/marktext.h"
#include "objects/marktimer.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QTreeWidget>
#include <QJsonObject>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

using AppTest::Window;

namespace {

// A rectangle around the origin, as the place is passed to the slot separately. For 20 and 10 it
// runs from -10 to 10 and from -5 to 5.
QPainterPath centredRect(double w, double h)
{
    QPainterPath path;
    path.addRect(-w / 2, -h / 2, w, h);
    return path;
}

} // namespace

class TestMainWindowDrawing : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppTest::freshSettings(); }

    void drawingsBecomeObjectsOnTheCurrentLayer_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("undoText");
        QTest::addColumn<QString>("message"); // %1 the new id
        QTest::addColumn<int>("timeout");
        // `kind` is compared with the kind of the created MarkShape.
        QTest::newRow("rect") << "rect" << int(MarkShape::Rect) << "画图形" << "已创建图形 (id=%1)" << 2000;
        QTest::newRow("ellipse") << "ellipse" << int(MarkShape::Ellipse) << "画图形" << "已创建图形 (id=%1)" << 2000;
        QTest::newRow("line") << "line" << int(MarkShape::Line) << "画图形" << "已创建图形 (id=%1)" << 2000;
        QTest::newRow("path") << "path" << int(MarkShape::Path) << "画图形" << "已创建图形 (id=%1)" << 2000;
        QTest::newRow("polyline") << "polyline" << int(MarkShape::Polyline) << "画多段线"
                                  << "已创建多段线（3 个顶点，id=%1）" << 2000;
        // The 5 comes from the spin box and 20 × 10 from the arguments of the call.
        QTest::newRow("polygon") << "polygon" << int(MarkShape::Polygon) << "画多边形"
                                 << "已创建 5 边形（20.00 × 10.00 mm，id=%1）" << 2500;
        QTest::newRow("bezier") << "bezier" << int(MarkShape::Bezier) << "画闭合贝塞尔"
                                << "已创建贝塞尔曲线（3 锚点，闭合，id=%1）" << 2500;
        // -1 stands for an object that is not a MarkShape; the test then expects a MarkText.
        QTest::newRow("text") << "text" << -1 << "放文字" << "已创建文字 (id=%1)" << 2000;
    }
    void drawingsBecomeObjectsOnTheCurrentLayer()
    {
        QFETCH(QString, what);
        QFETCH(int, kind);
        QFETCH(QString, undoText);
        QFETCH(QString, message);
        Window w;
        // Set before drawing, so that an object which ignored the current layer would be noticed.
        w.doc.setCurrentLayer(4);
        MainWindow* mw = w.window.get();
        const QPointF at(12, -7);
        if (what == QLatin1String("rect")) {
            w.view()->setToolMode(MarkView::Rect);
            mw->onShapeDrawn(centredRect(20, 10), at);
        } else if (what == QLatin1String("ellipse")) {
            w.view()->setToolMode(MarkView::Ellipse);
            QPainterPath path;
            path.addEllipse(QRectF(-5, -5, 10, 10));
            mw->onShapeDrawn(path, at);
        } else if (what == QLatin1String("line")) {
            w.view()->setToolMode(MarkView::Line);
            QPainterPath path;
            path.moveTo(-5, 0);
            path.lineTo(5, 0);
            mw->onShapeDrawn(path, at);
        } else if (what == QLatin1String("path")) {
            // A rectangular outline like that of the rect row, but without a tool mode set. It has
            // to become a plain path, so the mode and not the outline decides the kind.
            mw->onShapeDrawn(centredRect(4, 4), at);
        } else if (what == QLatin1String("polyline")) {
            // Vertices are passed where they lie in the scene, with no separate place. They span 0
            // to 10 and 0 to 6, hence the centre (5, 3) checked below.
            mw->onPolylineDrawn({QPointF(0, 0), QPointF(10, 0), QPointF(10, 6)});
        } else if (what == QLatin1String("polygon")) {
            // The number of sides is not an argument: the slot takes it from this spin box, which
            // must be set first.
            mw->polygonSidesSpin()->setValue(5);
            mw->onPolygonDrawn(20, 10, at);
        } else if (what == QLatin1String("bezier")) {
            mw->onBezierDrawn({QPointF(0, 0), QPointF(10, 0), QPointF(5, 8)}, true);
        } else {
            mw->onTextDrawn(QStringLiteral("AB"), FontSpec(), 0, 0.5, 0, 1.0, 0, false, 20, 90, false, 180, false, at);
        }
        QCOMPARE(w.doc.objects().size(), size_t(1));
        const MarkObject* object = w.doc.objects().front().get();
        QCOMPARE(object->layerId(), quint64(4));
        if (kind >= 0) {
            auto* shape = dynamic_cast<const MarkShape*>(object);
            QVERIFY(shape);
            QCOMPARE(int(shape->kind()), kind);
        } else {
            QVERIFY(dynamic_cast<const MarkText*>(object));
        }
        if (what == QLatin1String("rect") || what == QLatin1String("polygon"))
            QCOMPARE(object->position(), at);
        if (what == QLatin1String("polygon"))
            QCOMPARE(static_cast<const MarkShape*>(object)->polySides(), 5);
        if (what == QLatin1String("polyline"))
            QCOMPARE(w.ex()->objectBounds(object->id()).center(), QPointF(5, 3));
        // Exactly one step per drawing, so that the single undo at the end can empty the document.
        QCOMPARE(w.stack()->count(), 1);
        QCOMPARE(w.stack()->undoText(), undoText);
        QCOMPARE(w.status(), message.arg(object->id()));
        // Not selected; one undo takes it away.
        QVERIFY(w.ex()->selection().isEmpty());
        QVERIFY(w.ex()->undo());
        QVERIFY(w.doc.objects().empty());
    }

    // Each row hands a slot too little to make an object from. Document, undo stack and status bar
    // must all stay untouched, so the user gets no message either.
    void degenerateDrawingsAddNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("thin polygon") << "polygon";
        QTest::newRow("one-element line") << "line";
        QTest::newRow("empty path") << "path";
        QTest::newRow("one-point polyline") << "polyline";
        QTest::newRow("one-anchor bezier") << "bezier";
        QTest::newRow("empty text") << "text";
        QTest::newRow("empty barcode") << "barcode";
    }
    void degenerateDrawingsAddNothing()
    {
        QFETCH(QString, what);
        Window w;
        MainWindow* mw = w.window.get();
        if (what == QLatin1String("polygon")) {
            // One side is enough to refuse the polygon: the height of 20 would do, the width of
            // 0.005 does not.
            mw->onPolygonDrawn(0.005, 20, QPointF(0, 0));
        } else if (what == QLatin1String("line")) {
            w.view()->setToolMode(MarkView::Line);
            QPainterPath path;
            // A path with nothing but a moveTo has one element and no length.
            path.moveTo(1, 1);
            mw->onShapeDrawn(path, QPointF(0, 0));
        } else if (what == QLatin1String("path")) {
            mw->onShapeDrawn(QPainterPath(), QPointF(0, 0));
        } else if (what == QLatin1String("polyline")) {
            mw->onPolylineDrawn({QPointF(1, 1)});
        } else if (what == QLatin1String("bezier")) {
            mw->onBezierDrawn({QPointF(1, 1)}, false);
        } else if (what == QLatin1String("text")) {
            mw->onTextDrawn(QString(), FontSpec(), 0, 0, 0, 0, 0, false, 0, 0, false, 0, false, QPointF());
        } else {
            // The plain numbers are those of the custom row in `barcodeTextModes`, which does
            // create a barcode, so the empty content is what stops this one.
            mw->onBarcodeDrawn(QString(), 20, 2, BarcodeHrtOptions(), 2, false, 0, 100, 0.3, 10, false, 20, false, 10,
                               QPointF());
        }
        QVERIFY(w.doc.objects().empty());
        QCOMPARE(w.stack()->count(), 0);
        QCOMPARE(w.status(), QString());
    }

    void barcodeTextModes_data()
    {
        QTest::addColumn<int>("hrtMode");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("objects");
        // The mode is a pair of bits: 1 shows the barcode's built-in text and 2 adds a separate
        // text object. Just the second bit adds an object, and with it a second undo step, so 3
        // gives two of each.
        QTest::newRow("none") << 0 << 1 << 1;
        QTest::newRow("built-in") << 1 << 1 << 1;
        QTest::newRow("custom") << 2 << 2 << 2;
        QTest::newRow("both") << 3 << 2 << 2;
    }
    void barcodeTextModes()
    {
        QFETCH(int, hrtMode);
        QFETCH(int, steps);
        QFETCH(int, objects);
        Window w;
        w.doc.setCurrentLayer(3);
        BarcodeHrtOptions hrt;
        // The first bit is handed over in the options, while the whole mode also goes in as an
        // argument of its own.
        hrt.show = hrtMode & 1;
        const QPointF at(-4, 9);
        w.window->onBarcodeDrawn(QStringLiteral("12345678"), 20, 2.0, hrt, hrtMode, false, 0, 100, 0.3, 10, false, 20,
                                 false, 10, at);
        QCOMPARE(w.stack()->count(), steps);
        QCOMPARE(int(w.doc.objects().size()), objects);
        // The barcode has to be first in the document, also where a text object is created along
        // with it.
        const auto* barcode = dynamic_cast<const MarkBarcode*>(w.doc.objects().front().get());
        QVERIFY(barcode);
        QCOMPARE(barcode->position(), at);
        QCOMPARE(barcode->layerId(), quint64(3));
        // A non-zero id links the barcode to its text object and 0 means there is none. Mode 3 & 2
        // gives 2, so the link is expected; mode 1 & 2 gives 0.
        QCOMPARE(barcode->customHrtTextId() != 0, bool(hrtMode & 2));
        // The message names the id of the barcode, even when the separate text was created as
        // well.
        QCOMPARE(w.status(), QStringLiteral("已创建条码 (id=%1)").arg(barcode->id()));
    }

    // A click of the barcode tool opens the barcode dialog with its own
    // defaults: the QR code typed in comes out 20 mm on its long side.
    void barcodeToolMakesTheDialogsDefaultBarcode()
    {
        Window w;
        w.window->resize(1000, 700);
        w.view()->setToolMode(MarkView::Barcode);
        // Finds the content field by its object name. A dialog without that field is rejected, and
        // the test then fails for lack of an object.
        w.prompts.dialogAnswer = [](QDialog* dialog) {
            auto* content = dialog->findChild<QLineEdit*>(QStringLiteral("content"));
            if (!content)
                return int(QDialog::Rejected);
            // Typed key by key, so the field also emits textEdited, which setText() does not.
            QTest::keyClicks(content, QStringLiteral("TARVEX"));
            return int(QDialog::Accepted);
        };
        w.clickViewport(w.view()->viewport()->rect().center());
        // The order counts: the prompts are asked for the new barcode first and run its dialog
        // second.
        QCOMPARE(w.prompts.calls, (QStringList{QStringLiteral("newBarcode||"), QStringLiteral("runDialog|条码设置|")}));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        QVERIFY(w.doc.objects().front()->fillParams(0) == MarkBarcode::solidModuleFill());
        const quint64 id = w.doc.objects().front()->id();
        // Reads the barcode back through the RPC request, which returns all its values in one JSON
        // object. The id is cast because QJsonValue takes qint64 and has no unsigned form.
        const QJsonObject reply = w.window->handleRpcRequest(
            QJsonObject{{QStringLiteral("method"), QStringLiteral("barcodeInfo")},
                        {QStringLiteral("params"), QJsonObject{{QStringLiteral("id"), qint64(id)}}}});
        const QJsonObject info = reply.value(QStringLiteral("result")).toObject();
        QCOMPARE(info.value(QStringLiteral("text")).toString(), QStringLiteral("TARVEX"));
        QCOMPARE(info.value(QStringLiteral("symbology")).toInt(), 58); // QR Code
        QCOMPARE(info.value(QStringLiteral("moduleWidthMM")).toDouble(), 0.25);
        QCOMPARE(info.value(QStringLiteral("twoDFixedLongSide")).toBool(), true);
        QCOMPARE(info.value(QStringLiteral("longSideMM")).toDouble(), 20.0);
        const QJsonObject bounds = info.value(QStringLiteral("bounds")).toObject();
        const double longSide = std::max(bounds.value(QStringLiteral("w")).toDouble(),
                                         bounds.value(QStringLiteral("h")).toDouble());
        // The stored long side must be 20, while the drawn bounds may differ by less than half a
        // millimetre: 19.6 passes, 20.6 fails.
        QVERIFY2(std::abs(longSide - 20.0) < 0.5, qPrintable(QString::number(longSide)));
    }

    // A barcode of the tool starts with the fill that marks its modules
    // solid: its hatch lies on the dark modules only and covers them, at the
    // fill's spacing, so the marked symbol reads as printed.
    void toolBarcodeHatchesItsModules_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("text");
        QTest::newRow("QR Code") << 58 << QStringLiteral("TARVEX");
        QTest::newRow("Code 128") << 20 << QStringLiteral("TX-2026-0042");
        QTest::newRow("Data Matrix") << 71 << QStringLiteral("TARVEX 42");
    }
    void toolBarcodeHatchesItsModules()
    {
        QFETCH(int, symbology);
        QFETCH(QString, text);
        Window w;
        // All three symbologies get the same sizes, so the rows differ in code and content alone.
        w.window->onBarcodeDrawn(text, symbology, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10, false, 30,
                                 true, 20, QPointF(0, 0));
        QCOMPARE(w.doc.objects().size(), size_t(1));
        MarkObject* barcode = w.doc.objects().front().get();
        const FillParams fill = barcode->fillParams(0);
        QCOMPARE(fill.type, qint32(FillParams::Parallel));
        QCOMPARE(fill.spacing, MarkBarcode::kModuleFillSpacingMM);
        // The second fill must be off, because the area sum below counts the lines of the first
        // one.
        QVERIFY(!barcode->fillParams(1).isActive());
        // Path and fill lines are read right after this, so an outdated cache is rebuilt first.
        if (!barcode->isGeometryCacheValid())
            barcode->rebuildGeometryCache();
        const QList<QLineF>& lines = barcode->localFillLines(0);
        QVERIFY(!lines.isEmpty());

        // The dark area, counted on a raster of 40 px/mm.
        const QPainterPath& modules = barcode->localPath();
        const QRectF box = modules.boundingRect();
        constexpr double kPx = 40.0;
        // The two extra pixels make up for the fraction that int() cuts off, so the far edge of
        // the symbol still fits on the image.
        QImage image(QSize(int(box.width() * kPx) + 2, int(box.height() * kPx) + 2), QImage::Format_Grayscale8);
        // A new QImage holds undefined memory, and stray bright pixels would be counted as dark
        // area.
        image.fill(0);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&image);
            // Scaling comes first, so the shift after it is given in millimetres and puts the
            // symbol's top left corner on pixel (0, 0).
            painter.scale(kPx, kPx);
            painter.translate(-box.topLeft());
            painter.fillPath(modules, Qt::white);
        }
        // Modules are painted white on black, so bright pixels count as the dark area of the
        // symbol.
        qint64 dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Each row is fetched anew because scan lines are padded to a multiple of four bytes
            // and do not simply follow on from one another.
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                dark += row[x] > 127 ? 1 : 0;
        }
        // At 40 px/mm, 1600 pixels make one square millimetre.
        const double darkArea = dark / (kPx * kPx);
        double hatched = 0;
        int outside = 0;
        for (const QLineF& line : lines) {
            // Each line stands for a strip as wide as the spacing: 2 mm of line at a spacing of
            // 0.05 mm would cover 0.1 mm². The sum should come close to the filled area.
            hatched += line.length() * fill.spacing;
            // Tests the middle of the line, as its ends lie at the outline, where contains() may
            // go either way.
            outside += modules.contains(line.center()) ? 0 : 1;
        }
        QCOMPARE(outside, 0);
        // The hatch may miss the counted area by less than a tenth: for 100 mm² its sum has to lie
        // between 90 and 110.
        QVERIFY2(std::abs(hatched - darkArea) < 0.1 * darkArea,
                 qPrintable(QStringLiteral("hatched %1 of %2 mm²").arg(hatched).arg(darkArea)));
    }

    // A locked document drops a drawing without a word, whereas an inserted step says why it
    // failed. Neither leaves an undo step.
    void lockedDocumentTakesNothing()
    {
        Window w;
        w.doc.setEditable(false);
        w.view()->setToolMode(MarkView::Rect);
        w.window->onShapeDrawn(centredRect(5, 5), QPointF(0, 0));
        QVERIFY(w.doc.objects().empty());
        QCOMPARE(w.status(), QString());
        w.window->onInsertIoOutput();
        QVERIFY(w.doc.objects().empty());
        QCOMPARE(w.status(), QStringLiteral("插入 IO 输出口失败（文档已锁定或正在打标）"));
        QCOMPARE(w.stack()->count(), 0);
    }

    void insertedStepsLandInTheMiddleOnLayerZero_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("undoText");
        QTest::addColumn<QString>("message");
        QTest::newRow("output") << "output" << "插入 IO 输出口" << "已插入 IO 输出口";
        QTest::newRow("wait") << "wait" << "插入等待输入口" << "已插入等待输入口";
        QTest::newRow("timer") << "timer" << "插入延时对象" << "已插入延时对象";
    }
    void insertedStepsLandInTheMiddleOnLayerZero()
    {
        QFETCH(QString, what);
        QFETCH(QString, undoText);
        QFETCH(QString, message);
        Window w;
        // Layer 7 is current here, to show that inserted steps go to layer 0 regardless of it.
        w.doc.setCurrentLayer(7);
        if (what == QLatin1String("output"))
            w.window->onInsertIoOutput();
        else if (what == QLatin1String("wait"))
            w.window->onInsertIoWaitInput();
        else
            w.window->onInsertMarkTimer();
        QCOMPARE(w.doc.objects().size(), size_t(1));
        const MarkObject* object = w.doc.objects().front().get();
        QCOMPARE(object->layerId(), quint64(0));
        // The expected place is computed through the same view, so it holds for whatever zoom and
        // scroll position the window opened with.
        QCOMPARE(object->position(), w.view()->mapToScene(w.view()->viewport()->rect().center()));
        QCOMPARE(w.stack()->undoText(), undoText);
        QCOMPARE(w.status(), message);
        if (what == QLatin1String("wait")) {
            const auto* io = dynamic_cast<const MarkIO*>(object);
            QVERIFY(io);
            // These values, like the 1000 ms of the timer below, are what a newly inserted step
            // starts with, as the slots take no arguments.
            QCOMPARE(io->kind(), MarkIO::WaitInput);
            QCOMPARE(io->port(), 11);
            QCOMPARE(io->value(), true);
        } else if (what == QLatin1String("timer")) {
            const auto* timer = dynamic_cast<const MarkTimer*>(object);
            QVERIFY(timer);
            QCOMPARE(timer->delayMs(), quint32(1000));
        }
    }

    // A drag of many selected objects through the canvas: the object list
    // keeps its rows and selection and shows the new places on screen, as
    // does the property panel, and undo and redo bring each layout back in
    // both. Locked members of the selection stay put; a press on one of them
    // moves nothing.
    void dragOfManyObjectsShowsTheNewPlacesInThePanels_data()
    {
        QTest::addColumn<bool>("fifthLocked");
        QTest::addColumn<bool>("pressOnLocked");
        QTest::newRow("none locked") << false << false;
        QTest::newRow("a fifth locked") << true << false;
        // Pressing on a locked object needs `fifthLocked` as well, since otherwise the second
        // selected square would not be locked.
        QTest::newRow("pressed on a locked one") << true << true;
    }
    void dragOfManyObjectsShowsTheNewPlacesInThePanels()
    {
        QFETCH(bool, fifthLocked);
        QFETCH(bool, pressOnLocked);
        Window w;
        // The window needs a known size, and it must be shown and active for the key presses and
        // the screen grab further down.
        w.window->resize(1366, 768);
        w.showActive();
        QList<quint64> selected;
        QList<quint64> others;
        // Gives 20 squares at x = 10 to be selected and 40 at x = -30 that must stay. Heights run
        // from -40 to 48.5 in steps of 1.5, so all of them have their own row and place.
        for (int i = 0; i < 60; ++i) {
            if (i % 3 == 0)
                selected.append(w.addRect(QPointF(10, -40 + i * 1.5), 1, 1));
            else
                others.append(w.addRect(QPointF(-30, -40 + i * 1.5), 1, 1));
        }
        QList<quint64> locked;
        // Locks indices 1, 6, 11 and 16 of the 20, a fifth of them. With `fifthLocked` false the
        // loop ends at once and the list stays empty.
        for (int k = 1; fifthLocked && k < selected.size(); k += 5) {
            QVERIFY(w.ex()->setObjectLocked(selected.at(k), true));
            locked.append(selected.at(k));
        }
        // Index 1 is the first one locked above; index 0 is not among them, so it can serve as the
        // square that moves.
        const quint64 pressed = pressOnLocked ? selected.at(1) : selected.first();
        w.select(selected);
        GraphicListPanel* panel = w.window->graphicListPanel();
        auto* tree = panel->findChild<QTreeWidget*>(QStringLiteral("objectTree"));
        QVERIFY(tree);
        const auto spin = [&](const char* name) {
            return panel->findChild<QDoubleSpinBox*>(QLatin1String(name));
        };
        // The panels catch up through the event loop, so these checks retry until they hold. The
        // centre at 10 less half the width of 1 gives 9.5.
        QTRY_COMPARE(tree->selectedItems().size(), selected.size());
        QTRY_COMPARE(spin("posXSpin")->value(), 9.5); // the left edge
        // Keeps the item pointers and not the texts, so that rows rebuilt with the same content
        // would still be noticed.
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows.append(tree->topLevelItem(i));
        const int steps = w.stack()->count();

        // Finds a row by the object id stored in its first column, independent of where it stands
        // in the list; nullptr when there is none.
        auto rowOf = [&](quint64 id) -> QTreeWidgetItem* {
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                if (tree->topLevelItem(i)->data(0, Qt::UserRole).toULongLong() == id)
                    return tree->topLevelItem(i);
            }
            return nullptr;
        };
        // What a field shows, as typed.
        const auto shown = [](const QDoubleSpinBox* box) { return box->cleanText(); };
        // Three decimals, the form in which the panel's fields are compared below.
        const auto text = [](double value) { return QString::number(value, 'f', 3); };
        // Every row, its paint on screen and the property panel (the union of
        // the 1 × 1 squares selected) as the document stands.
        auto shownAsTheDocument = [&] {
            // The limits start beyond all coordinates used here, so the first selected square
            // replaces all four.
            double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
            for (const quint64 id : selected + others) {
                const MarkObject* object = w.doc.findById(id);
                QTreeWidgetItem* row = rowOf(id);
                QVERIFY(object && row);
                // The list shows one decimal, so its text is compared in that form, while the
                // panel is compared with three.
                QCOMPARE(row->text(1), QString::number(object->position().x(), 'f', 1));
                QCOMPARE(row->text(2), QString::number(object->position().y(), 'f', 1));
                QCOMPARE(row->isSelected(), selected.contains(id));
                if (selected.contains(id)) {
                    // A square's position is its centre, so its edges lie 0.5 away on either side.
                    left = std::min(left, object->position().x() - 0.5);
                    right = std::max(right, object->position().x() + 0.5);
                    top = std::min(top, object->position().y() - 0.5);
                    bottom = std::max(bottom, object->position().y() + 0.5);
                }
            }
            // The panel follows in the turn after the change.
            const QStringList fields = {text(left), text(bottom), text(right - left), text(bottom - top)};
            const auto panelFields = [&] {
                return QStringList{shown(spin("posXSpin")), shown(spin("posYSpin")), shown(spin("widthSpin")),
                                   shown(spin("heightSpin"))};
            };
            // Waits for all four fields together. The single comparisons after it would name the
            // field that differs.
            QTRY_COMPARE(panelFields(), fields);
            QCOMPARE(shown(spin("widthSpin")), text(right - left));
            QCOMPARE(shown(spin("posXSpin")), text(left));
            QCOMPARE(shown(spin("posYSpin")), text(bottom));
            QCOMPARE(shown(spin("heightSpin")), text(bottom - top));
            // A row can hold the right text and still not be repainted. The pixels on the screen
            // are therefore compared with a fresh rendering of the list made by grab().
            QWidget* list = tree->viewport();
            // grabWindow() counts from the corner of the window, so the list's own corner is
            // mapped to it first.
            const QPoint at = list->mapTo(list->window(), QPoint(0, 0));
            const QImage onScreen = list->screen()
                                        ->grabWindow(list->window()->winId(), at.x(), at.y(), list->width(),
                                                     list->height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            QCOMPARE(onScreen, list->grab().toImage().convertToFormat(QImage::Format_RGB32));
        };

        QWidget* viewport = w.view()->viewport();
        // Half the width to the left of the centre is the square's edge, and the press is aimed
        // there.
        const QPointF grip = w.doc.findById(pressed)->position() - QPointF(0.5, 0); // its left edge
        const QPoint at = w.view()->mapFromScene(grip);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        // Ten moves of 4 px instead of one jump, ending at the 40 px where the button is released.
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(viewport, at + QPoint(i * 4, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(40, 0));
        QCoreApplication::processEvents();
        const double movedX = w.doc.findById(selected.first())->position().x();
        // From x = 10 the square must have gone more than 1 to the right, unless the press was on
        // a locked one. A drag too short to mean anything would fail here.
        QCOMPARE(movedX > 11, !pressOnLocked);
        // The || binds tighter than the ?:, so 10 is expected for a locked square and for all of
        // them when the press was on a locked one. The others share one x, as they move by the
        // same distance.
        for (const quint64 id : selected)
            QCOMPARE(w.doc.findById(id)->position().x(), locked.contains(id) || pressOnLocked ? 10.0 : movedX);
        for (const quint64 id : others)
            QCOMPARE(w.doc.findById(id)->position().x(), -30.0);
        shownAsTheDocument();
        // Nothing was added or reordered: the list keeps its rows.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            QCOMPARE(tree->topLevelItem(i), rows.at(i));
        if (pressOnLocked) {
            QCOMPARE(w.stack()->count(), steps); // no step for a drag that moved nothing
            return;
        }

        // A single Ctrl+Z has to take back the whole drag, so the move of many objects must be one
        // undo step.
        QTest::keyClick(w.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(w.doc.findById(selected.first())->position().x(), 10.0);
        shownAsTheDocument();
        // Redo has to reach the very x measured after the drag, and not merely some place further
        // right.
        QTest::keyClick(w.window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(w.doc.findById(selected.first())->position().x(), movedX);
        shownAsTheDocument();
        // Undo and redo may change the texts of the rows but must keep the row items themselves.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            QCOMPARE(tree->topLevelItem(i), rows.at(i));
    }
};

// Creates the application object the windows, key events and screen grabs above depend on.
QTEST_MAIN(TestMainWindowDrawing)
#include "tst_mainwindowdrawing.moc"
