// The executor's bitmap and barcode setters, and removing a barcode's custom
// human-readable text.

#include "commands/changerecorder.h"
#include "commandtestsupport.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/marktext.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <limits>

namespace {

constexpr int kCode128 = 20;
constexpr int kQr = 58;

using ObjectSetter = std::function<bool(CommandExecutor*, quint64)>;

// Picks the object a Fixture builds. Test rows store it as int, and the test functions cast it
// back.
enum Kind { Image, LinearBarcode, BitmapQr };

// Holds one image or barcode, known by its id so that setters for either class can share the same
// test function. As the clock lambda captures this, the fixture must not be copied or moved.
struct Fixture
{
    MarkDocument doc;
    quint64 id = 0;
    qint64 now = 0;

    explicit Fixture(Kind kind)
    {
        doc.setGeometryDebounceMs(200);
        doc.executor()->setMergeClock([this] { return now += 10000; });
        if (kind == Image) {
            auto image = std::make_unique<MarkImage>();
            // The format undo snapshots restore, so that states compare equal.
            QImage pixels(16, 8, QImage::Format_ARGB32);
            // A QImage made from a size has uninitialised pixels, so without the fill its content
            // would be undefined.
            pixels.fill(Qt::gray);
            image->setImage(pixels);
            id = doc.addObject(std::move(image));
        } else {
            auto b = std::make_unique<MarkBarcode>();
            if (kind == LinearBarcode)
                b->setBarcodeParams("ABC", kCode128, 2, false, false);
            else
                b->setBarcodeParams("hello", kQr, 2, false, true);
            id = doc.addObject(std::move(b));
        }
    }
};

// A barcode with its linked custom human-readable text.
struct LinkedPair
{
    MarkBarcode* barcode = nullptr;
    MarkText* text = nullptr;

    // Sets up the link by hand in both directions, text to barcode and barcode to text. Both
    // objects are added first, so the ids stored are those the document finds them by. No executor
    // call is made, so the undo stack stays empty.
    explicit LinkedPair(MarkDocument& doc)
    {
        auto b = std::make_unique<MarkBarcode>();
        b->setBarcodeParams("12345", kCode128, 2, true, false);
        barcode = b.get();
        doc.addObject(std::move(b));
        auto t = std::make_unique<MarkText>();
        text = t.get();
        doc.addObject(std::move(t));
        text->setSourceBarcodeId(barcode->id());
        barcode->setCustomHrtTextId(text->id());
        // Both bits are on, so clearing the custom one leaves a visible difference: 3 becomes 1,
        // the built-in text, and not 0.
        barcode->setHrtMode(MarkBarcode::HrtBoth);
    }
};

} // namespace

// Lets QTest store the setter in a data column and QFETCH read it back. The macro must stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ObjectSetter)

