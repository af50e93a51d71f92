// The barcode property bundle, the human-readable-text modes and the custom
// text object linked to its barcode.

#include "commandtestsupport.h"
#include "fonts/fontspec.h"
#include "numbering/numberingconfig.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int kCode128 = 20;

// Test bed with one barcode whose position, rotation and layer are all set, so that a linked text
// which ignored one of them would show up. The object setters used here act directly and leave no
// undo step, so a test starts with an empty stack.
struct Fixture
{
    MarkDocument doc;
    MarkBarcode* barcode = nullptr;
    qint64 now = 0;

    Fixture()
    {
        doc.setGeometryDebounceMs(200);
        // Each reading of the clock is 10000 further on than the last (10000, 20000, ...), so two
        // edits in a row look far apart to the merge logic. The lambda captures this, so a Fixture
        // must stay at one address.
        doc.executor()->setMergeClock([this] { return now += 10000; });
        auto b = std::make_unique<MarkBarcode>();
        b->setBarcodeParams("12345", kCode128, 2, false, false);
        b->setPosition({20, 30});
        b->setRotation(90);
        b->setLayerId(6);
        // The raw pointer is taken before the move, since b is null afterwards. The document owns
        // the barcode, and the pointer is valid while the barcode lives there.
        barcode = b.get();
        doc.addObject(std::move(b));
    }

    CommandExecutor* ex() { return doc.executor(); }
    QUndoStack* stack() { return doc.executor()->undoStack(); }
    // Looks the text up afresh by the id stored on the barcode. Gives null when the id finds
    // nothing or names an object of another class.
    MarkText* linked() { return dynamic_cast<MarkText*>(doc.findById(barcode->customHrtTextId())); }
    int textCount() const
    {
        int n = 0;
        // Hidden texts count too, because visibility is not looked at.
        for (const auto& o : doc.objects())
            n += dynamic_cast<const MarkText*>(o.get()) ? 1 : 0;
        return n;
    }
};

} // namespace

