/*
 * Checks the step before building: how prepareSnapshots and buildSnapshotStatic copy document
 * objects, layer parameters, colours, hatches, bitmaps and device packets into plain snapshots.
 * Most tests fill a MarkDocument, take a bundle and compare it with the model's own answers.
 * prepareSnapshots works only on the GUI thread and with the document lock, so the refusal test
 * uses worker threads to break each condition in turn. The marking order also depends on the
 * application settings, which are reset before each test.
 */
#include "sequencetesthelpers.h"

#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markio.h"
#include "objects/marktimer.h"
#include "document/pathutils.h"

#include <QSemaphore>
#include <QThread>
#include <QtEndian>
#include <cstring>

using namespace SequenceTest;

namespace {

FillParams parallelFill(double spacing, int layer, double angle = 0)
{
    FillParams f;
    f.type = FillParams::Parallel;
    f.spacing = spacing;
    // The hatch has a layer slot of its own, which may differ from the layer of the object it
    // belongs to.
    f.fillLayer = layer;
    f.angle = angle;
    return f;
}

// Whether another thread can take the document lock now.
bool lockFreeForOthers(MarkDocument& doc)
{
    // The lock is recursive, so trying it from the calling thread would succeed even while that
    // thread holds it. Only another thread can tell whether it is free.
    bool taken = false;
    std::unique_ptr<QThread> t(QThread::create([&] {
        taken = doc.tryLock();
        // Unlocking happens in the thread that took the lock, and only if it did, so the probe
        // leaves the lock as it found it.
        if (taken)
            doc.unlock();
    }));
    t->start();
    // The wait must come before taken is read, because the thread writes it through a reference to
    // this frame.
    t->wait();
    return taken;
}

QByteArray packetBytes(quint16 cmd, quint32 at8, quint32 at12, quint16 at16)
{
    // Bytes not written below stay zero and are compared too. For (7, 14, 1, 100) the packet
    // begins 07 00 00 00 04 00 00 00 0e 00 00 00 01 00 00 00 64 00.
    QByteArray b(mc_inp_t::kSize, '\0');
    qToLittleEndian(cmd, b.data());
    // The value 4 at offset 4 is the same in every expected packet, also when the card setting is
    // 9.
    qToLittleEndian(quint16(4), b.data() + 4);
    qToLittleEndian(at8, b.data() + 8);
    qToLittleEndian(at12, b.data() + 12);
    qToLittleEndian(at16, b.data() + 16);
    return b;
}

} // namespace

class TestJobSnapshot : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { useFreshSettings(m_dir); }
    // Called again for each data row, so the order and card settings written by one row do not
    // carry over.
    void init() { useFreshSettings(m_dir); }

    void order_data();
    void order();
    void usedSlots();
    void filterNamingNothingVisibleKeepsSlotZero();
    void hiddenObjectIsNeverTaken();
    void stepPackets_data();
    void stepPackets();
    void refusals();
    void fillPathsAreTheModelsHatch();
    void borderPreviewTakesNoBitmapAndNoHatch();
    void nullObjectGivesTheEmptySnapshot();
};

void TestJobSnapshot::order_data()
{
    // The lists run in parallel: entry i of layers and orders describes the object added as number
    // i.
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<QList<int>>("orders");
    QTest::addColumn<bool>("byObjectOrder");
    QTest::addColumn<QList<int>>("expected"); // document indexes in marking order

    // Layer 0 comes first with object 1. Within layer 5 object 2 has order 1 and object 0 has
    // order 2, so the result is 1, 2, 0.
    QTest::newRow("layer then order") << QList<int>{5, 0, 5} << QList<int>{2, 1, 1} << false << QList<int>{1, 2, 0};
    QTest::newRow("order alone, equal orders in document order")
        << QList<int>{5, 0, 5} << QList<int>{2, 1, 1} << true << QList<int>{1, 2, 0};
    // Object 1 has the lowest order but sits on layer 5, so it comes after both objects of layer
    // 0. The next row has the same input and puts it first.
    QTest::newRow("layer first") << QList<int>{0, 5, 0} << QList<int>{1, 0, 2} << false << QList<int>{0, 2, 1};
    QTest::newRow("order alone ignores layers")
        << QList<int>{0, 5, 0} << QList<int>{1, 0, 2} << true << QList<int>{1, 0, 2};
    // Compared as unsigned numbers, -2 would sort last instead of first.
    QTest::newRow("signed orders") << QList<int>{3, 3, 3} << QList<int>{1, -2, 0} << true << QList<int>{1, 2, 0};
    // All orders are equal, so objects of one layer must keep their document order: 1 before 3,
    // then 0 before 2.
    QTest::newRow("stable within a layer")
        << QList<int>{7, 2, 7, 2} << QList<int>{0, 0, 0, 0} << false << QList<int>{1, 3, 0, 2};
}

