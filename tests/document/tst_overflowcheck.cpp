// The quick test that spares a loaded object's layout when its transform
// cannot throw any finite outline to infinity, held against the outline.

#include "document/markobjectfactory.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// About 1.8e308. Doubling it, or scaling it by anything noticeably above 1, gives infinity.
constexpr double kMax = std::numeric_limits<double>::max();

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Looks at the corners only: under an affine map the other points of the rectangle land between
// them.
bool cornersFinite(const QTransform& t, const QRectF& r)
{
    for (const QPointF& corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        if (!finite(t.map(corner)))
            return false;
    }
    return true;
}

// What loading made of an object's transform before the quick test existed:
// decided on the outline alone.
struct Outcome
{
    bool repaired = false;
    // Filled in even when nothing is repaired, so the test can compare it in every row.
    QPointF scale;
    bool identityExtra = true;
};

// Works out the expected repair from the real bounds. It leaves the object alone if the bounds are
// not finite, if they already map to finite points, or if neutral scale and extra transform would
// not help. Otherwise it drops the scale if that overflows by itself, then the extra transform if
// it still overflows with the scale that is left.
Outcome outlineDecision(const MarkObject& o)
{
    Outcome out{false, o.scale(), o.extraTransform().isIdentity()};
    const QRectF b = o.localBounds();
    if (!finite(b.topLeft()) || !finite(b.bottomRight()))
        return out;
    if (cornersFinite(o.transformWith(o.scale(), o.extraTransform()), b))
        return out;
    // Scale and extra transform are all that a repair may reset. If the corners overflow without
    // them, the cause lies elsewhere and resetting would lose data for nothing.
    if (!cornersFinite(o.transformWith(QPointF(1, 1), QTransform()), b))
        return out;
    out.repaired = true;
    if (!cornersFinite(o.transformWith(o.scale(), QTransform()), b))
        out.scale = QPointF(1, 1);
    // Uses the scale already decided on. For a width of 10 with scale and extra both 1e200, the
    // scale alone gives 1e201 and stays; together they reach 1e401, so the extra transform goes.
    if (!cornersFinite(o.transformWith(out.scale, o.extraTransform()), b))
        out.identityExtra = true;
    return out;
}

std::unique_ptr<MarkObject> makeObject(const QString& kind)
{
    if (kind == "text") {
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("SN-000042 标刻"));
        return text;
    }
    if (kind == "barcode") {
        auto barcode = std::make_unique<MarkBarcode>();
        barcode->setSymbology(20); // Code 128
        barcode->setText(QStringLiteral("ABC-000042"));
        return barcode;
    }
    auto shape = std::make_unique<MarkShape>();
    // Reaches to about five sixths of the largest double, so a factor of 3 that is harmless for
    // the 10 by 10 shape sends this one to infinity.
    if (kind == "huge shape")
        shape->setRect(QRectF(-1.5e308, -1.5e308, 1.5e308, 1.5e308));
    else
        shape->setRect(QRectF(0, 0, 10, 10));
    return shape;
}

} // namespace

