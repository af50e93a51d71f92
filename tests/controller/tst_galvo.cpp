#include "common/identitylutcorrector.h"
#include "controller/galvo.h"
#include "ftheta/fthetatable.h"

#include <QtTest>
#include <limits>

namespace {

// Answers a fixed point in 20-bit codes and remembers where it was asked.
class FixedCorrector : public FThetaCorrector
{
public:
    explicit FixedCorrector(QPointF answer) : m_answer(answer) {}
    QString algorithmId() const override { return QStringLiteral("fixed"); }
    QString displayName() const override { return QStringLiteral("Fixed"); }
    bool build(FThetaTable&, const std::function<QPointF(const QPointF&)>&) override { return true; }
    QPointF lookup(const FThetaTable&, double x, double y) const override
    {
        asked = QPointF(x, y);
        return m_answer;
    }
    mutable QPointF asked;

private:
    QPointF m_answer;
};

std::pair<quint16, quint16> map16(const Galvo& g, double x, double y)
{
    quint16 first = 0;
    quint16 second = 0;
    g.mapToDa16(x, y, first, second);
    return {first, second};
}

std::pair<quint32, quint32> map20(const Galvo& g, double x, double y)
{
    quint32 cx = 0;
    quint32 cy = 0;
    g.mapToDa16Raw(x, y, cx, cy);
    return {cx, cy};
}

using Codes = std::pair<quint16, quint16>;
using Codes20 = std::pair<quint32, quint32>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TestGalvo : public QObject
{
    Q_OBJECT

private slots:
    void factoryBuildsTheDefaultHead()
    {
        const std::unique_ptr<Galvo> g = GalvoFactory::create(3);
        QVERIFY(g);
        QCOMPARE(g->displayName(), QStringLiteral("Default"));
        QCOMPARE(g->fieldSizeX, 148.0);
        QCOMPARE(g->fieldSizeY, 148.0);
        QVERIFY(!g->swapXY);
        QCOMPARE(g->rotationDeg, 0);
        QCOMPARE(g->syncs, 14);
        QCOMPARE(g->cdn, quint16(4));
        QCOMPARE(g->parkX, 0.0);
        QCOMPARE(g->parkY, 0.0);
        QCOMPARE(g->parkSpeed, 2000.0);
        QVERIFY(!g->fthetaTable);
        QVERIFY(!g->fthetaCorrector);
    }

    // Input (t, 0) on a 148 mm field, t = -74, 0, +74 gives codes 1, 32768,
    // 65535 on whichever channel rotation and exchange send it to.
    void edgesAndCentreWithEveryRotationAndSwap_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<double>("x");
        QTest::addColumn<quint16>("first");
        QTest::addColumn<quint16>("second");
        const quint16 c = 32768;
        const struct { int rotation; bool onFirst; bool negated; } turns[] = {
            {0, true, false}, {90, false, false}, {180, true, true}, {270, false, true}};
        for (const auto& turn : turns) {
            for (bool swap : {false, true}) {
                for (double t : {-74.0, 0.0, 74.0}) {
                    const double landed = turn.negated ? -t : t;
                    const quint16 code = landed < 0 ? 1 : landed > 0 ? 65535 : c;
                    const bool onFirst = turn.onFirst != swap;
                    QTest::addRow("rot %d swap %d x %g", turn.rotation, int(swap), t)
                        << turn.rotation << swap << t << (onFirst ? code : c) << (onFirst ? c : code);
                }
            }
        }
    }

    void edgesAndCentreWithEveryRotationAndSwap()
    {
        QFETCH(int, rotation);
        QFETCH(bool, swap);
        QFETCH(double, x);
        QFETCH(quint16, first);
        QFETCH(quint16, second);
        const auto g = GalvoFactory::create(0);
        g->setRotationDeg(rotation);
        g->swapXY = swap;
        QCOMPARE(map16(*g, x, 0), Codes(first, second));
    }

    void swappedAxesKeepTheirOwnFieldSize()
    {
        const auto g = GalvoFactory::create(0);
        g->setFieldSize(148, 74);
        QCOMPARE(map16(*g, 0, 37), Codes(32768, 65535));
        g->swapXY = true;
        QCOMPARE(map16(*g, 0, 37), Codes(65535, 32768));
        QCOMPARE(map16(*g, -74, 0), Codes(32768, 1));
    }

