// Duplicate, paste and conversion to editable shapes: new ids, group members
// and barcode-text links among the copies, and one undo step each.

#include "commandtestsupport.h"
#include "objects/markbarcode.h"
#include "objects/markimage.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QSet>
#include <QtTest>

namespace {

constexpr int kCode128 = 20;

// Each test builds its own fixture, so ids, mark order and the undo stack start afresh. The merge
// clock captures `this`, so the fixture must stay at its address while the executor can still ask
// for the time.
struct Fixture
{
    MarkDocument doc;
    qint64 now = 0;

    Fixture()
    {
        doc.setGeometryDebounceMs(200);
        // Each reading is 10000 later than the one before. Steps that could merge when close in
        // time therefore look far apart, and the exact stack counts below hold.
        doc.executor()->setMergeClock([this] { return now += 10000; });
    }

    CommandExecutor* ex() { return doc.executor(); }
    QUndoStack* stack() { return doc.executor()->undoStack(); }

    // Adds straight to the document, not through the executor, so the setup leaves no undo step.
    // The document owns the shape; the returned pointer only borrows it, which is why it is taken
    // before the move.
    MarkShape* shape(const QRectF& r, const QPointF& at)
    {
        auto s = std::make_unique<MarkShape>();
        s->setRect(r);
        s->setPosition(at);
        MarkShape* raw = s.get();
        doc.addObject(std::move(s));
        return raw;
    }

    // A barcode at `at` with its custom text 8 mm below, linked both ways.
    std::pair<MarkBarcode*, MarkText*> pair(const QPointF& at, const QString& content = "12345")
    {
        auto b = std::make_unique<MarkBarcode>();
        b->setBarcodeParams(content, kCode128, 2, false, false);
        b->setPosition(at);
        MarkBarcode* barcode = b.get();
        doc.addObject(std::move(b));
        auto t = std::make_unique<MarkText>();
        t->setPosition(at + QPointF(0, 8));
        t->setName("caption");
        MarkText* text = t.get();
        doc.addObject(std::move(t));
        // The links hold ids, and both objects get theirs on being added, so linking has to wait
        // until both are in the document.
        text->setSourceBarcodeId(barcode->id());
        barcode->setCustomHrtTextId(text->id());
        barcode->setHrtMode(MarkBarcode::HrtCustomText);
        return {barcode, text};
    }

    // Tells copies from originals by id alone, in document order. `before` must come from ids()
    // just ahead of the call under test; objects added in between would count as copies too.
    QList<MarkObject*> newObjects(const QSet<quint64>& before) const
    {
        QList<MarkObject*> out;
        for (const auto& o : doc.objects()) {
            if (!before.contains(o->id()))
                out.append(o.get());
        }
        return out;
    }

