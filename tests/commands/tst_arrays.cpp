// Rectangular and radial arrays, and mirrored copies: copies placed by their
// positions, one undo step per operation.

#include "commandtestsupport.h"
#include "document/comparerules.h"
#include "document/pathutils.h"
#include "objects/markbarcode.h"
#include "objects/marktext.h"

#include <QtTest>
#include <cmath>

namespace {

constexpr int kCode128 = 20;

// Uses a fixed tolerance because positions that come from sine and cosine miss round values
// slightly: 10·cos 90° gives about 6e-16 rather than 0.
bool near(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length() < 1e-9;
}

// Text for failure messages. The temporary lives until the checking expression ends, so passing
// its constData() on is valid.
QByteArray show(const QPointF& p)
{
    return '(' + QByteArray::number(p.x()) + ", " + QByteArray::number(p.y()) + ')';
}

// The world outline of `copy` equals the outline of `source` mapped by `t`.
bool outlineMapped(const MarkObject& source, const MarkObject& copy, const QTransform& t)
{
    // The source is mapped before it is flattened, and points are then compared index by index. A
    // copy must therefore match in start point and direction as well as in shape.
    const QList<QPointF> a = PathUtils::pathToFlatPoints(t.map(source.worldPath()));
    const QList<QPointF> b = PathUtils::pathToFlatPoints(copy.worldPath());
    // Two empty outlines would agree without proving anything, so an empty one fails.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (QLineF(a.at(i), b.at(i)).length() > 1e-9)
            return false;
    }
    return true;
}

// Qt applies the left factor first: c goes to the origin, the turn is made there, and c is moved
// back. About (3, -4) by 90 degrees, the point (4, -4) becomes (1, 0), then (0, 1), then (3, -3).
QTransform turnAbout(const QPointF& c, double degrees)
{
    return QTransform::fromTranslate(-c.x(), -c.y()) * QTransform().rotate(degrees)
        * QTransform::fromTranslate(c.x(), c.y());
}

} // namespace