    void setFieldSizeStoresOnlyPositiveSizes()
    {
        const auto g = GalvoFactory::create(0);
        g->setFieldSize(0);
        g->setFieldSize(-5, 200);
        QCOMPARE(g->fieldSizeX, 148.0);
        QCOMPARE(g->fieldSizeY, 200.0);
        g->setFieldSize(90);
        QCOMPARE(g->fieldSizeX, 90.0);
        QCOMPARE(g->fieldSizeY, 90.0);
    }

    void codes_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<quint16>("code16X");
        QTest::addColumn<quint16>("code16Y");
        QTest::addColumn<quint32>("code20X");
        QTest::addColumn<quint32>("code20Y");
        QTest::newRow("centre") << 0.0 << 0.0 << quint16(32768) << quint16(32768) << 524288u << 524288u;
        QTest::newRow("edges") << -74.0 << 74.0 << quint16(1) << quint16(65535) << 1u << 1048575u;
        QTest::newRow("beyond") << 80.0 << -80.0 << quint16(65535) << quint16(0) << 1048575u << 0u;
        QTest::newRow("far out") << 1e300 << -1e300 << quint16(65535) << quint16(0) << 1048575u << 0u;
        QTest::newRow("infinite") << -kInf << kInf << quint16(0) << quint16(65535) << 0u << 1048575u;
        QTest::newRow("nan") << kNaN << 10.0 << quint16(32768) << quint16(37196) << 524288u << 595138u;
    }

    void codes()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(quint16, code16X);
        QFETCH(quint16, code16Y);
        QFETCH(quint32, code20X);
        QFETCH(quint32, code20Y);
        const auto g = GalvoFactory::create(0);
        QCOMPARE(g->mmToDa16X(x), code16X);
        QCOMPARE(g->mmToDa16Y(y), code16Y);
        QCOMPARE(map16(*g, x, y), Codes(code16X, code16Y));
        QCOMPARE(map20(*g, x, y), Codes20(code20X, code20Y));
    }

    void emptyFieldGivesTheCentre()
    {
        const auto g = GalvoFactory::create(0);
        g->fieldSizeX = 0;
        g->fieldSizeY = -1;
        QCOMPARE(map16(*g, 50, -50), Codes(32768, 32768));
        QCOMPARE(map20(*g, 50, -50), Codes20(524288, 524288));
    }

    void rawCodesIgnoreRotationAndSwap()
    {
        const auto g = GalvoFactory::create(0);
        const Codes20 plain = map20(*g, 12.5, -30);
        for (int rotation : {90, 180, 270}) {
            for (bool swap : {false, true}) {
                g->setRotationDeg(rotation);
                g->swapXY = swap;
                QCOMPARE(map20(*g, 12.5, -30), plain);
            }
        }
        g->fthetaTable = std::make_shared<FThetaTable>();
        g->fthetaCorrector = std::make_shared<FixedCorrector>(QPointF(1, 2));
        QCOMPARE(map20(*g, 12.5, -30), plain);
    }

    void rotationIsNormalised_data()
    {
        QTest::addColumn<int>("deg");
        QTest::addColumn<int>("stored");
        QTest::newRow("-90") << -90 << 270;
        QTest::newRow("450") << 450 << 90;
        QTest::newRow("45") << 45 << 0;
        QTest::newRow("180") << 180 << 180;
        QTest::newRow("360") << 360 << 0;
        QTest::newRow("-450") << -450 << 270;
    }

    void rotationIsNormalised()
    {
        QFETCH(int, deg);
        QFETCH(int, stored);
        const auto g = GalvoFactory::create(0);
        g->setRotationDeg(180);
        g->setRotationDeg(deg);
        QCOMPARE(g->rotationDeg, stored);
    }

    // The corrector is asked at the rotated point, its 20-bit answer divided
    // by 16 to the nearest code, and the exchange applied afterwards.
    void correctionLookupBetweenRotationAndExchange_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QPointF>("asked");
        QTest::addColumn<quint16>("first");
        QTest::addColumn<quint16>("second");
        QTest::newRow("plain") << 0 << false << QPointF(10, -4) << quint16(6251) << quint16(12502);
        QTest::newRow("90") << 90 << false << QPointF(4, 10) << quint16(6251) << quint16(12502);
        QTest::newRow("180 swapped") << 180 << true << QPointF(-10, 4) << quint16(12502) << quint16(6251);
        QTest::newRow("270 swapped") << 270 << true << QPointF(-4, -10) << quint16(12502) << quint16(6251);
    }

    void correctionLookupBetweenRotationAndExchange()
    {
        QFETCH(int, rotation);
        QFETCH(bool, swap);
        QFETCH(QPointF, asked);
        QFETCH(quint16, first);
        QFETCH(quint16, second);
        const auto g = GalvoFactory::create(0);
        g->setFieldSize(1); // the head's own sizes take no part
        g->setRotationDeg(rotation);
        g->swapXY = swap;
        // 100008 / 16 = 6250.5 and 200024 / 16 = 12501.5: halves round up.
        const auto corrector = std::make_shared<FixedCorrector>(QPointF(100008, 200024));
        g->fthetaTable = std::make_shared<FThetaTable>();
        g->fthetaCorrector = corrector;
        QCOMPARE(map16(*g, 10, -4), Codes(first, second));
        QCOMPARE(corrector->asked, asked);
    }

    void correctionResultsAreClamped_data()
    {
        QTest::addColumn<QPointF>("answer");
        QTest::addColumn<quint16>("first");
        QTest::addColumn<quint16>("second");
        QTest::newRow("out of range") << QPointF(-50, 2e6) << quint16(0) << quint16(65535);
        QTest::newRow("non-finite") << QPointF(kNaN, -kInf) << quint16(32768) << quint16(0);
        QTest::newRow("top code") << QPointF(1048575, 7) << quint16(65535) << quint16(0);
    }

    void correctionResultsAreClamped()
    {
        QFETCH(QPointF, answer);
        QFETCH(quint16, first);
        QFETCH(quint16, second);
        const auto g = GalvoFactory::create(0);
        g->fthetaTable = std::make_shared<FThetaTable>();
        g->fthetaCorrector = std::make_shared<FixedCorrector>(answer);
        QCOMPARE(map16(*g, 1, 1), Codes(first, second));
    }

    void tableOrCorrectorAloneIsIgnored()
    {
        const auto g = GalvoFactory::create(0);
        const Codes plain = map16(*g, 20, -7);
        g->fthetaCorrector = std::make_shared<FixedCorrector>(QPointF(1, 1));
        QCOMPARE(map16(*g, 20, -7), plain);
        g->fthetaCorrector.reset();
        g->fthetaTable = std::make_shared<FThetaTable>();
        QCOMPARE(map16(*g, 20, -7), plain);
    }

    void identityTableReproducesUncorrectedCodes()
    {
        const auto plainHead = GalvoFactory::create(0);
        const auto corrected = GalvoFactory::create(0);
        auto table = std::make_shared<FThetaTable>();
        table->fieldWidth = table->fieldHeight = 148;
        auto corrector = std::make_shared<IdentityLutCorrector>();
        QVERIFY(corrector->build(*table, [&](const QPointF& p) {
            const Codes20 c = map20(*corrected, p.x(), p.y());
            return QPointF(c.first, c.second);
        }));
        corrected->fthetaTable = table;
        corrected->fthetaCorrector = corrector;
        for (int rotation : {0, 90}) {
            for (bool swap : {false, true}) {
                for (const QPointF p : {QPointF(-74, -74), QPointF(0, 0), QPointF(33.3, -12.7),
                                        QPointF(74, 74), QPointF(-0.05, 73.9)}) {
                    plainHead->setRotationDeg(rotation);
                    corrected->setRotationDeg(rotation);
                    plainHead->swapXY = corrected->swapXY = swap;
                    const Codes a = map16(*plainHead, p.x(), p.y());
                    const Codes b = map16(*corrected, p.x(), p.y());
                    QVERIFY2(qAbs(int(a.first) - int(b.first)) <= 1 && qAbs(int(a.second) - int(b.second)) <= 1,
                             qPrintable(QStringLiteral("(%1, %2) rot %3 swap %4: %5,%6 vs %7,%8")
                                            .arg(p.x()).arg(p.y()).arg(rotation).arg(swap)
                                            .arg(a.first).arg(a.second).arg(b.first).arg(b.second)));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGalvo)
#include "tst_galvo.moc"