void TestJobSnapshot::order()
{
    QFETCH(QList<int>, layers);
    QFETCH(QList<int>, orders);
    QFETCH(bool, byObjectOrder);
    QFETCH(QList<int>, expected);
    // prepareSnapshots takes the sort rule from the settings, so this must be written before the
    // call.
    AppSettings::instance()->setMarkByObjectOrder(byObjectOrder);
    MarkDocument doc;
    QList<quint64> ids;
    for (int i = 0; i < layers.size(); ++i)
        ids << addRect(doc, QRectF(i, 0, 1, 1), quint64(layers[i]), orders[i])->id();
    const SnapshotBundle bundle = ChunkedBuilder::prepareSnapshots(&doc, {});
    QVERIFY(bundle.ok);
    QList<int> got;
    // Ids are turned back into document indexes so that rows can be written without knowing them.
    // An id that was never added would show as -1.
    for (const ObjectSnapshot& s : bundle.snapshots)
        got << int(ids.indexOf(s.id));
    QCOMPARE(got, expected);
}

void TestJobSnapshot::usedSlots()
{
    MarkDocument doc;
    LaserParams three;
    three.power = 33;
    setLayer(doc, 3, three, 0xFF030303u);
    // Slot 7 has a colour but no parameters of its own.
    MarkParams seven = doc.params(7);
    // With marker 0 the slot counts as having no parameters of its own, so the power of 99 must
    // not reach the bundle, while the colour must.
    seven.marker = 0;
    seven.laser.power = 99;
    seven.color = 0xFF070707u;
    doc.setParams(7, seven);

    TestObject* a = addRect(doc, QRectF(0, 0, 5, 5), 7);
    a->setFillParams(0, parallelFill(0.5, 3));
    // A spacing of 1e-6 does not count as an active fill and 2e-6 does, so slot 11 must be missing
    // from the result and slot 12 present.
    a->setFillParams(1, parallelFill(1e-6, 11)); // not active
    a->setFillParams(2, parallelFill(2e-6, 12));
    auto image = std::make_unique<MarkImage>();
    image->setImage(QImage(4, 4, QImage::Format_Grayscale8));
    image->setLayerId(7);
    // An image refers to a second slot for its dots, 9 here, besides its own layer 7.
    image->setBitmapLayer(9);
    doc.addObject(std::move(image));

    const SnapshotBundle bundle = ChunkedBuilder::prepareSnapshots(&doc, {});
    QVERIFY(bundle.ok);
    QList<int> used = bundle.layerParams.keys();
    // A QHash gives its keys in no fixed order, so they are sorted before the comparison.
    std::sort(used.begin(), used.end());
    // Slot 0 is there although no object uses it; 3 and 12 come from active fills, 7 from the
    // objects and 9 from the bitmap layer.
    QCOMPARE(used, (QList<int>{0, 3, 7, 9, 12}));
    QList<int> colourSlots = bundle.layerColors.keys();
    std::sort(colourSlots.begin(), colourSlots.end());
    QCOMPARE(colourSlots, used);
    QCOMPARE(bundle.layerParams[3].power, 33.0);
    // The default power, not the 99 stored in the slot that has no parameters of its own.
    QCOMPARE(bundle.layerParams[7].power, LaserParams().power);
    QCOMPARE(bundle.layerColors[7], QColor::fromRgba(0xFF070707u));
    QCOMPARE(bundle.layerColors[3], QColor::fromRgba(0xFF030303u));
}

