// The executor's text setters and the numbering text setter.

#include "commandtestsupport.h"
#include "numbering/numberingconfig.h"
#include "objects/texttesthelpers.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

using TextSetter = std::function<bool(CommandExecutor*, quint64)>;

// A document holding one text "AB" at 20 pixels, vector or bitmap. The document owns the text and
// the fixture keeps a plain pointer to it. The merge clock captures the fixture's address, so a
// fixture must not be copied or moved.
struct TextFixture
{
    MarkDocument doc;
    MarkText* text = nullptr;
    qint64 now = 0;

    explicit TextFixture(bool bitmap = false)
    {
        // Tests that need the geometry rebuild to be deferred raise this to 200 after
        // construction.
        doc.setGeometryDebounceMs(0);
        // Each reading is 10000 later than the last (10000, 20000 and so on), so edits made in
        // quick succession do not look close in time and are not merged for that reason.
        doc.executor()->setMergeClock([this] { return now += 10000; });
        auto t = std::make_unique<MarkText>();
        t->setFontSpec(TextTest::dejaVuSpec(20));
        t->setText("AB");
        t->setIsBitmap(bitmap);
        t->setPosition({40, 30});
        // The pointer has to be taken before the move below, which leaves t empty.
        text = t.get();
        // Added on the document directly rather than through the executor, so the undo stack is
        // still empty when a test starts counting steps.
        doc.addObject(std::move(t));
    }
};

} // namespace

// Lets a std::function be stored in a test data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(TextSetter)

