// A canvas over 10,000 objects: 500 squares hatched at 0.1 mm, ten
// polylines of 12,000 points, the rest plain rectangles. Prints the time to
// attach the document, to import a batch, to repaint a 1920 x 1080 view of
// all the items at three zooms, until every fill is ready (with the longest
// slice), per snap call, beside the repaints of the shown 1920 x 1080 canvas
// view the time per move of a mouse drag of 1,000 of the objects through
// it (the move and the repaint it calls for, the moved objects shown under
// those stacked after them; its first move and its release apart, after the
// picture the drag shows was painted ahead in idle slices, and how long
// that took), the same in the main window, and the peak memory. Figures
// only: nothing is asserted.

#include "canvasbenchobjects.h"

#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using namespace CanvasBench;

namespace {

constexpr int kImportBatch = 1000;
constexpr int kSnapCalls = 2000;

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The shown canvas view at 4 px/mm, driven by the mouse: its repaint with
// nothing and with 1,000 objects selected, and a drag of those: a press on
// a selected object, then moves of a few pixels with the button held, each
// drawn before the next as the event loop does it (the first, and the mean
// of the others); the release, drawn. Undone after. The spread once more
// with a fifth of it locked, and pressed on a locked one of it, which moves
// nothing.
void dragRows(MarkView& canvas, MarkDocument& doc)
{
    constexpr int kSelected = 1000;
    constexpr int kMoves = 100;
    constexpr int kRepaints = 20;
    constexpr int kAheadLimitMs = 5000;
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(canvas.window());
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    auto* scene = qobject_cast<MarkScene*>(canvas.scene());
    while (scene && scene->pendingItemCount() > 0)
        QCoreApplication::processEvents();
    // After the window's own first fit.
    QTest::qWait(300);
    canvas.setTransform(QTransform::fromScale(4, 4));
    canvas.centerOn(0, 0);
    settle();
    const auto repaintMs = [&] {
        canvas.viewport()->repaint();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kRepaints; ++i)
            canvas.viewport()->repaint();
        return t.nsecsElapsed() / 1e6 / kRepaints;
    };
    // The last 1,000 squares (a band at the foot of the view), and every
    // tenth object (spread over the whole field, 50 of them hatched).
    QList<quint64> band;
    QList<quint64> spread;
    for (int i = kObjects - kSelected; i < kObjects; ++i)
        band << doc.objects().at(std::size_t(i))->id();
    for (int i = 0; i < kObjects; i += kObjects / kSelected)
        spread << doc.objects().at(std::size_t(i))->id();
    out << "  viewport " << canvas.viewport()->width() << " x " << canvas.viewport()->height() << "\n";
    doc.executor()->setSelectedIds({});
    settle();
    print("  repaint, none selected", repaintMs(), 3);
    // The spread again with every fifth of it locked (not the one pressed):
    // those stay put.
    QList<quint64> locked;
    for (int i = 1; i < spread.size(); i += 5)
        locked << spread.at(i);
    for (const auto& [name, ids, grip] :
         {std::tuple{"band", band, kObjects - kSelected + 50}, std::tuple{"spread", spread, kObjects / 2},
          std::tuple{"spread, 1/5 locked", spread, kObjects / 2},
          std::tuple{"locked-grip spread", spread, kObjects / 2 + 10}}) {
        const bool locking = QLatin1String(name).contains(QLatin1String("locked"));
        for (const quint64 id : locked) {
            if (locking)
                doc.executor()->setObjectLocked(id, true);
        }
        doc.executor()->setSelectedIds(ids);
        settle();
        const QByteArray repaintLabel = QStringLiteral("  repaint, the %1 selected").arg(QLatin1String(name)).toUtf8();
        print(repaintLabel.constData(), repaintMs(), 3);
        // The operator's pause before the press: the picture the drag will
        // show is painted ahead in idle slices.
        QElapsedTimer ahead;
        ahead.start();
        while (!canvas.isDragPictureReady() && ahead.elapsed() < kAheadLimitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray aheadLabel =
            QStringLiteral("  drag picture of the %1, painted ahead").arg(QLatin1String(name)).toUtf8();
        if (canvas.isDragPictureReady())
            print(aheadLabel.constData(), ahead.nsecsElapsed() / 1e6, 3);
        else
            out << aheadLabel << ": not ready after " << kAheadLimitMs << " ms\n";
        const MarkObject* gripped = doc.objects().at(std::size_t(grip)).get();
        const QPointF start = gripped->position();
        const QPoint at = canvas.mapFromScene(start + QPointF(0, 1.25)); // its left edge
        const int builds = canvas.movingLayerBuilds();
        QTest::mousePress(canvas.viewport(), Qt::LeftButton, {}, at);
        settle();
        // The first move starts the drag: the picture painted ahead takes
        // over, and the moving objects are painted into their layer.
        QElapsedTimer t;
        t.start();
        const int d = QApplication::startDragDistance();
        QTest::mouseMove(canvas.viewport(), at + QPoint(d, 0));
        settle();
        const double firstMs = t.nsecsElapsed() / 1e6;
        t.restart();
        for (int i = 2; i <= kMoves; ++i) {
            QTest::mouseMove(canvas.viewport(), at + QPoint(d + i * 3, i % 7));
            settle();
        }
        const double moveMs = t.nsecsElapsed() / 1e6 / (kMoves - 1);
        const int restacked = canvas.restackedPlaces();
        t.restart();
        QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, {}, at + QPoint(d + kMoves * 3, kMoves % 7));
        settle();
        const double releaseMs = t.nsecsElapsed() / 1e6;
        const QByteArray moveLabel =
            QStringLiteral("  mouse drag of the %1, per move").arg(QLatin1String(name)).toUtf8();
        const QByteArray firstLabel =
            QStringLiteral("  mouse drag of the %1, first move").arg(QLatin1String(name)).toUtf8();
        print(firstLabel.constData(), firstMs, 3);
        print(moveLabel.constData(), moveMs, 3);
        out << "    moved " << (gripped->position() - start).x() << " mm; layer painted "
            << canvas.movingLayerBuilds() - builds << " times; on the last move " << restacked
            << " places where moved objects go under others painted again\n";
        const QByteArray releaseLabel = QStringLiteral("  release of the %1, drawn").arg(QLatin1String(name)).toUtf8();
        print(releaseLabel.constData(), releaseMs, 3);
        doc.executor()->undo();
        for (const quint64 id : locked) {
            if (locking)
                doc.executor()->setObjectLocked(id, false);
        }
        settle();
    }
    doc.executor()->setSelectedIds({});
    settle();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppSettings::instance()->setMarkAreaSize(kField, kField);