class TestBarcodeBundle : public QObject
{
    Q_OBJECT

private slots:
    void customModeCreatesLinkedText()
    {
        Fixture f;
        // The mode is a pair of bits: 1 is the built-in text and 2 the custom text, so 3 is both
        // and 0 neither.
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtCustomText);
        MarkText* text = f.linked();
        QVERIFY(text);
        QCOMPARE(text->name(), QStringLiteral("HRT"));
        QCOMPARE(text->sourceBarcodeId(), f.barcode->id());
        QCOMPARE(text->text(), QStringLiteral("12345"));
        QCOMPARE(text->layerId(), quint64(6));
        QCOMPARE(text->fontSpec().font.family(), QStringLiteral("Arial"));
        QCOMPARE(text->fontSpec().font.pixelSize(),
                 std::max(1, MarkText::pixelSizeForCapHeightMM(3.0, QStringLiteral("Arial"))));
        // The text sits 3.0 past the barcode's lower edge in the barcode's own coordinates.
        // Mapping through the world transform matters because the fixture is turned by 90 degrees,
        // so a plain offset in y would land elsewhere.
        const QPointF expected =
            f.barcode->worldTransform().map(QPointF(0, f.barcode->localBounds().bottom() + 3.0));
        QCOMPARE(text->position(), expected);
        QVERIFY(f.barcode->dependentObjectIds().contains(text->id()));
        // Creating the text and changing the mode must be a single step, or one undo would leave a
        // text without its mode.
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("条码 HRT 设置"));

        // The id is copied because undo takes the text out of the document, after which the
        // pointer must not be used. Redo has to bring back the same id, or the barcode's link
        // would name nothing.
        const quint64 textId = text->id();
        QVERIFY(f.ex()->undo());
        QVERIFY(!f.doc.findById(textId));
        QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtNone);
        QCOMPARE(f.barcode->customHrtTextId(), quint64(0));
        QVERIFY(f.ex()->redo());
        QCOMPARE(f.barcode->customHrtTextId(), textId);
        QVERIFY(f.doc.findById(textId));
    }

    void switchingOffHidesAndSwitchingOnShowsTheSameText()
    {
        Fixture f;
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        const quint64 textId = f.barcode->customHrtTextId();
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 1));
        QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtBuiltIn);
        // Leaving custom mode keeps the text object and its link, which is what lets the next
        // switch show it again without creating another.
        QVERIFY(f.doc.findById(textId));
        QVERIFY(!f.doc.findById(textId)->isVisible());
        // Counted while the text is hidden, so the count is already 1. A second text made by the
        // switch back would give 2.
        const int texts = f.textCount();
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        QCOMPARE(f.barcode->customHrtTextId(), textId);
        QVERIFY(f.doc.findById(textId)->isVisible());
        QCOMPARE(f.textCount(), texts);
        // Undo hides it again.
        QVERIFY(f.ex()->undo());
        QVERIFY(!f.doc.findById(textId)->isVisible());
        QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtBuiltIn);
    }

    // A switch that changes nothing records nothing and, opening no macro,
    // keeps the redo history.
    void sameModeChangesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("custom") << 2;
        QTest::newRow("both") << 3;
    }
    void sameModeChangesNothing()
    {
        QFETCH(int, mode);
        Fixture f;
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), mode));
        // Moving and undoing leaves one step to redo. A new push would drop that step and could
        // leave count() unchanged, since count() includes undone steps; canRedo() is the check
        // that would notice.
        QVERIFY(f.ex()->setPosition(f.barcode->id(), {1, 2}));
        QVERIFY(f.ex()->undo());
        const int count = f.stack()->count();
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(!f.ex()->setBarcodeHrtMode(f.barcode->id(), mode));
        QCOMPARE(f.stack()->count(), count);
        QVERIFY(f.ex()->canRedo());
        QCOMPARE(changed.count(), 0);
    }

    void customIdNamingAShapeIsReplaced()
    {
        Fixture f;
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 5, 5));
        const quint64 shapeId = f.doc.addObject(std::move(shape));
        // Points the link at an object that exists but is not a text, so finding the id is not
        // enough to reuse it. A new text must be made and the shape left in the document.
        f.barcode->setCustomHrtTextId(shapeId);
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        QVERIFY(f.barcode->customHrtTextId() != shapeId);
        QVERIFY(f.linked());
        QVERIFY(f.doc.findById(shapeId));
    }

    void hrtModeRefusals()
    {
        Fixture f;
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 5, 5));
        const quint64 shapeId = f.doc.addObject(std::move(shape));
        QVERIFY(!f.ex()->setBarcodeHrtMode(shapeId, 2));
        QVERIFY(!f.ex()->applyBarcodeProps(shapeId, {{"text", "9"}}));
        // The three refusals are tried one at a time: wrong class, locked object, then a document
        // that is not editable. The lock is released before the last so that it cannot be the
        // cause.
        f.barcode->setLocked(true);
        QVERIFY(!f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        QVERIFY(!f.ex()->applyBarcodeProps(f.barcode->id(), {{"text", "9"}}));
        f.barcode->setLocked(false);
        f.doc.setEditable(false);
        QVERIFY(!f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        QVERIFY(!f.ex()->applyBarcodeProps(f.barcode->id(), {{"text", "9"}}));
        QCOMPARE(f.stack()->count(), 0);
        QCOMPARE(f.barcode->text(), QStringLiteral("12345"));
    }

    void bundleWithBothModesIsOneStep()
    {
        Fixture f;
        const ObjectState before = f.barcode->captureState();
        // QVariantMap iterates in key order, so "hrtMode" comes before "text" however the braces
        // list them. The linked text must still end up with the new content, 777.
        QVERIFY(f.ex()->applyBarcodeProps(f.barcode->id(), {{"hrtMode", 3}, {"text", "777"}}));
        QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtBoth);
        QVERIFY(f.linked());
        QCOMPARE(f.linked()->text(), QStringLiteral("777"));
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("修改条码属性"));
        const quint64 textId = f.barcode->customHrtTextId();
        QVERIFY(f.ex()->undo());
        QVERIFY(f.barcode->captureState() == before);
        QVERIFY(!f.doc.findById(textId));
    }

    void bundleAppliesWithoutSingleSetterGuards_data()
    {
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("check");
        // The single setter refuses this on a vector barcode, as tst_barcodesetters.cpp checks;
        // the bundle applies it.
        QTest::newRow("dot spacing of a vector barcode") << QVariantMap{{"dotSpacingH", 0.05}} << "dotSpacingH";
        QTest::newRow("numbering start only") << QVariantMap{{"numbering", QVariantMap{{"start", 100}}}} << "start";
        QTest::newRow("built-in bit only") << QVariantMap{{"hrtMode", 1}} << "builtIn";
        QTest::newRow("scale and symbology") << QVariantMap{{"scale", 3}, {"symbology", 58}} << "symbol";
    }
    void bundleAppliesWithoutSingleSetterGuards()
    {
        QFETCH(QVariantMap, props);
        QFETCH(QString, check);
        Fixture f;
        const NumberingConfig numbering = f.barcode->numberingConfig();
        QVERIFY(f.ex()->applyBarcodeProps(f.barcode->id(), props));
        QCOMPARE(f.stack()->count(), 1);
        if (check == "dotSpacingH") {
            QCOMPARE(f.barcode->dotSpacingH(), 0.05);
        } else if (check == "start") {
            // The map names just the start value, so the other numbering fields must keep what
            // they held before the call.
            NumberingConfig expected = numbering;
            expected.startValue = 100;
            QVERIFY(f.barcode->numberingConfig() == expected);
        } else if (check == "builtIn") {
            QCOMPARE(f.barcode->hrtMode(), MarkBarcode::HrtBuiltIn);
            QVERIFY(!f.linked());
        } else {
            QCOMPARE(f.barcode->barcodeScale(), 3);
            QCOMPARE(f.barcode->symbology(), 58);
        }
    }

    void bundleOfCurrentValuesRecordsNothing()
    {
        Fixture f;
        // The bundle returns true although nothing changed, whereas setBarcodeHrtMode returns
        // false for the mode already set. A caller cannot read true as "a step was recorded".
        QVERIFY(f.ex()->applyBarcodeProps(f.barcode->id(), {{"text", "12345"}, {"hrtMode", 0}}));
        QCOMPARE(f.stack()->count(), 0);
    }

    void bundleToDetachedBarcode()
    {
        MarkBarcode barcode;
        barcode.setBarcodeParams("1", kCode128, 2, false, false);
        const ObjectState before = barcode.captureState();
        QVERIFY(!CommandExecutor::applyBarcodePropsTo(nullptr, {{"text", "2"}}));
        QVERIFY(!CommandExecutor::applyBarcodePropsTo(&barcode, {}));
        // Unknown keys are skipped without failing the call, and keys are case-sensitive: "Text"
        // does not set the content. A null barcode or an empty map does give false.
        QVERIFY(CommandExecutor::applyBarcodePropsTo(&barcode, {{"colour", "red"}, {"Text", "x"}}));
        QVERIFY(barcode.captureState() == before);
        // The map's hrtMode never sets the custom bit by itself.
        QVERIFY(CommandExecutor::applyBarcodePropsTo(&barcode, {{"text", "42"}, {"hrtMode", 2}, {"hrtTextGap", 3.0}}));
        QCOMPARE(barcode.text(), QStringLiteral("42"));
        QCOMPARE(barcode.hrtMode(), MarkBarcode::HrtNone);
        QCOMPARE(barcode.hrtTextGap(), 3.0);
    }

    // The snapshot restores the barcode's content directly; the linked text
    // must show (and lay out) the restored content.
    void undoingContentChangeRefreshesLinkedText()
    {
        Fixture f;
        QVERIFY(f.ex()->setBarcodeHrtMode(f.barcode->id(), 2));
        MarkText* text = f.linked();
        const double shortWidth = text->localPath().boundingRect().width();
        QVERIFY(shortWidth > 0);
        QVERIFY(f.ex()->setText(f.barcode->id(), "1234567890123"));
        const double longWidth = text->localPath().boundingRect().width();
        // The content grows from 5 to 13 characters, 2.6 times as many. The factor 1.5 leaves room
        // for glyphs of different widths.
        QVERIFY(longWidth > shortWidth * 1.5);

        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(f.ex()->undo());
        QCOMPARE(text->text(), QStringLiteral("12345"));
        // Looks for the text's own id among the signals instead of counting them, so signals for
        // other objects do not matter.
        QVERIFY(changed.contains(QVariantList{QVariant::fromValue(text->id())}));
        QCOMPARE(text->localPath().boundingRect().width(), shortWidth);
        QVERIFY(f.ex()->redo());
        QCOMPARE(text->localPath().boundingRect().width(), longWidth);
    }
};

// QTEST_MAIN creates the application object that font and text layout need. The .moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBarcodeBundle)
#include "tst_barcodebundle.moc"