class TestTextSetters : public QObject
{
    Q_OBJECT
private slots:
    // One row per setter with the undo text it must record. Each value differs from what the
    // fixture's text holds, because an unchanged value would be refused. The bitmap column picks
    // the kind of text the setter needs: dot spacing, for instance, is refused on a vector text.
    void undoTexts_data()
    {
        QTest::addColumn<TextSetter>("setter");
        QTest::addColumn<bool>("bitmap");
        QTest::addColumn<QString>("undoText");
        // Taking the setter as a TextSetter parameter converts each lambda to the column's type
        // before it is streamed. The undo texts are UTF-8 literals, hence fromUtf8.
        auto row = [](const char* name, bool bitmap, const char* text, TextSetter s) {
            QTest::newRow(name) << s << bitmap << QString::fromUtf8(text);
        };
        row("text", false, "修改文字", [](CommandExecutor* ex, quint64 id) { return ex->setText(id, "XY"); });
        row("font spec", false, "修改字体", [](CommandExecutor* ex, quint64 id) { return ex->setFontSpec(id, TextTest::dejaVuSpec(30)); });
        row("font", false, "修改字体", [](CommandExecutor* ex, quint64 id) { return ex->setFont(id, TextTest::dejaVu(25)); });
        row("pixel size", false, "修改字号", [](CommandExecutor* ex, quint64 id) { return ex->setTextPixelSize(id, 40); });
        row("numbering", false, "修改跳号配置", [](CommandExecutor* ex, quint64 id) {
            NumberingConfig c;
            c.enabled = true;
            return ex->setNumberingConfig(id, c);
        });
        row("char spacing", false, "修改字间距", [](CommandExecutor* ex, quint64 id) { return ex->setTextCharSpacing(id, 1.5); });
        row("line spacing", false, "修改行/列间距", [](CommandExecutor* ex, quint64 id) { return ex->setTextLineSpacing(id, 4); });
        row("align", false, "修改对齐方式", [](CommandExecutor* ex, quint64 id) { return ex->setTextTextAlign(id, 2); });
        row("spacing mode", false, "修改字间距基准", [](CommandExecutor* ex, quint64 id) { return ex->setTextCharSpacingMode(id, 1); });
        row("strict baseline", false, "修改严格对齐", [](CommandExecutor* ex, quint64 id) { return ex->setTextStrictBaselineAlign(id, false); });
        row("per-char fill", false, "修改文字填充模式", [](CommandExecutor* ex, quint64 id) { return ex->setTextPerCharFill(id, true); });
        row("layout", false, "修改排布方向", [](CommandExecutor* ex, quint64 id) { return ex->setTextLayoutMode(id, 2); });
        row("vertical", false, "修改文字方向", [](CommandExecutor* ex, quint64 id) { return ex->setTextVertical(id, true); });
        row("arc diameter", false, "修改圆弧直径", [](CommandExecutor* ex, quint64 id) { return ex->setTextArcDiameter(id, 60); });
        row("arc base", false, "修改基准角度", [](CommandExecutor* ex, quint64 id) { return ex->setTextArcBaseAngle(id, 45); });
        row("arc limit", false, "限制角度范围", [](CommandExecutor* ex, quint64 id) { return ex->setTextArcLimitAngle(id, true); });
        row("arc total", false, "修改角度范围", [](CommandExecutor* ex, quint64 id) { return ex->setTextArcTotalAngle(id, 120); });
        row("to bitmap", false, "文字转位图", [](CommandExecutor* ex, quint64 id) { return ex->setTextIsBitmap(id, true); });
        // The same setter as in the row above, but the undo text depends on the direction, so this
        // row starts from a bitmap text.
        row("to vector", true, "文字转矢量", [](CommandExecutor* ex, quint64 id) { return ex->setTextIsBitmap(id, false); });
        row("dot spacing h", true, "文字水平点间距", [](CommandExecutor* ex, quint64 id) { return ex->setTextDotSpacingH(id, 0.1); });
        row("dot spacing v", true, "文字垂直点间距", [](CommandExecutor* ex, quint64 id) { return ex->setTextDotSpacingV(id, 0.1); });
        row("bidirectional", true, "文字双向打标", [](CommandExecutor* ex, quint64 id) { return ex->setTextBidirectional(id, true); });
        row("vertical scan", true, "文字垂直扫描", [](CommandExecutor* ex, quint64 id) { return ex->setTextVerticalScan(id, true); });
        row("long side", true, "文字位图长边", [](CommandExecutor* ex, quint64 id) { return ex->setTextLongSideMM(id, 33); });
        row("source px", true, "文字源像素长边", [](CommandExecutor* ex, quint64 id) { return ex->setTextSourceLongSidePx(id, 300); });
        row("bitmap outline", true, "文字位图描边", [](CommandExecutor* ex, quint64 id) { return ex->setTextBitmapFill(id, false); });
        row("scan optimize", true, "文字扫描优化", [](CommandExecutor* ex, quint64 id) { return ex->setTextScanOptimize(id, true); });
    }
    // Runs one setter and expects exactly one undo step with the right text. The whole captured
    // state is compared after the undo, not just the edited property, so a side effect that the
    // step failed to record would show up too.
    void undoTexts()
    {
        QFETCH(TextSetter, setter);
        QFETCH(bool, bitmap);
        QFETCH(QString, undoText);
        TextFixture f(bitmap);
        const ObjectState original = f.text->captureState();
        QVERIFY(setter(f.doc.executor(), f.text->id()));
        QCOMPARE(f.doc.executor()->undoStack()->count(), 1);
        QCOMPARE(f.doc.executor()->undoStack()->undoText(), undoText);
        QVERIFY(f.doc.executor()->undo());
        QVERIFY(f.text->captureState() == original);
        QVERIFY(!setter(f.doc.executor(), 0)); // no such object
    }