    MarkDocument doc;
    fillDocument(doc);
    MarkScene scene;
    QGraphicsView view(&scene);
    QElapsedTimer timer;

    timer.start();
    scene.setDocument(&doc);
    print("setDocument (10,000 objects)", timer.nsecsElapsed() / 1e6);

    std::vector<std::unique_ptr<MarkObject>> batch;
    for (int i = 0; i < kImportBatch; ++i)
        batch.push_back(makeObject(kPolylines + kHatched + i));
    timer.restart();
    doc.executor()->importObjectsBatch(std::move(batch));
    print("batch import of 1,000 objects", timer.nsecsElapsed() / 1e6);

    // Every fill is made stale again, as after loading.
    for (const auto& object : doc.objects()) {
        if (object->hasFill())
            object->markFillDirty();
    }
    timer.restart();
    scene.scheduleFillPrecompute();
    qint64 longestNs = 0;
    int slices = 0;
    while (!scene.fillQueue().isEmpty()) {
        QElapsedTimer slice;
        slice.start();
        QMetaObject::invokeMethod(&scene, "processFillComputeQueue", Qt::DirectConnection);
        longestNs = std::max(longestNs, slice.nsecsElapsed());
        ++slices;
    }
    print("all fills ready", timer.nsecsElapsed() / 1e6);
    print("  longest slice", longestNs / 1e6);
    out << "  slices: " << slices << "\n";

    // A document this large gets its items in slices from the event loop;
    // the repaints are of all of them.
    while (scene.pendingItemCount() > 0)
        QCoreApplication::processEvents();
    out << "items in the scene: " << scene.items().size() << "\n";
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (const double zoom : {0.5, 4.0, 20.0}) {
        view.setTransform(QTransform::fromScale(zoom, zoom));
        const QRectF source(-960 / zoom, -540 / zoom, 1920 / zoom, 1080 / zoom);
        // The first paint fills the line caches; the second is the steady state.
        for (int pass = 0; pass < 2; ++pass) {
            image.fill(Qt::black);
            timer.restart();
            QPainter painter(&image);
            scene.render(&painter, QRectF(image.rect()), source);
            painter.end();
            const QByteArray label = QStringLiteral("repaint 1920x1080 at %1 px/mm%2")
                                         .arg(zoom)
                                         .arg(pass == 0 ? QStringLiteral(" (first)") : QString())
                                         .toUtf8();
            print(label.constData(), timer.nsecsElapsed() / 1e6);
        }
        out << "  objects in the picture: " << scene.items(source).size() << "\n";
    }

    view.setTransform(QTransform::fromScale(4, 4));
    // The canvas view alone, as the main window shows it.
    {
        MarkView canvas;
        canvas.setScene(&scene);
        canvas.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        canvas.setFrameShape(QFrame::NoFrame);
        canvas.resize(1920, 1080);
        canvas.show();
        out << "shown canvas view 1920 x 1080 at 4 px/mm, 1,000 of 10,000 selected:\n";
        dragRows(canvas, doc);
        canvas.setScene(nullptr);
    }

    timer.restart();
    int snapped = 0;
    for (int i = 0; i < kSnapCalls; ++i) {
        const QPointF p(-kField / 2 + (i * 7 % 997) * 0.3, -kField / 2 + (i * 13 % 991) * 0.3);
        snapped += scene.snapEngine().snap(p, 4.0, &doc, 0).kind != SnapEngine::None ? 1 : 0;
    }
    print("snap per call", timer.nsecsElapsed() / 1e6 / kSnapCalls);
    out << "  snapped: " << snapped << " of " << kSnapCalls << "\n";
    // The same through the main window, 1920 x 1080 with its panels, on a
    // document of its own.
    {
        // Its remote-control server listens on a port of the system's choice.
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        MarkDocument own;
        fillDocument(own);
        MainWindow window(&own, nullptr);
        window.resize(1920, 1080);
        window.show();
        out << "main window 1920 x 1080, its canvas at 4 px/mm, 1,000 of 10,000 selected:\n";
        dragRows(*window.view(), own);
    }
    out << "peak memory: " << peakKiB() / 1024 << " MiB\n";
    return 0;
}