    QSet<quint64> ids() const
    {
        QSet<quint64> out;
        for (const auto& o : doc.objects())
            out.insert(o->id());
        return out;
    }
};

template<typename T>
QList<T*> ofClass(const QList<MarkObject*>& objects)
{
    QList<T*> out;
    for (MarkObject* o : objects) {
        if (auto* t = dynamic_cast<T*>(o))
            out.append(t);
    }
    return out;
}

// The clones belong to the returned vector and to no document. A paste takes the vector as const,
// so one clipboard can be pasted several times.
std::vector<std::unique_ptr<MarkObject>> clipboard(const QList<MarkObject*>& objects)
{
    std::vector<std::unique_ptr<MarkObject>> out;
    for (const MarkObject* o : objects)
        out.push_back(o->clone());
    return out;
}

QPointF centreOf(const QRectF& r)
{
    return QPointF(r.left() + 0.5 * r.width(), r.top() + 0.5 * r.height());
}

// Compares each axis on its own with an absolute tolerance of 1e-6, for points that went through
// transforms or rebuilt paths and may differ in the last bits.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in `_data` supplies the rows for the
// slot of the same name without the suffix.
class TestCloning : public QObject
{
    Q_OBJECT

private slots:
    void duplicateGroupCopiesMembers()
    {
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        MarkShape* b = f.shape(QRectF(0, 0, 4, 4), {30, 10});
        const quint64 groupId = f.ex()->groupObjects({a->id(), b->id()}, 0);
        const QRectF bounds = f.doc.findById(groupId)->worldPath().boundingRect();
        // Grouping pushed a step of its own. Dropping it lets the count of 1 below stand for the
        // duplication alone.
        f.ex()->clearHistory();
        const QSet<quint64> before = f.ids();

        const QList<quint64> copies = f.ex()->duplicateObjects({groupId}, {5, -2});
        QCOMPARE(copies.size(), 1);
        auto* group = dynamic_cast<MarkGroup*>(f.doc.findById(copies.first()));
        QVERIFY(group);
        QCOMPARE(group->parentGroupId(), quint64(0));
        QCOMPARE(group->children().size(), 2);
        // The copy must refer to live members by id, not carry snapshots of them.
        QVERIFY(group->childSnapshots().isEmpty());
        for (const quint64 child : group->children()) {
            QVERIFY(!before.contains(child));
            QCOMPARE(f.doc.findById(child)->parentGroupId(), group->id());
        }
        // The offset goes to the group only. Members keep their position, since the group's
        // transform already carries them; moving them as well would shift them twice, by (10, -4)
        // instead of (5, -2).
        QCOMPARE(f.doc.findById(group->children().at(0))->position(), a->position());
        QCOMPARE(group->worldPath().boundingRect(), bounds.translated(5, -2));
        // Three new objects: the group and its two members. The step's text still says 1, because
        // it counts what was selected, not what was made.
        QCOMPARE(f.newObjects(before).size(), 3);
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("复制 1 个对象"));
        QVERIFY(f.ex()->undo());
        QCOMPARE(f.ids(), before);
    }

    void duplicateBarcodeCopiesItsTextLinked()
    {
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        const QSet<quint64> before = f.ids();
        const QList<quint64> copies = f.ex()->duplicateObjects({barcode->id()}, {10, 0});
        // Only the selected barcode is reported, although two objects were made. The text's copy
        // has to be reached through the barcode copy's link.
        QCOMPARE(copies.size(), 1);
        auto* barcodeCopy = dynamic_cast<MarkBarcode*>(f.doc.findById(copies.first()));
        QVERIFY(barcodeCopy);
        auto* textCopy = dynamic_cast<MarkText*>(f.doc.findById(barcodeCopy->customHrtTextId()));
        QVERIFY(textCopy);
        QVERIFY(!before.contains(textCopy->id()));
        QCOMPARE(textCopy->sourceBarcodeId(), barcodeCopy->id());
        QCOMPARE(textCopy->parentGroupId(), quint64(0));
        // The text follows its barcode's offset: (10, 18) becomes (20, 18), which keeps it 8 mm
        // below the copy at (20, 10).
        QCOMPARE(textCopy->position(), text->position() + QPointF(10, 0));
        // A linked text takes its content from the barcode, so the copy must not have picked up a
        // text of its own.
        QCOMPARE(textCopy->ownText(), QString());
        QCOMPARE(barcodeCopy->position(), barcode->position() + QPointF(10, 0));
        // The originals must still point at each other. Relinking has to touch the copies only.
        QCOMPARE(barcode->customHrtTextId(), text->id());
        QCOMPARE(text->sourceBarcodeId(), barcode->id());
        QCOMPARE(f.newObjects(before).size(), 2);
        // Copies go to the end of the marking order.
        QVERIFY(textCopy->markOrder() > text->markOrder());
        QVERIFY(barcodeCopy->markOrder() > text->markOrder());
    }