// The array calls return the ids of the sources first and then those of the copies, so with one
// source the copy number i, counted from 0, is result.at(i + 1). Mirroring returns the copies
// alone. Copies are placed relative to the source, whose own position must stay unchanged.
class TestArrays : public QObject
{
    Q_OBJECT
private slots:
    void rectangularArrayWalksRowByRow()
    {
        MarkDocument doc;
        TestObject* source = addRect(doc, {-1, -1, 2, 2});
        // Three columns 10 apart and two rows 5 apart make six cells, the first of which is the
        // source itself.
        const QList<quint64> result = doc.executor()->arrayRectangular({source->id()}, 3, 2, 10, 5);
        QCOMPARE(result.size(), 6);
        QCOMPARE(result.first(), source->id());
        // Columns run fastest: the cell in column c and row r stands at (10c, 5r) and has index 3r
        // + c in the result, so column 1 of row 1 is result.at(4) at (10, 5).
        const QList<QPointF> expected{{10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
        for (int i = 0; i < expected.size(); ++i) {
            const MarkObject* copy = doc.findById(result.at(i + 1));
            QVERIFY(copy);
            QVERIFY2(near(copy->position(), expected.at(i)), show(copy->position()).constData());
        }
        QCOMPARE(source->position(), QPointF(0, 0));
        QCOMPARE(doc.executor()->undoStack()->count(), 1);
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("矩形阵列 3×2"));
        // The step is an outer command with its own label that wraps a child command, so one undo
        // takes away all five copies.
        QCOMPARE(doc.executor()->undoStack()->command(0)->child(0)->text(), QString("阵列"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(int(doc.objects().size()), 1);
        QVERIFY(doc.executor()->redo());
        QCOMPARE(int(doc.objects().size()), 6);
    }

    void rectangularArrayLimits_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("resultSize"); // sources included; 0 = refused
        // 1000 cells, the source's included, are still accepted; the next row of the table goes
        // over the limit.
        QTest::newRow("40 × 25 = 1000 cells") << 40 << 25 << 1.0 << 1.0 << 1000;
        QTest::newRow("40 × 26 = 1040 cells") << 40 << 26 << 1.0 << 1.0 << 0;
        QTest::newRow("one cell: the sources, no step") << 1 << 1 << 1.0 << 1.0 << 1;
        // With both spacings 0, all copies would lie exactly on the source. One zero spacing is
        // fine where there is a single row, as other tests here use.
        QTest::newRow("no spacing") << 3 << 3 << 0.0 << 0.0 << 0;
        QTest::newRow("no columns") << 0 << 3 << 1.0 << 1.0 << 0;
        QTest::newRow("negative rows") << 3 << -1 << 1.0 << 1.0 << 0;
        // 65536 × 65536 is 2^32, whose low 32 bits are 0. A product kept in 32 bits could pass for
        // a small count, so this row needs a wider calculation to be refused.
        QTest::newRow("cells overflow 32 bits") << 65536 << 65536 << 1.0 << 1.0 << 0;
    }
    void rectangularArrayLimits()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(int, resultSize);
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 1, 1});
        const QList<quint64> result = doc.executor()->arrayRectangular({source->id()}, columns, rows, dx, dy);
        QCOMPARE(int(result.size()), resultSize);
        // A refused call returns no ids but leaves the source in the document, hence at least 1.
        QCOMPARE(int(doc.objects().size()), std::max(resultSize, 1));
        // A single cell succeeds without making a copy, so it pushes no step, just like a refusal.
        QCOMPARE(doc.executor()->undoStack()->count(), resultSize > 1 ? 1 : 0);
    }

    void negativeSpacingGoesLeftAndUp()
    {
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 1, 1});
        // Starting away from the origin shows that offsets are added to the source's position: the
        // last cell is at (50 - 10, 50 - 5).
        source->setPosition({50, 50});
        const QList<quint64> result = doc.executor()->arrayRectangular({source->id()}, 2, 2, -10, -5);
        QCOMPARE(result.size(), 4);
        QCOMPARE(doc.findById(result.at(1))->position(), QPointF(40, 50));
        QCOMPARE(doc.findById(result.at(3))->position(), QPointF(40, 45));
    }

    void everySourceIsCopiedPerCellAndLockedOnesToo()
    {
        MarkDocument doc;
        TestObject* a = addRect(doc, {0, 0, 1, 1});
        TestObject* b = addRect(doc, {0, 0, 1, 1});
        b->setPosition({0, 3});
        b->setLocked(true);
        // The copies of a cell follow the order of the sources, and each keeps its offset from the
        // others: b sits 3 below a, and so does its copy.
        const QList<quint64> result = doc.executor()->arrayRectangular({a->id(), b->id()}, 2, 1, 10, 0);
        QCOMPARE(result.size(), 4);
        QCOMPARE(result.mid(0, 2), QList<quint64>({a->id(), b->id()}));
        QCOMPARE(doc.findById(result.at(2))->position(), QPointF(10, 0));
        QCOMPARE(doc.findById(result.at(3))->position(), QPointF(10, 3));
        // Undo must also remove the copy made from the locked source, leaving the two originals.
        QVERIFY(doc.executor()->undo());
        QCOMPARE(int(doc.objects().size()), 2);
    }

    void radialArrayTurnsCopiesAboutTheCentre_data()
    {
        // The count of 4 includes the source. A full turn steps by 360 / 4 = 90, because a step of
        // 360 / 3 = 120 would put the last copy onto the source. An angle of 90 steps by 90 / 3 =
        // 30, so the last copy stands at 90 itself.
        QTest::addColumn<double>("angle");
        QTest::addColumn<QList<double>>("turns");
        // A full turn divides the circle; any other angle ends on itself.
        QTest::newRow("360") << 360.0 << QList<double>{90, 180, 270};
        QTest::newRow("-360") << -360.0 << QList<double>{-90, -180, -270};
        QTest::newRow("90") << 90.0 << QList<double>{30, 60, 90};
    }
    void radialArrayTurnsCopiesAboutTheCentre()
    {
        QFETCH(double, angle);
        QFETCH(QList<double>, turns);
        MarkDocument doc;
        TestObject* source = addRect(doc, {-1, -1, 2, 2});
        source->setPosition({10, 0});
        // A rotation other than 0 shows whether the copies keep the source's own rotation when
        // they are not to be turned.
        source->setRotation(5);
        const QList<quint64> result = doc.executor()->arrayRadial({source->id()}, 4, {0, 0}, angle, false);
        QCOMPARE(result.size(), 4);
        for (int i = 0; i < turns.size(); ++i) {
            const MarkObject* copy = doc.findById(result.at(i + 1));
            const double r = turns.at(i) * M_PI / 180.0;
            // The source sits 10 right of the centre, so a copy's turn is its angle on a circle of
            // radius 10: 30 degrees gives about (8.66, 5).
            const QPointF expected(10 * std::cos(r), 10 * std::sin(r));
            QVERIFY2(near(copy->position(), expected), show(copy->position()).constData());
            QCOMPARE(copy->rotation(), 5.0); // without turning the copies
        }
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("环形阵列 4 份"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(int(doc.objects().size()), 1);
    }

    void radialArrayRefusals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("angle");
        // The count includes the source, so 1 leaves no copy to make.
        QTest::newRow("count 1") << 1 << 90.0;
        QTest::newRow("count 1001") << 1001 << 90.0;
        QTest::newRow("angle 0") << 4 << 0.0;
        // NaN compares unequal to everything, so a check for an angle of 0 alone would let it
        // through.
        QTest::newRow("angle NaN") << 4 << std::nan("");
    }
    void radialArrayRefusals()
    {
        QFETCH(int, count);
        QFETCH(double, angle);
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 1, 1});
        const QByteArray before = documentFingerprint(doc);
        QVERIFY(doc.executor()->arrayRadial({source->id()}, count, {0, 0}, angle, true).isEmpty());
        // Here the count and angle are usable, so the empty source list is what gets refused.
        QVERIFY(doc.executor()->arrayRadial({}, 4, {0, 0}, 90, true).isEmpty());
        QCOMPARE(documentFingerprint(doc), before);
    }

    void turnedCopiesAreTheSourceTurnedAboutTheCentre_data()
    {
        QTest::addColumn<QTransform>("extra");
        QTest::newRow("plain") << QTransform();
        // A mirrored object turns its rotation the other way to turn visibly.
        QTest::newRow("mirrored") << QTransform::fromScale(-1, 1);
    }
    void turnedCopiesAreTheSourceTurnedAboutTheCentre()
    {
        QFETCH(QTransform, extra);
        MarkDocument doc;
        // The rectangle starts at its position instead of being centred on it, and its sides
        // differ. Placing the copy correctly without turning it, or turning it the wrong way,
        // would therefore show in the outline.
        TestObject* source = addRect(doc, {0, 0, 6, 2});
        source->setPosition({20, 5});
        source->setRotation(10);
        source->setExtraTransform(extra);
        const QPointF centre(3, -4);
        // An angle of 120 over 3 places gives a step of 120 / 2 = 60, which is the 60 · i expected
        // below.
        const QList<quint64> result = doc.executor()->arrayRadial({source->id()}, 3, centre, 120, true);
        QCOMPARE(result.size(), 3);
        for (int i = 1; i < 3; ++i) {
            const MarkObject* copy = doc.findById(result.at(i));
            QVERIFY2(outlineMapped(*source, *copy, turnAbout(centre, 60.0 * i)), qPrintable(QString::number(i)));
            // The plain number is checked only without mirroring, since a mirrored copy reaches
            // the same outline with a rotation that runs the other way.
            if (extra.isIdentity())
                QCOMPARE(copy->rotation(), 10.0 + 60.0 * i);
        }
    }

    void aBarcodeAndItsTextListedTogetherStayLinkedAndPlaced()
    {
        MarkDocument doc;
        auto b = std::make_unique<MarkBarcode>();
        b->setBarcodeParams("12345", kCode128, 2, false, false);
        MarkBarcode* barcode = b.get();
        doc.addObject(std::move(b));
        auto t = std::make_unique<MarkText>();
        t->setPosition({0, 8});
        MarkText* text = t.get();
        doc.addObject(std::move(t));
        // The two objects hold each other's ids. Copying has to redirect both links to the new
        // pair, or the copied barcode would still name the original text.
        text->setSourceBarcodeId(barcode->id());
        barcode->setCustomHrtTextId(text->id());
        barcode->setHrtMode(MarkBarcode::HrtCustomText);

        // The text is both listed and linked from the barcode, yet it must be copied once and
        // moved once. Four ids and a final position of (30, 8) show that; a second shift would
        // give (60, 8).
        const QList<quint64> result = doc.executor()->arrayRectangular({barcode->id(), text->id()}, 2, 1, 30, 0);
        QCOMPARE(result.size(), 4); // the sources, the text's copy, the barcode's copy
        // The copies do not come in the order of the listed sources here, so the casts confirm
        // which is which before the links are compared.
        auto* barcodeCopy = dynamic_cast<MarkBarcode*>(doc.findById(result.at(3)));
        auto* textCopy = dynamic_cast<MarkText*>(doc.findById(result.at(2)));
        QVERIFY(barcodeCopy && textCopy);
        QCOMPARE(barcodeCopy->customHrtTextId(), textCopy->id());
        QCOMPARE(textCopy->sourceBarcodeId(), barcodeCopy->id());
        QCOMPARE(barcodeCopy->position(), QPointF(30, 0));
        QCOMPARE(textCopy->position(), QPointF(30, 8));
    }

    void aGroupIsCopiedWithItsMembers()
    {
        MarkDocument doc;
        TestObject* m1 = addRect(doc, {0, 0, 1, 1});
        TestObject* m2 = addRect(doc, {3, 0, 1, 1});
        MarkGroup* group = addGroup(doc, {m1, m2});
        // Listing the group is enough to copy its members. The result names the group and its copy
        // but not the member copies, which are reached through children().
        const QList<quint64> result = doc.executor()->arrayRectangular({group->id()}, 2, 1, 10, 0);
        QCOMPARE(result.size(), 2);
        const auto* copy = dynamic_cast<const MarkGroup*>(doc.findById(result.at(1)));
        QVERIFY(copy);
        QCOMPARE(copy->children().size(), 2);
        QCOMPARE(copy->position(), QPointF(10, 0));
        for (const quint64 child : copy->children()) {
            QVERIFY(child != m1->id() && child != m2->id());
            QCOMPARE(doc.findById(child)->parentGroupId(), copy->id());
            // The members' world transforms run through the group, so a shift applied to them as
            // well would move them by 20 instead of 10.
            QCOMPARE(doc.findById(child)->position(), QPointF(0, 0)); // placed by the group
        }
        QVERIFY(outlineMapped(*group, *copy, QTransform::fromTranslate(10, 0)));
    }

    void mirrorAboutAVerticalAxis()
    {
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 4, 2});
        source->setPosition({0, 5});
        doc.executor()->setSelectedIds({source->id()});
        // The axis is the endless line through the two points: the source spans y 5..7, beyond the
        // segment's 0..1, and is still reflected about x 10.
        const QList<quint64> copies = doc.executor()->mirrorSelectedObjects(QLineF(10, 0, 10, 1));
        // The sources are not in this list, unlike the array results.
        QCOMPARE(copies.size(), 1);
        const MarkObject* copy = doc.findById(copies.first());
        QCOMPARE(copy->position(), QPointF(20, 5));
        QVERIFY(CompareRules::transformEquals(copy->extraTransform(), QTransform::fromScale(-1, 1)));
        QCOMPARE(source->position(), QPointF(0, 5));
        QVERIFY(source->extraTransform().isIdentity());
        // Maps x to 20 - x, so the source's span 0..4 becomes 20..16. The copy gets there from its
        // position at x 20 plus a flip in its extra transform.
        QVERIFY(outlineMapped(*source, *copy, QTransform(-1, 0, 0, 1, 20, 0)));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("镜像复制 1 个对象"));
        QCOMPARE(doc.executor()->undoStack()->command(0)->child(0)->text(), QString("镜像"));
        QVERIFY(doc.executor()->undo());
        QCOMPARE(int(doc.objects().size()), 1);
    }

    void aMirrorCopyIsTheExactReflection_data()
    {
        QTest::addColumn<QLineF>("axis");
        QTest::addColumn<QTransform>("reflection");
        // Reflection in the diagonal swaps the coordinates: (3, 7) becomes (7, 3).
        QTest::newRow("diagonal through the origin") << QLineF(0, 0, 10, 10) << QTransform(0, 1, 1, 0, 0, 0);
        // Maps y to 6 - y, so the source's position at y 7 goes to -1.
        QTest::newRow("horizontal at y 3") << QLineF(-5, 3, 5, 3) << QTransform(1, 0, 0, -1, 0, 6);
    }
    void aMirrorCopyIsTheExactReflection()
    {
        QFETCH(QLineF, axis);
        QFETCH(QTransform, reflection);
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 6, 2});
        source->setPosition({3, 7});
        source->setRotation(20);
        source->setScale({2, 1});
        // Adds a shear, x + 0.3y, to the rotation and the unequal scale. Changing the sign of one
        // property would not reflect such an object correctly, so the whole transform has to be
        // worked out.
        source->setExtraTransform(QTransform(1, 0, 0.3, 1, 0, 0));
        TestObject* locked = addRect(doc, {0, 0, 1, 1});
        locked->setLocked(true);
        // A locked object is left out of mirroring, although the arrays do copy locked sources.
        doc.executor()->setSelectedIds({source->id(), locked->id()});
        const QList<quint64> copies = doc.executor()->mirrorSelectedObjects(axis);
        QCOMPARE(copies.size(), 1); // the locked one is passed over
        QVERIFY(outlineMapped(*source, *doc.findById(copies.first()), reflection));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QString("镜像复制 1 个对象"));
    }

    void mirrorRefusals()
    {
        MarkDocument doc;
        TestObject* source = addRect(doc, {0, 0, 1, 1});
        QVERIFY(doc.executor()->mirrorSelectedObjects(QLineF(0, 0, 0, 1)).isEmpty()); // nothing selected
        doc.executor()->setSelectedIds({source->id()});
        const QByteArray before = documentFingerprint(doc);
        // An axis whose ends coincide has no direction to reflect about.
        QVERIFY(doc.executor()->mirrorSelectedObjects(QLineF(4, 4, 4, 4)).isEmpty());
        // The fingerprint does not record whether the document is editable, so this change alone
        // does not upset the comparison below.
        doc.setEditable(false);
        QVERIFY(doc.executor()->mirrorSelectedObjects(QLineF(0, 0, 0, 1)).isEmpty());
        // Like the radial call after it, this uses arguments that leave the read-only document as
        // the reason for the empty result.
        QVERIFY(doc.executor()->arrayRectangular({source->id()}, 2, 1, 1, 0).isEmpty());
        QVERIFY(doc.executor()->arrayRadial({source->id()}, 2, {0, 0}, 90, false).isEmpty());
        QCOMPARE(documentFingerprint(doc), before);
    }
};

// The objects are tested without a window, so this one too runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestArrays)
#include "tst_arrays.moc"