class TestOverflowCheck : public QObject
{
    Q_OBJECT

private slots:
    // Where the quick test says yes, the worst finite points (the largest
    // double with every sign, alone or paired) map to finite points.
    void finitePointsStayFinite_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("certain");
        QTransform turned45;
        turned45.rotate(45);
        QTransform turned90;
        turned90.rotate(90);
        QTransform turned270;
        turned270.rotate(270);
        QTest::newRow("identity") << QTransform() << true;
        QTest::newRow("moved") << QTransform::fromTranslate(-150, 297) << true;
        QTest::newRow("moved 1e291") << QTransform::fromTranslate(1e291, -1e291) << true;
        // Neighbouring doubles near the maximum lie about 2e292 apart. Adding 1e291 rounds back to
        // the maximum, but 1e292 is just over half a step and rounds up to infinity.
        QTest::newRow("moved 1e292") << QTransform::fromTranslate(1e292, 0) << false;
        QTest::newRow("mirrored, shrunk") << QTransform::fromScale(-1, 0.25) << true;
        QTest::newRow("grown a little") << QTransform::fromScale(1.0000001, 1) << false;
        // Qt's rotate() uses exact 0 and 1 for right angles, so each mapped coordinate takes one
        // input at factor 1 and nothing is added from the other.
        QTest::newRow("turned 90") << turned90 * QTransform::fromTranslate(3, 4) << true;
        QTest::newRow("turned 270") << turned270 << true;
        // Both factors are about 0.707, so two maximal coordinates can add up to 1.41 times the
        // largest double.
        QTest::newRow("turned 45") << turned45 << false;
        QTest::newRow("turned 45, scale 0.39") << QTransform::fromScale(0.39, 0.39) * turned45 << true;
        // The sum is at most 0.4 * 1.41, about 0.57 of the maximum, and would stay finite. A no
        // therefore means "not certain", not "overflows".
        QTest::newRow("turned 45, scale 0.4") << QTransform::fromScale(0.4, 0.4) * turned45 << false;
        QTest::newRow("sheared") << QTransform(1, 0, 0.5, 1, 0, 0) << false;
        QTest::newRow("sheared small") << QTransform(0.3, 0, 0.2, 0.5, 0, 0) << true;
        QTest::newRow("perspective") << QTransform(1, 0, 1e-3, 0, 1, 0, 0, 0, 1) << false;
        // Dividing by 2 only shrinks points, yet a matrix with a projective part gets no promise.
        QTest::newRow("weight 2") << QTransform(1, 0, 0, 0, 1, 0, 0, 0, 2) << false;
        QTest::newRow("huge") << QTransform::fromScale(1e308, 1) << false;
        QTest::newRow("infinite") << QTransform::fromTranslate(qInf(), 0) << false;
        QTest::newRow("nan") << QTransform(qQNaN(), 0, 0, 1, 0, 0) << false;
    }
    void finitePointsStayFinite()
    {
        QFETCH(QTransform, transform);
        QFETCH(bool, certain);
        QCOMPARE(MarkObject::keepsFinitePointsFinite(transform), certain);
        // A no promises nothing about the points, so there is nothing further to check.
        if (!certain)
            return;
        // An affine map reaches its largest results at the extreme inputs, so these nine points
        // stand for all finite ones.
        for (const double x : {-kMax, 0.0, kMax}) {
            for (const double y : {-kMax, 0.0, kMax}) {
                const QPointF p = transform.map(QPointF(x, y));
                QVERIFY2(finite(p), qPrintable(QString("%1 %2").arg(x).arg(y)));
            }
        }
    }

    // Every row of the landed load test and then some, on each object class:
    // the repair gives what deciding on the outline alone gives.
    void repairAgreesWithTheOutline_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("keys");
        const QJsonArray hugeExtra{1e308, 0, 0, 0, 1, 0, 0, 0, 1};
        const QList<QPair<const char*, QJsonObject>> transforms{
            {"plain", {}},
            {"moved", {{"px", -150.0}, {"py", 297.0}}},
            {"sx 1e308", {{"sx", 1e308}}},
            {"sy -1e308", {{"sy", -1e308}}},
            {"extra 1e308", {{"extraTransform", hugeExtra}}},
            {"both", {{"sx", 1e308}, {"extraTransform", hugeExtra}}},
            {"each fits, together too large",
             {{"sx", 1e200}, {"extraTransform", QJsonArray{1e200, 0, 0, 0, 1, 0, 0, 0, 1}}}},
            {"1e300 still fits", {{"sx", 1e300}}},
            {"turned 45", {{"rotation", 45.0}}},
            {"turned 90", {{"rotation", 90.0}, {"px", 10.0}}},
            {"turned 30, sx 1e308", {{"rotation", 30.0}, {"sx", 1e308}}},
            {"shrunk", {{"sx", 0.5}, {"sy", -0.25}}},
            {"grown", {{"sx", 3.0}, {"sy", 3.0}}},
            {"moved far", {{"px", 1e300}}},
            {"moved 1e291", {{"px", 1e291}}},
        };
        // Four kinds by fifteen transforms give sixty rows. The same keys may need a repair on one
        // kind and none on another.
        for (const char* kind : {"shape", "huge shape", "text", "barcode"}) {
            for (const auto& [name, keys] : transforms)
                QTest::newRow(qPrintable(QString("%1, %2").arg(kind, name))) << QString(kind) << keys;
        }
    }
    void repairAgreesWithTheOutline()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, keys);
        QJsonObject record;
        makeObject(kind)->serialize(record);
        // Laid over a record the object wrote itself, so only the row's keys differ from a normal
        // save.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            record[it.key()] = it.value();
        // Two objects from one record: this one is measured and never repaired, so the expected
        // outcome does not depend on the repair under test.
        const auto reference = MarkObjectFactory::create(MarkObjectType(record.value("type").toInt()));
        const auto loaded = MarkObjectFactory::create(MarkObjectType(record.value("type").toInt()));
        QVERIFY(reference && loaded);
        reference->deserialize(record);
        loaded->deserialize(record);
        const Outcome expected = outlineDecision(*reference);

        // Called before anything here asks this object for its bounds, so the quick test meets it
        // as it comes from loading.
        const bool repaired = loaded->repairOverflowingTransform();
        QCOMPARE(repaired, expected.repaired);
        QCOMPARE(loaded->scale(), expected.scale);
        QCOMPARE(loaded->extraTransform().isIdentity(), expected.identityExtra);
        // Skipping the layout during the repair must not change the outline that is computed
        // later.
        QCOMPARE(loaded->localBounds(), reference->localBounds());
    }
};

QTEST_MAIN(TestOverflowCheck)
#include "tst_overflowcheck.moc"