    void duplicateBarcodeInGroupCopiesItsTextUnmoved()
    {
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        MarkShape* other = f.shape(QRectF(0, 0, 5, 5), {40, 0});
        const quint64 groupId = f.ex()->groupObjects({barcode->id(), other->id()}, 0);
        const QSet<quint64> before = f.ids();
        const QList<quint64> copies = f.ex()->duplicateObjects({groupId}, {0, 25});
        QCOMPARE(copies.size(), 1);
        const QList<MarkObject*> made = f.newObjects(before);
        // Four objects: the group, its barcode, its shape, and the text, which is copied although
        // it lies outside the group.
        QCOMPARE(made.size(), 4);
        const QList<MarkText*> texts = ofClass<MarkText>(made);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->parentGroupId(), quint64(0));
        // The offset moved the group, not its members, and the text is no member. Its copy
        // therefore stays exactly on the original at (10, 18), while the barcode copy moves by 25
        // with its group.
        QCOMPARE(texts.first()->position(), text->position());
        auto* barcodeCopy = dynamic_cast<MarkBarcode*>(f.doc.findById(texts.first()->sourceBarcodeId()));
        QVERIFY(barcodeCopy);
        QCOMPARE(barcodeCopy->parentGroupId(), copies.first());
        QCOMPARE(barcodeCopy->customHrtTextId(), texts.first()->id());
    }

    void duplicateLinkedTextAloneMakesPlainText()
    {
        Fixture f;
        auto [barcode, text] = f.pair({10, 10}, "ABC-7");
        const QList<quint64> copies = f.ex()->duplicateObjects({text->id()}, {1, 1});
        QCOMPARE(copies.size(), 1);
        auto* copy = dynamic_cast<MarkText*>(f.doc.findById(copies.first()));
        // With no barcode copied alongside, a link would tie a second text to the original
        // barcode. The copy gets link 0 instead and takes the content shown at that moment as its
        // own.
        QCOMPARE(copy->sourceBarcodeId(), quint64(0));
        QCOMPARE(copy->text(), QStringLiteral("ABC-7"));
        QCOMPARE(barcode->customHrtTextId(), text->id());
    }

    void duplicateSkipsLockedButCountsThem()
    {
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 5, 5), {0, 0});
        MarkShape* b = f.shape(QRectF(0, 0, 5, 5), {20, 0});
        a->setLocked(true);
        // Three ids are listed: a locked object, a free one and an unknown one. One is copied,
        // from (20, 0) to (23, 3), yet the step's text says 2, since the locked object counts and
        // the unknown id does not.
        const QList<quint64> copies = f.ex()->duplicateObjects({a->id(), b->id(), 999}, {3, 3});
        QCOMPARE(copies.size(), 1);
        QCOMPARE(f.doc.findById(copies.first())->position(), QPointF(23, 3));
        QCOMPARE(f.stack()->undoText(), QStringLiteral("复制 2 个对象"));

        // Nothing to copy: no step, the redo history stays.
        QVERIFY(f.ex()->undo());
        // Pushing even an empty step would discard what can be redone, so the executor has to find
        // out that nothing can be copied before it touches the stack.
        QVERIFY(f.ex()->duplicateObjects({a->id(), 999}, {3, 3}).isEmpty());
        QVERIFY(f.ex()->canRedo());
        // In a document that is not editable even the free object is refused.
        f.doc.setEditable(false);
        QVERIFY(f.ex()->duplicateObjects({b->id()}, {3, 3}).isEmpty());
    }

    // The text of a copied barcode comes once, linked, however the two were
    // selected; the shared clone step gives arrays and mirror the same.
    void duplicateCopiesCustomTextOnce_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("barcode then text") << 0;
        QTest::newRow("text then barcode") << 1;
        QTest::newRow("group holding both") << 2;
        QTest::newRow("group holding the barcode, text beside") << 3;
    }
    void duplicateCopiesCustomTextOnce()
    {
        QFETCH(int, layout);
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        MarkShape* other = f.shape(QRectF(0, 0, 5, 5), {40, 0});
        // Taken in world coordinates before any grouping, because a member's own position is
        // relative to its group and could not be compared across the four layouts.
        const QPointF textWorld = text->worldTransform().map(QPointF(0, 0));
        QList<quint64> ids;
        switch (layout) {
        case 0: ids = {barcode->id(), text->id()}; break;
        case 1: ids = {text->id(), barcode->id()}; break;
        case 2: ids = {f.ex()->groupObjects({barcode->id(), text->id(), other->id()}, 0)}; break;
        case 3: ids = {f.ex()->groupObjects({barcode->id(), other->id()}, 0), text->id()}; break;
        }
        const QSet<quint64> before = f.ids();
        const QList<quint64> copies = f.ex()->duplicateObjects(ids, {0, 30});
        const QList<MarkObject*> made = f.newObjects(before);
        const QList<MarkText*> texts = ofClass<MarkText>(made);
        // Selecting the text and also reaching it through its barcode must not give two copies,
        // whichever of them comes first in the list.
        QCOMPARE(texts.size(), 1);
        const QList<MarkBarcode*> barcodes = ofClass<MarkBarcode>(made);
        QCOMPARE(barcodes.size(), 1);
        QCOMPARE(barcodes.first()->customHrtTextId(), texts.first()->id());
        QCOMPARE(texts.first()->sourceBarcodeId(), barcodes.first()->id());
        // The text must move by 30 exactly once. If it moved both as a selected object and along
        // with its barcode, it would end up 60 lower.
        QVERIFY(near(texts.first()->worldTransform().map(QPointF(0, 0)), textWorld + QPointF(0, 30)));
        // Every selected object has its copy listed.
        QCOMPARE(copies.size(), ids.size());
        // In layout 2 only the group was selected, so the text's copy is a member of the group
        // copy and is not looked for in the list.
        if (layout != 2)
            QVERIFY(copies.contains(texts.first()->id()));
    }

    void pasteRelinksListedPairsEveryTime()
    {
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        const auto clip = clipboard({barcode, text});
        // The second round pastes the same clones again. It passes only if the first paste left
        // the clipboard as it was and each paste gives new ids and links its own pair.
        for (int round = 0; round < 2; ++round) {
            const QSet<quint64> before = f.ids();
            const QList<quint64> copies = f.ex()->pasteObjects(clip, {100, 50}, -1);
            QCOMPARE(copies.size(), 2);
            const QList<MarkObject*> made = f.newObjects(before);
            QCOMPARE(made.size(), 2);
            // Copies come back in clipboard order, barcode first and text second.
            auto* b = dynamic_cast<MarkBarcode*>(f.doc.findById(copies.at(0)));
            auto* t = dynamic_cast<MarkText*>(f.doc.findById(copies.at(1)));
            QVERIFY(b && t);
            QCOMPARE(b->customHrtTextId(), t->id());
            QCOMPARE(t->sourceBarcodeId(), b->id());
            QCOMPARE(t->text(), QStringLiteral("12345"));
        }
        // One step for each paste; the pair itself was added to the document directly and left
        // none.
        QCOMPARE(f.stack()->count(), 2);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("粘贴 2 个对象"));
        // The clones came from this barcode, but pasting must not turn its link towards a pasted
        // text.
        QCOMPARE(barcode->customHrtTextId(), text->id());
    }

    // A pasted barcode never follows its link to the live text of the same
    // id: no extra copy, no orphan.
    void pasteDoesNotFollowLiveLink_data()
    {
        QTest::addColumn<bool>("withText");
        QTest::newRow("barcode and text listed") << true;
        QTest::newRow("barcode alone") << false;
    }
    void pasteDoesNotFollowLiveLink()
    {
        QFETCH(bool, withText);
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        const auto clip = withText ? clipboard({barcode, text}) : clipboard({barcode});
        const QSet<quint64> before = f.ids();
        const QList<quint64> copies = f.ex()->pasteObjects(clip, {0, 0}, -1);
        // The list has one copy for each clipboard object. With the barcode alone it holds 1 id
        // while the document gains 2 objects, so the added text is not reported.
        QCOMPARE(copies.size(), int(clip.size()));
        const QList<MarkObject*> made = f.newObjects(before);
        QCOMPARE(made.size(), 2);
        const QList<MarkText*> texts = ofClass<MarkText>(made);
        QCOMPARE(texts.size(), 1);
        auto* b = dynamic_cast<MarkBarcode*>(f.doc.findById(copies.first()));
        QCOMPARE(b->customHrtTextId(), texts.first()->id());
        QCOMPARE(texts.first()->sourceBarcodeId(), b->id());
        if (withText) {
            // The listed text's copy, where the text was beside its barcode.
            QCOMPARE(texts.first()->position() - b->position(), QPointF(0, 8));
            QCOMPARE(f.stack()->count(), 1);
        } else {
            // A new text of its own, made after the paste as a step of its own.
            QCOMPARE(texts.first()->name(), QStringLiteral("HRT"));
            QCOMPARE(f.stack()->count(), 2);
            QCOMPARE(f.stack()->undoText(), QStringLiteral("创建自定义 HRT"));
        }
    }

    void pasteCentresOnPoint_data()
    {
        QTest::addColumn<bool>("asGroup");
        QTest::newRow("two shapes") << false;
        QTest::newRow("one group") << true;
    }
    void pasteCentresOnPoint()
    {
        QFETCH(bool, asGroup);
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        MarkShape* b = f.shape(QRectF(0, 0, 10, 6), {40, 20});
        QList<MarkObject*> listed{a, b};
        if (asGroup)
            listed = {f.doc.findById(f.ex()->groupObjects({a->id(), b->id()}, 0))};
        const auto clip = clipboard(listed);
        const QList<quint64> copies = f.ex()->pasteObjects(clip, {100, 100}, -1);
        QCOMPARE(copies.size(), listed.size());
        QRectF united;
        // The copies are placed as one block, so the united bounds have to lie on the paste point,
        // not the bounds of each copy.
        for (const quint64 id : copies)
            united = united.isNull() ? f.doc.findById(id)->worldPath().boundingRect()
                                     : united.united(f.doc.findById(id)->worldPath().boundingRect());
        QVERIFY(near(centreOf(united), QPointF(100, 100)));
        // A rect is centred on its position: the shapes cover x from -5 to 5 and 35 to 45, y from
        // -5 to 5 and 17 to 23. Together that is 50 by 28, and the paste must keep their spacing.
        QCOMPARE(united.size(), QSizeF(50, 28));
    }

    void pasteWithoutExtentMovesByCentre()
    {
        Fixture f;
        auto line = std::make_unique<MarkShape>();
        // A horizontal line has bounds of zero height, so the clipboard has no area to centre.
        line->setLine(QLineF(0, 0, 10, 0));
        line->setPosition({7, 3});
        const auto clip = clipboard({line.get()});
        const QList<quint64> copies = f.ex()->pasteObjects(clip, {20, 30}, -1);
        QCOMPARE(copies.size(), 1);
        // Without an area the paste point acts as an offset: (7, 3) plus (20, 30) gives (27, 33).
        // Centring would have put the position at (20, 30).
        QCOMPARE(f.doc.findById(copies.first())->position(), QPointF(27, 33));
    }

    void pasteSetsLayerOfTopLevelCopies_data()
    {
        QTest::addColumn<int>("layer");
        QTest::newRow("layer 3") << 3;
        QTest::newRow("keep") << -1;
    }
    void pasteSetsLayerOfTopLevelCopies()
    {
        QFETCH(int, layer);
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        MarkShape* b = f.shape(QRectF(0, 0, 10, 10), {20, 0});
        MarkShape* c = f.shape(QRectF(0, 0, 10, 10), {50, 0});
        a->setLayerId(1);
        b->setLayerId(2);
        c->setLayerId(5);
        // The group gets layer 8 while its members stay on 1 and 2, so all four layers differ and
        // a mix-up would show.
        const quint64 groupId = f.ex()->groupObjects({a->id(), b->id()}, 8);
        const auto clip = clipboard({f.doc.findById(groupId), c});
        const QList<quint64> copies = f.ex()->pasteObjects(clip, {0, 0}, layer);
        QCOMPARE(copies.size(), 2);
        auto* group = dynamic_cast<MarkGroup*>(f.doc.findById(copies.at(0)));
        // A layer of 0 or more replaces that of the top-level copies; -1 keeps their own, here 8
        // for the group and 5 for the loose shape.
        QCOMPARE(group->layerId(), quint64(layer < 0 ? 8 : layer));
        QCOMPARE(f.doc.findById(copies.at(1))->layerId(), quint64(layer < 0 ? 5 : layer));
        // Members keep layers 1 and 2 in both rows: the chosen layer must not reach into a group.
        QCOMPARE(f.doc.findById(group->children().at(0))->layerId(), quint64(1));
        QCOMPARE(f.doc.findById(group->children().at(1))->layerId(), quint64(2));
    }

    // A clipboard copy of a linked text has no document to read its barcode
    // from; the paste still shows the barcode's content.
    void pasteLoneLinkedTextKeepsContent()
    {
        Fixture f;
        auto [barcode, text] = f.pair({10, 10}, "LOT-42");
        const auto clip = clipboard({text});
        const QList<quint64> copies = f.ex()->pasteObjects(clip, {0, 0}, -1);
        QCOMPARE(copies.size(), 1);
        auto* copy = dynamic_cast<MarkText*>(f.doc.findById(copies.first()));
        // The original barcode is still in this document, but it was not on the clipboard, so the
        // pasted text must not attach itself to it.
        QCOMPARE(copy->sourceBarcodeId(), quint64(0));
        QCOMPARE(copy->text(), QStringLiteral("LOT-42"));
    }

    void pasteRefusals()
    {
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        std::vector<std::unique_ptr<MarkObject>> empty;
        QVERIFY(f.ex()->pasteObjects(empty, {0, 0}, -1).isEmpty());
        const auto clip = clipboard({a});
        f.doc.setEditable(false);
        QVERIFY(f.ex()->pasteObjects(clip, {0, 0}, -1).isEmpty());
        QCOMPARE(f.stack()->count(), 0);
        // Only the source shape is left. Neither the empty clipboard nor the document that is not
        // editable may leave an object or a step behind.
        QCOMPARE(int(f.doc.objects().size()), 1);
    }

    void convertLeavesBitmapObjects()
    {
        Fixture f;
        auto image = std::make_unique<MarkImage>();
        QImage pixels(8, 8, QImage::Format_ARGB32);
        pixels.fill(Qt::black);
        image->setImage(pixels);
        const quint64 imageId = f.doc.addObject(std::move(image));
        auto text = std::make_unique<MarkText>();
        text->setText("dots");
        text->setIsBitmap(true);
        const quint64 textId = f.doc.addObject(std::move(text));
        const QByteArray before = documentFingerprint(f.doc);
        // An image, a text in bitmap mode and an unknown id: none can become a shape, so the call
        // reports false and the document must stay as it was.
        QVERIFY(!f.ex()->convertObjectsToEditableShapes({imageId, textId, 999}));
        QCOMPARE(documentFingerprint(f.doc), before);
    }

    void convertRebuildsGroupAroundConvertedMembers()
    {
        Fixture f;
        MarkShape* a = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        auto t = std::make_unique<MarkText>();
        t->setText("AB");
        t->setPosition({30, 0});
        const quint64 textId = f.doc.addObject(std::move(t));
        // A shape outside the group, against which the mark order of the rebuilt group is checked.
        MarkShape* tail = f.shape(QRectF(0, 0, 3, 3), {80, 0});
        const quint64 groupId = f.ex()->groupObjects({a->id(), textId}, 0);
        const QRectF bounds = f.doc.findById(groupId)->worldPath().boundingRect();
        f.ex()->clearHistory();

        QVERIFY(f.ex()->convertObjectsToEditableShapes({groupId}));
        QVERIFY(!f.doc.findById(groupId));
        QVERIFY(!f.doc.findById(textId));
        // The new group, its two members and the tail. The count was 4 before as well, so it shows
        // that originals were replaced, not kept beside their shapes.
        QCOMPARE(int(f.doc.objects().size()), 4);
        // The conversion returns only success or failure, so the new group has to be found by its
        // class. The old one is already known to be gone.
        MarkGroup* group = nullptr;
        for (const auto& o : f.doc.objects()) {
            if (auto* g = dynamic_cast<MarkGroup*>(o.get()))
                group = g;
        }
        QVERIFY(group);
        QCOMPARE(group->children().size(), 2);
        for (const quint64 child : group->children()) {
            QVERIFY(dynamic_cast<MarkShape*>(f.doc.findById(child)));
            QCOMPARE(f.doc.findById(child)->parentGroupId(), group->id());
        }
        // The rebuilt group goes behind the tail, to the end of the marking order, and does not
        // take the old group's place.
        QVERIFY(group->markOrder() > tail->markOrder());
        const QRectF after = group->worldPath().boundingRect();
        // The text became outlines and the group was rebuilt around them, so the corners are
        // compared within a tolerance.
        QVERIFY(near(after.topLeft(), bounds.topLeft()) && near(after.bottomRight(), bounds.bottomRight()));
        QCOMPARE(f.stack()->count(), 1);
        QCOMPARE(f.stack()->undoText(), QStringLiteral("转换为可编辑图形"));
        // One undo must bring back the group and the text under their old ids, and take the new
        // group and shapes away again.
        QVERIFY(f.ex()->undo());
        QVERIFY(f.doc.findById(groupId));
        QVERIFY(f.doc.findById(textId));
        QCOMPARE(int(f.doc.objects().size()), 4);
    }

    // Removal leaves locked objects alone, so converting them would leave
    // the original and its shape both to be marked.
    void convertSkipsLockedObjects()
    {
        Fixture f;
        MarkShape* locked = f.shape(QRectF(0, 0, 10, 10), {0, 0});
        MarkShape* free = f.shape(QRectF(0, 0, 10, 10), {30, 0});
        locked->setLocked(true);
        QVERIFY(f.ex()->convertObjectsToEditableShapes({locked->id(), free->id()}));
        // The free shape is replaced by a new one with another id, even though it was a shape
        // already. The locked one stays, so the total remains 2.
        QCOMPARE(int(f.doc.objects().size()), 2);
        QVERIFY(f.doc.findById(locked->id()));
        QVERIFY(!f.doc.findById(free->id()));
        // With only a locked object listed there is nothing to convert, and the call must say so.
        QVERIFY(!f.ex()->convertObjectsToEditableShapes({locked->id()}));
    }

    // Removing a barcode takes its custom text along; the text is converted
    // with it, once, whether or not it was listed too.
    void convertBarcodeConvertsItsText_data()
    {
        QTest::addColumn<bool>("listText");
        QTest::newRow("barcode listed") << false;
        QTest::newRow("barcode and text listed") << true;
    }
    void convertBarcodeConvertsItsText()
    {
        QFETCH(bool, listText);
        Fixture f;
        auto [barcode, text] = f.pair({10, 10});
        // Ids and bounds are noted now, because the conversion takes both objects out of the
        // document.
        const quint64 barcodeId = barcode->id();
        const quint64 textId = text->id();
        const QRectF textBounds = text->worldPath().boundingRect();
        // Empty bounds would make the match further down meaningless, so the text must have a
        // visible extent first.
        QVERIFY(!textBounds.isEmpty());
        QList<quint64> ids{barcodeId};
        if (listText)
            ids.append(textId);
        QVERIFY(f.ex()->convertObjectsToEditableShapes(ids));
        QVERIFY(!f.doc.findById(barcodeId));
        QVERIFY(!f.doc.findById(textId));
        // One shape for the barcode and one for the text. A third would mean the text was
        // converted both as listed and as the barcode's companion.
        QCOMPARE(int(f.doc.objects().size()), 2);
        int matching = 0;
        for (const auto& o : f.doc.objects()) {
            QVERIFY(dynamic_cast<MarkShape*>(o.get()));
            const QRectF r = o->worldPath().boundingRect();
            // Each comparison adds 0 or 1. Exactly one shape must fill the old text's bounds: 0
            // would mean the text was lost, 2 that it is marked twice.
            matching += near(r.topLeft(), textBounds.topLeft()) && near(r.bottomRight(), textBounds.bottomRight());
        }
        QCOMPARE(matching, 1);
        QVERIFY(f.ex()->undo());
        // Undo has to restore the two objects under their old ids with the links in both
        // directions.
        QCOMPARE(dynamic_cast<MarkBarcode*>(f.doc.findById(barcodeId))->customHrtTextId(), textId);
        QCOMPARE(dynamic_cast<MarkText*>(f.doc.findById(textId))->sourceBarcodeId(), barcodeId);
        QCOMPARE(int(f.doc.objects().size()), 2);
    }
};

// This main sets up a GUI application, which turning text into outlines needs for its fonts.
QTEST_MAIN(TestCloning)
#include "tst_cloning.moc"
