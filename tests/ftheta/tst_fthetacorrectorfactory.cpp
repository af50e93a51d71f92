/*
 * Checks the corrector registry through its static functions: what it answers while empty, what it
 * refuses, what the built-ins look like and what a second registration under a used id does.
 * Nothing resets the registry between cases, so each one starts from what the earlier ones left.
 * Qt Test runs the slots in declaration order, and a case picked out alone on the command line
 * misses the registrations it relies on.
 */
#include "ftheta/fthetacorrector.h"
#include "ftheta/fthetacorrector_factory.h"

#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A corrector that keeps the base's defaults for description and needsLut.
class PlainCorrector : public FThetaCorrector
{
public:
    QString algorithmId() const override { return QStringLiteral("bilinear"); }
    QString displayName() const override { return QStringLiteral("plain"); }
    // No case calls build or lookup; they are here because the class must be concrete to be
    // created.
    bool build(FThetaTable&, const std::function<QPointF(const QPointF&)>&) override { return false; }
    QPointF lookup(const FThetaTable&, double, double) const override { return {}; }
};

// Sorted by id, and the list comparisons below check order as well as content.
const QStringList kBuiltinIds = {QStringLiteral("bicubic"), QStringLiteral("bilinear"),
                                 QStringLiteral("bspline"), QStringLiteral("polynomial3"),
                                 QStringLiteral("tps")};

} // namespace

// The registry is process-wide, so the cases run in this order on purpose:
// empty first, then the built-ins, then a replacement.
class TestFThetaCorrectorFactory : public QObject
{
    Q_OBJECT
private slots:
    void emptyBeforeAnyRegistration()
    {
        QVERIFY(FThetaCorrectorFactory::availableIds().isEmpty());
        QVERIFY(!FThetaCorrectorFactory::create(QStringLiteral("bilinear")));
        // The default id is a fixed answer, given even while create returns null for every id
        // tried here.
        QCOMPARE(FThetaCorrectorFactory::defaultId(), QStringLiteral("polynomial3"));
    }

    void ignoresEmptyIdOrCreator()
    {
        // Each call has just one bad argument, so each refusal is tested by itself. An entry that
        // slipped in would also break the exact id lists compared later.
        FThetaCorrectorFactory::registerCorrector(QString(), [] { return std::make_shared<PlainCorrector>(); });
        FThetaCorrectorFactory::registerCorrector(QStringLiteral("x"), {});
        QVERIFY(FThetaCorrectorFactory::availableIds().isEmpty());
    }

    void builtinsRegisterOnceFromSeveralThreads()
    {
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(QThread::create([] { FThetaCorrectorFactory::registerBuiltins(); }));
        // Started only once all eight exist, so that their calls are likelier to overlap.
        for (auto& t : threads)
            t->start();
        // All threads must be done before the list is read, or it could be seen half filled.
        for (auto& t : threads)
            QVERIFY(t->wait(30000));
        QCOMPARE(FThetaCorrectorFactory::availableIds(), kBuiltinIds);
        FThetaCorrectorFactory::registerBuiltins();
        QCOMPARE(FThetaCorrectorFactory::availableIds(), kBuiltinIds);
        QCOMPARE(FThetaCorrectorFactory::defaultId(), QStringLiteral("polynomial3"));
    }

    void builtinAccessors_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("needsLut");
        QTest::newRow("bilinear") << QStringLiteral("bilinear") << QStringLiteral("双线性插值")
                                  << QStringLiteral("快速验证 / 对比用。网格线处有折角，精度一般。") << true;
        QTest::newRow("bicubic") << QStringLiteral("bicubic") << QStringLiteral("双三次样条")
                                 << QStringLiteral("推荐默认。C¹ 平滑，5×5 以上网格精度高。") << true;
        // This row and tps expect false: their lookups work from the table's algorithm data, while
        // the other three read its lut cells.
        QTest::newRow("polynomial3") << QStringLiteral("polynomial3") << QStringLiteral("三阶多项式（适合外推）")
                                     << QStringLiteral("可幅面外推。参数少、全局光滑，适合中心对称畸变。") << false;
        QTest::newRow("bspline") << QStringLiteral("bspline") << QStringLiteral("三次 B 样条（C² 平滑）")
                                 << QStringLiteral("C² 最平滑。抗测量噪声最好，需 ≥ 4×4 网格。") << true;
        QTest::newRow("tps") << QStringLiteral("tps") << QStringLiteral("薄板样条（散点友好）")
                             << QStringLiteral("支持散点测量。工件局部打标 / 异形工件首选。") << false;
    }
    void builtinAccessors()
    {
        QFETCH(QString, id);
        QFETCH(QString, displayName);
        QFETCH(QString, description);
        QFETCH(bool, needsLut);
        const std::shared_ptr<FThetaCorrector> c = FThetaCorrectorFactory::create(id);
        // A failed QVERIFY leaves the function, so the calls below never go through a null
        // pointer.
        QVERIFY(c);
        QCOMPARE(c->algorithmId(), id);
        QCOMPARE(c->displayName(), displayName);
        QCOMPARE(c->description(), description);
        QCOMPARE(c->needsLut(), needsLut);
    }

    void createRefusesUnknownIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("other case") << QStringLiteral("Bilinear");
        // The tail of "bspline", so matching by part of an id would show up here.
        QTest::newRow("partial") << QStringLiteral("spline");
    }
    void createRefusesUnknownIds()
    {
        QFETCH(QString, id);
        QVERIFY(!FThetaCorrectorFactory::create(id));
    }

    void createMakesANewInstanceEachTime()
    {
        // Both stay alive until the comparison, so the second cannot reuse the first one's
        // address.
        const auto a = FThetaCorrectorFactory::create(QStringLiteral("bilinear"));
        const auto b = FThetaCorrectorFactory::create(QStringLiteral("bilinear"));
        QVERIFY(a && b);
        QVERIFY(a != b);
    }

    void replacedCreatorIsUsed()
    {
        // Keep this case last: the replacement stays, and the bilinear row of builtinAccessors
        // would then get "plain" as its display name.
        FThetaCorrectorFactory::registerCorrector(QStringLiteral("bilinear"),
                                                  [] { return std::make_shared<PlainCorrector>(); });
        QCOMPARE(FThetaCorrectorFactory::availableIds(), kBuiltinIds);
        const auto c = FThetaCorrectorFactory::create(QStringLiteral("bilinear"));
        // The type has to be checked, as PlainCorrector reports the same id as the built-in it
        // replaces.
        QVERIFY(std::dynamic_pointer_cast<PlainCorrector>(c));
        // What the base gives a corrector that does not say otherwise.
        QCOMPARE(c->description(), QString());
        QVERIFY(c->needsLut());
    }
};

QTEST_GUILESS_MAIN(TestFThetaCorrectorFactory)
#include "tst_fthetacorrectorfactory.moc"