    // Setter calls that must return false: the value equals the current one, is out of range, or
    // does not apply to this kind of text.
    void unchangedOrRefusedValuesRecordNothing_data()
    {
        QTest::addColumn<TextSetter>("setter");
        QTest::addColumn<bool>("bitmap");
        // The explicit TextSetter is needed because the streamed type must match the column type,
        // and a bare lambda has a type of its own.
        QTest::newRow("same text") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setText(id, "AB"); }) << false;
        // The base value is set on the object itself, which records no undo step. Adding 1e-14 to
        // 0.5 is a relative difference of 2e-14, which must count as no change. This direct edit
        // happens while the test's spy is listening, so the test depends on the deferred rebuild
        // not having run yet.
        QTest::newRow("spacing within the fuzzy rule") << TextSetter([](CommandExecutor* ex, quint64 id) {
            static_cast<MarkText*>(ex->document()->findById(id))->setCharSpacing(0.5);
            return ex->setTextCharSpacing(id, 0.5 + 1e-14);
        }) << false;
        QTest::newRow("pixel size 0") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextPixelSize(id, 0); }) << false;
        QTest::newRow("same pixel size") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextPixelSize(id, 20); }) << false;
        QTest::newRow("same font") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setFontSpec(id, TextTest::dejaVuSpec(20)); }) << false;
        QTest::newRow("same numbering") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setNumberingConfig(id, NumberingConfig()); }) << false;
        QTest::newRow("horizontal is not vertical") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextVertical(id, false); }) << false;
        QTest::newRow("dot spacing of a vector text") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextDotSpacingH(id, 0.2); }) << false;
        QTest::newRow("long side of a vector text") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextLongSideMM(id, 50); }) << false;
        // Uses a bitmap text so that the refusal comes from the value -1 and not from the kind of
        // text, as it does in the row above.
        QTest::newRow("non-positive long side") << TextSetter([](CommandExecutor* ex, quint64 id) { return ex->setTextLongSideMM(id, -1); }) << true;
    }
    void unchangedOrRefusedValuesRecordNothing()
    {
        QFETCH(TextSetter, setter);
        QFETCH(bool, bitmap);
        TextFixture f(bitmap);
        f.doc.setGeometryDebounceMs(200); // a rebuild would report on its own
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(!setter(f.doc.executor(), f.text->id()));
        QCOMPARE(f.doc.executor()->undoStack()->count(), 0);
        QCOMPARE(changed.count(), 0);
    }

    // The id is valid here but belongs to a rectangle. The setters must find out that the object
    // is not a text and return false, just as they do for an unknown id.
    void textSettersLeaveOtherObjectsAlone()
    {
        MarkDocument doc;
        TestObject* shape = addRect(doc, {0, 0, 1, 1});
        CommandExecutor* ex = doc.executor();
        QVERIFY(!ex->setText(shape->id(), "x"));
        QVERIFY(!ex->setFontSpec(shape->id(), TextTest::dejaVuSpec(20)));
        QVERIFY(!ex->setTextLayoutMode(shape->id(), 1));
        QVERIFY(!ex->setTextForNumbering(shape->id(), "x"));
        QCOMPARE(ex->undoStack()->count(), 0);
    }

    // The vertical flag is a view on the layout mode, which has more than two values. Clearing it
    // on an arc text changes nothing, since an arc is already not vertical, and must not turn the
    // arc into another layout. Setting it replaces Arc with Vertical.
    void verticalFlagAgainstTheArcLayout()
    {
        TextFixture f;
        CommandExecutor* ex = f.doc.executor();
        QVERIFY(ex->setTextLayoutMode(f.text->id(), MarkText::Arc));
        QVERIFY(!ex->setTextVertical(f.text->id(), false));
        QVERIFY(ex->setTextVertical(f.text->id(), true));
        QCOMPARE(f.text->layoutMode(), MarkText::Vertical);
    }

    void arcSettersKeepTheArcCentre()
    {
        TextFixture f;
        CommandExecutor* ex = f.doc.executor();
        // Layout and rotation are set on the object directly, so the four setter calls below
        // account for the whole undo stack. The rotation makes the test stricter: a shift of the
        // centre in local coordinates has to be turned by 30 degrees before it can correct the
        // position.
        f.text->setLayoutMode(MarkText::Arc);
        f.text->setRotation(30);
        const QPointF centre = f.text->worldTransform().map(f.text->arcCenterLocal());
        const QPointF position = f.text->position();
        QVERIFY(ex->setTextArcDiameter(f.text->id(), 40));
        QVERIFY(ex->setTextArcBaseAngle(f.text->id(), 10));
        QVERIFY(ex->setTextArcTotalAngle(f.text->id(), 200));
        QVERIFY(ex->setTextArcLimitAngle(f.text->id(), true));
        const QPointF after = f.text->worldTransform().map(f.text->arcCenterLocal());
        QVERIFY(std::abs(after.x() - centre.x()) < 1e-9 && std::abs(after.y() - centre.y()) < 1e-9);
        // Each setter corrects the position within its own step. Four undos therefore bring back
        // both the starting diameter of 100 and the exact position.
        QCOMPARE(ex->undoStack()->count(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY(ex->undo());
        QCOMPARE(f.text->arcDiameter(), 100.0);
        QCOMPARE(f.text->position(), position);
    }

    // Setting the text for numbering is the exception to the editing rule: it works on a locked
    // text, in a document that is not editable, while another holder has the document's lock. It
    // reports one change and leaves no undo step.
    void numberingTextChangesALockedTextDuringAJob()
    {
        TextFixture f;
        f.doc.setGeometryDebounceMs(200); // as in the application: the rebuild is deferred
        f.text->setLocked(true);
        f.doc.setEditable(false);
        ForeignLockHolder holder(f.doc); // a job's capture
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        CommandExecutor* ex = f.doc.executor();
        QVERIFY(ex->setTextForNumbering(f.text->id(), "007"));
        // The same text again is refused, so the change count below stays at 1.
        QVERIFY(!ex->setTextForNumbering(f.text->id(), "007"));
        QCOMPARE(f.text->text(), QString("007"));
        QCOMPARE(changed.count(), 1);
        // Although rebuilds are deferred by 200 ms, the geometry is already valid and nothing is
        // pending: this setter rebuilds at once instead of leaving work for later.
        QVERIFY(f.text->isGeometryCacheValid());
        QVERIFY(!f.doc.hasPendingGeometryRebuilds());
        QCOMPARE(ex->undoStack()->count(), 0);
    }

    // Crosses four setters with three conditions, 12 rows in all. Every value would be accepted on
    // an unrestricted text, so a refusal can only come from the condition.
    void textSettersFollowTheEditingRule_data()
    {
        QTest::addColumn<TextSetter>("setter");
        QTest::addColumn<int>("condition");
        const QList<QPair<const char*, TextSetter>> setters = {
            {"text", [](CommandExecutor* ex, quint64 id) { return ex->setText(id, "XY"); }},
            {"arc diameter", [](CommandExecutor* ex, quint64 id) { return ex->setTextArcDiameter(id, 60); }},
            {"to bitmap", [](CommandExecutor* ex, quint64 id) { return ex->setTextIsBitmap(id, true); }},
            {"numbering config", [](CommandExecutor* ex, quint64 id) {
                 NumberingConfig c;
                 c.prefix = "SN";
                 return ex->setNumberingConfig(id, c);
             }},
        };
        // The index of a name is the condition number that the test branches on, so the order here
        // and the order of the branches must stay the same.
        const char* conditions[] = {"not editable", "lock held by another thread", "text locked"};
        for (const auto& [name, setter] : setters) {
            for (int c = 0; c < 3; ++c)
                QTest::addRow("%s / %s", name, conditions[c]) << setter << c;
        }
    }
    void textSettersFollowTheEditingRule()
    {
        QFETCH(TextSetter, setter);
        QFETCH(int, condition);
        TextFixture f;
        // Declared outside the branches so that the lock is still held when the setter runs.
        std::unique_ptr<ForeignLockHolder> holder;
        if (condition == 0)
            f.doc.setEditable(false);
        else if (condition == 1)
            holder = std::make_unique<ForeignLockHolder>(f.doc);
        else
            f.text->setLocked(true);
        // Taken after the condition is applied, because locking the text is itself a change to the
        // document.
        const QByteArray before = documentFingerprint(f.doc);
        QSignalSpy changed(&f.doc, &MarkDocument::objectChanged);
        QVERIFY(!setter(f.doc.executor(), f.text->id()));
        QCOMPARE(documentFingerprint(f.doc), before);
        QCOMPARE(changed.count(), 0);
    }
};

// Creates a GUI application object, which Qt requires before fonts can be used.
QTEST_MAIN(TestTextSetters)
#include "tst_textsetters.moc"