void TestJobSnapshot::filterNamingNothingVisibleKeepsSlotZero()
{
    MarkDocument doc;
    addRect(doc, QRectF(0, 0, 1, 1), 4);
    ChunkedBuilderOptions options;
    // No object has this id. An empty filter, as in the other tests, takes every visible object
    // instead.
    options.filterIds = {424242};
    const SnapshotBundle bundle = ChunkedBuilder::prepareSnapshots(&doc, options);
    // Selecting nothing is a valid, empty job and not a failure. Slot 4 of the object that was
    // filtered out is left out too.
    QVERIFY(bundle.ok);
    QVERIFY(bundle.snapshots.isEmpty());
    QCOMPARE(bundle.layerParams.keys(), QList<int>{0});
    QCOMPARE(bundle.layerColors.keys(), QList<int>{0});
}

void TestJobSnapshot::hiddenObjectIsNeverTaken()
{
    MarkDocument doc;
    TestObject* hidden = addRect(doc, QRectF(0, 0, 1, 1));
    hidden->setVisible(false);
    TestObject* shown = addRect(doc, QRectF(2, 0, 1, 1));
    ChunkedBuilderOptions options;
    // The hidden object is named on purpose: the filter narrows the visible objects and cannot
    // bring a hidden one back.
    options.filterIds = {hidden->id(), shown->id()};
    const SnapshotBundle bundle = ChunkedBuilder::prepareSnapshots(&doc, options);
    QCOMPARE(bundle.snapshots.size(), 1);
    QCOMPARE(bundle.snapshots[0].id, shown->id());
}

void TestJobSnapshot::stepPackets_data()
{
    QTest::addColumn<int>("kind"); // 0 output, 1 wait, 2 delay
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("value");
    QTest::addColumn<int>("pwmOrDelay");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("packetKind");

    // The PWM value counts on ports 14 and 15 and is capped at 100: 250 becomes 100, 40 stays. On
    // port 3 the 30 is ignored and 100 is sent.
    QTest::newRow("port 14 PWM 250 capped") << 0 << 14 << true << 250 << packetBytes(7, 14, 1, 100) << 7;
    QTest::newRow("port 15 PWM 40 kept") << 0 << 15 << false << 40 << packetBytes(7, 15, 0, 40) << 7;
    QTest::newRow("port 3 always 100") << 0 << 3 << true << 30 << packetBytes(7, 3, 1, 100) << 7;
    // Waiting for an input has no PWM, so the 77 must not appear in the packet.
    QTest::newRow("wait for input") << 1 << 5 << true << 77 << packetBytes(8, 5, 1, 0) << 8;
    QTest::newRow("delay") << 2 << 0 << false << 1234 << packetBytes(28, 1234, 0, 0) << 28;
}

void TestJobSnapshot::stepPackets()
{
    QFETCH(int, kind);
    QFETCH(int, port);
    QFETCH(bool, value);
    QFETCH(int, pwmOrDelay);
    QFETCH(QByteArray, expected);
    QFETCH(int, packetKind);
    // The builder's packets carry the standard coordinate-system number,
    // whatever the card is configured for.
    AppSettings::instance()->setGalvoCdn(9);

    std::unique_ptr<MarkObject> object;
    if (kind == 2) {
        // A timer takes only the delay; the row's port and value are not used for it.
        object = std::make_unique<MarkTimer>(quint32(pwmOrDelay));
    } else {
        auto io = std::make_unique<MarkIO>(kind == 0 ? MarkIO::Output : MarkIO::WaitInput);
        io->setPort(port);
        io->setValue(value);
        io->setPwm(quint16(pwmOrDelay));
        object = std::move(io);
    }
    object->setLayerId(6);
    object->setMarkOrder(3);
    // The object belongs to no document here, so a step snapshot has to be made from the object
    // alone.
    const ObjectSnapshot s = ChunkedBuilder::buildSnapshotStatic(object.get(), {});
    QCOMPARE(s.packetKind, packetKind);
    QCOMPARE(s.layerId, quint64(6));
    QCOMPARE(s.markOrder, 3);
    QCOMPARE(s.packets.size(), 1);
    // The raw bytes of the struct are compared, since this is the form with fixed offsets. As the
    // expected array is kSize bytes long, a struct of another size fails as well.
    const QByteArray got(reinterpret_cast<const char*>(&s.packets[0]), int(sizeof(mc_inp_t)));
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    QVERIFY(s.localPath.isEmpty());
    // A step has no outline but still counts one pass.
    QCOMPARE(s.outlineRepeatCount, 1);
}