class TestBarcodeSetters : public QObject
{
    Q_OBJECT
private slots:
    // A row pairs a setter with the name its undo step must carry. The value passed must differ
    // from what the fixture object holds, as the test expects true and exactly one step.
    void undoTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ObjectSetter>("setter");
        QTest::addColumn<QString>("undoText");
        // Taking the setter as an ObjectSetter parameter converts the lambda before it is
        // streamed. A bare lambda has its own type, which would not match the column.
        auto row = [](const char* name, Kind kind, const char* text, ObjectSetter s) {
            QTest::newRow(name) << int(kind) << s << QString::fromUtf8(text);
        };
        row("image dot spacing h", Image, "水平点间距", [](CommandExecutor* ex, quint64 id) { return ex->setImageDotSpacingH(id, 0.1); });
        row("image dot spacing v", Image, "垂直点间距", [](CommandExecutor* ex, quint64 id) { return ex->setImageDotSpacingV(id, 0.1); });
        row("image bidirectional", Image, "双向打标", [](CommandExecutor* ex, quint64 id) { return ex->setImageBidirectional(id, true); });
        row("image vertical scan", Image, "垂直扫描", [](CommandExecutor* ex, quint64 id) { return ex->setImageVerticalScan(id, true); });
        row("image scan optimize", Image, "扫描优化", [](CommandExecutor* ex, quint64 id) { return ex->setImageScanOptimize(id, true); });
        row("barcode content", LinearBarcode, "修改条码内容", [](CommandExecutor* ex, quint64 id) { return ex->setText(id, "XYZ"); });
        row("barcode numbering", LinearBarcode, "修改跳号配置", [](CommandExecutor* ex, quint64 id) {
            NumberingConfig c;
            c.enabled = true;
            return ex->setNumberingConfig(id, c);
        });
        // Needs the linear barcode, because the same call on the QR symbol is refused. The dot
        // spacing rows below need the bitmap one for the opposite reason.
        row("bar height", LinearBarcode, "条码条高", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeBarHeightMM(id, 12); });
        row("dot style", LinearBarcode, "修改点样式", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotStyle(id, 1); });
        row("dot size", LinearBarcode, "修改点大小", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotSizePercent(id, 50); });
        row("barcode dot spacing h", BitmapQr, "条码水平点间距", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotSpacingH(id, 0.1); });
        row("barcode dot spacing v", BitmapQr, "条码垂直点间距", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotSpacingV(id, 0.1); });
        row("barcode bidirectional", BitmapQr, "条码双向打标", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeBidirectional(id, true); });
        row("barcode vertical scan", BitmapQr, "条码垂直扫描", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeVerticalScan(id, true); });
        row("barcode scan optimize", BitmapQr, "条码扫描优化", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeScanOptimize(id, true); });
        row("barcode source px", BitmapQr, "条码源像素长边", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeSourceLongSidePx(id, 1024); });
        row("barcode long side", BitmapQr, "条码长边尺寸", [](CommandExecutor* ex, quint64 id) { return ex->setBarcodeLongSideMM(id, 33); });
    }
    void undoTexts()
    {
        QFETCH(int, kind);
        QFETCH(ObjectSetter, setter);
        QFETCH(QString, undoText);
        Fixture f{Kind(kind)};
        // Taken before the setter runs, so the comparison after undo covers the whole captured
        // state and not just the property that was set.
        const ObjectState original = f.doc.findById(f.id)->captureState();
        QVERIFY(setter(f.doc.executor(), f.id));
        QCOMPARE(f.doc.executor()->undoStack()->count(), 1);
        QCOMPARE(f.doc.executor()->undoStack()->undoText(), undoText);
        QVERIFY(f.doc.executor()->undo());
        QVERIFY(f.doc.findById(f.id)->captureState() == original);
    }

    // Calls that must return false and record nothing: wrong class, a property the barcode's
    // present mode does not offer, an unusable number, or a value already held.
    void refusedByClassOrMode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<ObjectSetter>("setter");
        QTest::newRow("content of an image") << int(Image) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setText(id, "x"); });
        QTest::newRow("image setter on a barcode") << int(LinearBarcode) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setImageBidirectional(id, true); });
        QTest::newRow("barcode setter on an image") << int(Image) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotStyle(id, 1); });
        QTest::newRow("dot spacing of a vector barcode") << int(LinearBarcode) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setBarcodeDotSpacingH(id, 0.1); });
        QTest::newRow("bar height of a 2-D symbol") << int(BitmapQr) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setBarcodeBarHeightMM(id, 12); });
        QTest::newRow("long side without a fixed long side") << int(BitmapQr) << ObjectSetter([](CommandExecutor* ex, quint64 id) {
            // Switches the fixed long side off directly, without an undo step, to reach the mode
            // in which the size is refused. The same call succeeds in undoTexts, where this switch
            // is left alone.
            static_cast<MarkBarcode*>(ex->document()->findById(id))->setTwoDFixedLongSide(false);
            return ex->setBarcodeLongSideMM(id, 33);
        });
        // NaN is unequal even to itself, so a check for "same value" alone would let it through
        // and record a step.
        QTest::newRow("dot size NaN") << int(LinearBarcode) << ObjectSetter([](CommandExecutor* ex, quint64 id) {
            return ex->setBarcodeDotSizePercent(id, std::numeric_limits<double>::quiet_NaN());
        });
        QTest::newRow("same content") << int(LinearBarcode) << ObjectSetter([](CommandExecutor* ex, quint64 id) { return ex->setText(id, "ABC"); });
    }
    void refusedByClassOrMode()
    {
        QFETCH(int, kind);
        QFETCH(ObjectSetter, setter);
        Fixture f{Kind(kind)};
        const ObjectState before = f.doc.findById(f.id)->captureState();
        QVERIFY(!setter(f.doc.executor(), f.id));
        QCOMPARE(f.doc.executor()->undoStack()->count(), 0);
        // That row's setter changes the barcode itself before the refused call, so its state
        // cannot equal the one captured earlier. In the other rows a refusal must leave the object
        // untouched.
        if (QByteArray(QTest::currentDataTag()) != "long side without a fixed long side")
            QVERIFY(f.doc.findById(f.id)->captureState() == before);
    }

    void dotStyleAndSizeAreClamped_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("storedStyle");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("storedPercent");
        // Style is held to 0..1 and size to 10..120 percent: 7 is stored as 1 and 500 as 120,
        // while -3 becomes 0 and 5 becomes 10.
        QTest::newRow("high") << 7 << 1 << 500.0 << 120.0;
        QTest::newRow("low") << -3 << 0 << 5.0 << 10.0;
    }
    void dotStyleAndSizeAreClamped()
    {
        QFETCH(int, style);
        QFETCH(int, storedStyle);
        QFETCH(double, percent);
        QFETCH(double, storedPercent);
        Fixture f{LinearBarcode};
        auto* b = static_cast<MarkBarcode*>(f.doc.findById(f.id));
        // Starts from the opposite style (0 when 1 is expected) so that the first call is a real
        // change. The 60 percent below differs from both limits for the same reason.
        b->setDotStyle(1 - storedStyle);
        b->setDotSizePercent(60);
        QVERIFY(f.doc.executor()->setBarcodeDotStyle(f.id, style));
        QCOMPARE(b->dotStyle(), storedStyle);
        // Repeating the same out-of-range value is refused, so the comparison must use the clamped
        // value. Comparing the raw 7 with the stored 1 would record a step that changes nothing.
        QVERIFY(!f.doc.executor()->setBarcodeDotStyle(f.id, style));
        QVERIFY(f.doc.executor()->setBarcodeDotSizePercent(f.id, percent));
        QCOMPARE(b->dotSizePercent(), storedPercent);
        QVERIFY(!f.doc.executor()->setBarcodeDotSizePercent(f.id, percent));
    }

    void barcodeNumberingTextDuringAJob()
    {
        Fixture f{LinearBarcode};
        auto* b = static_cast<MarkBarcode*>(f.doc.findById(f.id));
        // A locked barcode in a document that is not editable would refuse an ordinary edit. The
        // numbering call must get through both, since the content has to advance while a job runs.
        b->setLocked(true);
        f.doc.setEditable(false);
        ForeignLockHolder holder(f.doc);
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(f.doc.executor()->setBarcodeTextForNumbering(f.id, "0001"));
        QVERIFY(!f.doc.executor()->setBarcodeTextForNumbering(f.id, "0001"));
        QCOMPARE(b->text(), QString("0001"));
        // Two calls but one signal, as the second call brought the same content and returned
        // false.
        QCOMPARE(changed.count(), 1);
        // The fixture sets a 200 ms geometry debounce, yet no rebuild may be left waiting once the
        // call returns.
        QVERIFY(!f.doc.hasPendingGeometryRebuilds());
        QCOMPARE(f.doc.executor()->undoStack()->count(), 0);
    }

    void deletingABarcodeTakesItsCustomText()
    {
        MarkDocument doc;
        LinkedPair pair(doc);
        // The ids are read first because the pair's pointers must not be used after the removal.
        const quint64 barcodeId = pair.barcode->id();
        const quint64 textId = pair.text->id();
        CommandExecutor* ex = doc.executor();
        // The result counts the linked text along with the barcode, although just one id was
        // passed. The undo name carries the same number.
        QCOMPARE(ex->removeObject(barcodeId), 2);
        QVERIFY(!doc.findById(textId));
        QCOMPARE(ex->undoStack()->undoText(), QString("删除 2 个对象"));
        QVERIFY(ex->undo());
        QVERIFY(doc.findById(barcodeId) && doc.findById(textId));
    }

    void deletingOnlyTheCustomTextClearsTheBarcodesCustomMode()
    {
        MarkDocument doc;
        LinkedPair pair(doc);
        MarkBarcode* barcode = pair.barcode;
        const quint64 textId = pair.text->id();
        CommandExecutor* ex = doc.executor();
        // The count is 1 because the barcode is altered, not removed.
        QCOMPARE(ex->removeObject(textId), 1);
        QCOMPARE(barcode->hrtMode(), MarkBarcode::HrtBuiltIn);
        QCOMPARE(barcode->customHrtTextId(), quint64(0));
        QUndoStack* stack = ex->undoStack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), QString("删除 1 个对象"));
        const QUndoCommand* macro = stack->command(0);
        // The link is cleared first and the text deleted second. Undo runs the children in
        // reverse, so the text is back in the document before the barcode names it again.
        QCOMPARE(macro->childCount(), 2);
        QCOMPARE(macro->child(0)->text(), QString("清除自定义 HRT"));
        QCOMPARE(macro->child(1)->text(), QString("删除"));

        QVERIFY(ex->undo());
        QVERIFY(doc.findById(textId));
        QCOMPARE(barcode->hrtMode(), MarkBarcode::HrtBoth);
        QCOMPARE(barcode->customHrtTextId(), textId);
    }

    void recordingABarcodeRecordsItsCustomText()
    {
        MarkDocument doc;
        LinkedPair pair(doc);
        // A start position other than the default makes a restored text distinguishable from one
        // that was merely reset to (0, 0).
        pair.text->setPosition({1, 1});
        ChangeRecorder rec(&doc, doc.executor()->undoStack(), "两者");
        // Must come before the moves, since it takes the state that undo returns to. The text's id
        // is never passed, so its return to (1, 1) shows that recording the barcode covered it
        // too.
        rec.record(pair.barcode->id());
        pair.barcode->setPosition({5, 5});
        pair.text->setPosition({6, 6});
        QVERIFY(rec.commit());
        QVERIFY(doc.executor()->undo());
        QCOMPARE(pair.barcode->position(), QPointF(0, 0));
        QCOMPARE(pair.text->position(), QPointF(1, 1));
    }
};

QTEST_MAIN(TestBarcodeSetters)
#include "tst_barcodesetters.moc"