void TestJobSnapshot::refusals()
{
    SnapshotBundle none = ChunkedBuilder::prepareSnapshots(nullptr, {});
    QVERIFY(!none.ok);
    QCOMPARE(none.error, QStringLiteral("doc == nullptr"));

    MarkDocument doc;
    addRect(doc, QRectF(0, 0, 1, 1));

    // From a worker thread, even with the document free.
    const QString gui = QStringLiteral("prepareSnapshots 必须在 GUI 线程调用");
    // The warning is announced before the thread starts, since the message is logged inside the
    // worker's call.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[ChunkedBuilder::prepareSnapshots] ") + gui));
    SnapshotBundle fromWorker;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { fromWorker = ChunkedBuilder::prepareSnapshots(&doc, {}); }));
    worker->start();
    // The worker writes fromWorker through a reference, so it must have ended before the checks
    // read it.
    worker->wait();
    QVERIFY(!fromWorker.ok);
    QCOMPARE(fromWorker.error, gui);
    QVERIFY(fromWorker.snapshots.isEmpty() && fromWorker.layerParams.isEmpty());
    // A refusal must not leave the document locked, or every later snapshot would fail too.
    QVERIFY(lockFreeForOthers(doc));

    // While another thread holds the lock.
    QSemaphore locked, release;
    // This thread takes the lock and keeps it until told to let go. It also has to do the
    // unlocking, since the lock belongs to the thread that took it.
    std::unique_ptr<QThread> holder(QThread::create([&] {
        doc.tryLock();
        locked.release();
        release.acquire();
        doc.unlock();
    }));
    holder->start();
    // Waits until the lock is really held; without this the snapshot could run first and succeed.
    locked.acquire();
    // The call has to return at once instead of waiting for the lock: the holder lets go only
    // after the next line, so a blocking call would hang the test.
    const SnapshotBundle busy = ChunkedBuilder::prepareSnapshots(&doc, {});
    // The holder is released and joined before any check, because a failing QVERIFY leaves the
    // function and would destroy a QThread that is still running.
    release.release();
    holder->wait();
    QVERIFY(!busy.ok);
    QCOMPARE(busy.error, QStringLiteral("文档 tryLock 失败（被其它线程占用）"));
    QVERIFY(busy.snapshots.isEmpty() && busy.layerColors.isEmpty());
    QVERIFY(lockFreeForOthers(doc));

    // A successful snapshot releases the lock too, also when the GUI thread
    // already held it (the lock is recursive).
    QVERIFY(ChunkedBuilder::prepareSnapshots(&doc, {}).ok);
    QVERIFY(!doc.isLocked());
    QVERIFY(doc.tryLock());
    QVERIFY(ChunkedBuilder::prepareSnapshots(&doc, {}).ok);
    // The snapshot gives back only the level it took itself, so the caller's own lock survives and
    // one unlock below frees the document.
    QVERIFY(doc.isLocked());
    doc.unlock();
    QVERIFY(!doc.isLocked());
}

void TestJobSnapshot::fillPathsAreTheModelsHatch()
{
    MarkDocument doc;
    TestObject* a = addRect(doc, QRectF(0, 0, 10, 6));
    // Slots 0 and 2 get different spacings and angles and slot 1 stays unset, so a mix-up between
    // slots would be seen.
    a->setFillParams(0, parallelFill(0.5, 0, 30));
    a->setFillParams(2, parallelFill(0.7, 0, 0));
    // Mirrored, unevenly scaled and sheared: a hatch made again from the
    // outline at a turned angle would differ from the model's.
    a->setScale(QPointF(-1.5, 0.5));
    a->setShear(0.3, 0);
    // Makes sure that the snapshot starts from an outdated cache and has to bring the geometry up
    // to date before it copies the hatch.
    QVERIFY(!a->isGeometryCacheValid());

    const SnapshotBundle bundle = ChunkedBuilder::prepareSnapshots(&doc, {});
    QCOMPARE(bundle.snapshots.size(), 1);
    const ObjectSnapshot& s = bundle.snapshots[0];
    // Two empty paths would also be equal, so the hatch must first be shown to exist.
    QVERIFY(!s.fillPaths[0].isEmpty());
    QCOMPARE(s.fillPaths[0], a->worldFillPath(0));
    QVERIFY(s.fillPaths[1].isEmpty());
    QCOMPARE(s.fillPaths[2], a->worldFillPath(2));
    // Hatches are stored in world coordinates, while the outline stays local with its transform
    // beside it. Applying the transform to fillPaths as well would move the hatch twice.
    QCOMPARE(s.worldTransform, a->worldTransform());
    QCOMPARE(s.localMarkPath, a->localMarkPath());

    // The same lines as the geometry extraction gives the job builder.
    const QList<ObjectPoints> points = doc.extractAllPaths();
    QCOMPARE(points.size(), 1);
    QCOMPARE(points[0].fills[0].lines, PathUtils::pathToPoints(s.fillPaths[0]));
}

void TestJobSnapshot::borderPreviewTakesNoBitmapAndNoHatch()
{
    MarkDocument doc;
    TestObject* a = addRect(doc, QRectF(0, 0, 10, 6));
    a->setFillParams(0, parallelFill(0.5, 0));
    auto image = std::make_unique<MarkImage>();
    image->setImage(QImage(6, 4, QImage::Format_Grayscale8));
    // The image gets a fill of its own so that the job snapshot below can show that it is ignored.
    image->setFillParams(0, parallelFill(0.5, 0));
    doc.addObject(std::move(image));
    auto code = std::make_unique<MarkBarcode>();
    code->setBarcodeParams(QStringLiteral("hello"), 58 /* QR */, 2, false, true);
    MarkBarcode* barcode = code.get();
    doc.addObject(std::move(code));

    ChunkedBuilderOptions options;
    options.borderPreview = true;
    // The document order is rectangle, image, barcode, which gives the snapshot indexes 0, 1 and 2
    // used below.
    const SnapshotBundle preview = ChunkedBuilder::prepareSnapshots(&doc, options);
    QCOMPARE(preview.snapshots.size(), 3);
    QVERIFY(preview.snapshots[0].fillPaths[0].isEmpty());
    // Images keep their source size, bitmap texts and barcodes take none.
    QVERIFY(preview.snapshots[1].isBitmap);
    QVERIFY(preview.snapshots[1].bitmap.isNull());
    QCOMPARE(preview.snapshots[1].sourceBitmapSize, QSize(6, 4));
    QVERIFY(preview.snapshots[2].isBitmap);
    QVERIFY(preview.snapshots[2].bitmap.isNull());
    // QSize(-1, -1) is Qt's invalid size. Code that uses the preview has to check it before
    // scaling by it.
    QCOMPARE(preview.snapshots[2].sourceBitmapSize, QSize(-1, -1));

    // The same document without the flag: what was missing above is present now, so it was the
    // preview option that left it out.
    const SnapshotBundle job = ChunkedBuilder::prepareSnapshots(&doc, {});
    QVERIFY(!job.snapshots[0].fillPaths[0].isEmpty());
    QVERIFY(!job.snapshots[1].bitmap.isNull());
    // A bitmap object is marked as dots, never with the model's hatch.
    QVERIFY(job.snapshots[1].fillPaths[0].isEmpty());
    QVERIFY(!job.snapshots[2].bitmap.isNull());
    QCOMPARE(job.snapshots[2].sourceBitmapSize, barcode->sourceBitmapSize());
    QVERIFY(job.snapshots[2].sourceBitmapSize.isValid());
}

void TestJobSnapshot::nullObjectGivesTheEmptySnapshot()
{
    // A null object gives default values instead of a crash. There is no ok flag here, so a caller
    // can tell only by the id of 0.
    const ObjectSnapshot s = ChunkedBuilder::buildSnapshotStatic(nullptr, {});
    QCOMPARE(s.id, quint64(0));
    QCOMPARE(s.sourceBitmapSize, QSize(-1, -1));
    QVERIFY(s.packets.isEmpty());
}

// The tests run on the application's main thread, which prepareSnapshots insists on.
QTEST_MAIN(TestJobSnapshot)
#include "tst_jobsnapshot.moc"
