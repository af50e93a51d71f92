/*
 * Checks how the numbering source pool adds, starts, updates, renames and removes sources, and
 * what it writes to the settings. Sources of type fake take the place of external ones and can be
 * told to fail at start, while type broken has a factory that fails, so both failure points can be
 * reached. A source of type local under another name is a counter backed by a file in the
 * NamedSourceStore. The pool is a singleton, so init() resets it before a test, and the test that
 * shuts it down comes last.
 */
#include "numbering/localcountersource.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"

#include "numberingtesthelpers.h"

#include <QSignalSpy>
#include <QtTest>

using NumberingTest::FakeSource;
using NumberingTest::sourceConfig;

namespace {

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

QStringList ids(const QList<SourceConfig>& configs)
{
    QStringList out;
    for (const SourceConfig& c : configs)
        out << c.logicalId;
    return out;
}

// Reads the settings rather than the pool, so a test can tell what is stored for a later
// initialize() from what is live now.
QJsonObject storedConfigs()
{
    return AppSettings::instance()->numberSourceConfigs();
}

} // namespace

class TestNumberSourcePool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }
    void init() { NumberingTest::resetNumbering(); }

    void localIsBuiltInAndRunning()
    {
        const auto local = pool()->getSource(QStringLiteral("local"));
        QVERIFY(dynamic_cast<LocalCounterSource*>(local.get()));
        QCOMPARE(local->state(), INumberSource::State::Running);
        QVERIFY(pool()->exists(QStringLiteral("local")));
    }

    void allSourcesSortLocalFirstThenByCodeUnits()
    {
        // The ids are added out of order on purpose. By code units Z (0x5A) comes before a (0x61),
        // and local would come last if it were sorted like the others.
        for (const QString& id : {QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("a")})
            QVERIFY(pool()->addRuntimeSource(sourceConfig(id, "fake"), std::make_shared<FakeSource>(id), nullptr));
        QCOMPARE(ids(pool()->allSources()), (QStringList{"local", "Z", "a", "b"}));
    }

    void registerFactoryKeepsTheFirst()
    {
        bool secondCalled = false;
        // The type fake already has a factory. Registering it again returns true but leaves the
        // first factory in place, so the return value does not tell whether the new one is used.
        QVERIFY(pool()->registerFactory(QStringLiteral("fake"), [&](const SourceConfig&, QString*) {
            secondCalled = true;
            return std::shared_ptr<INumberSource>();
        }));
        // Had the second factory taken over, its null result would leave the pool without a source
        // to start.
        QVERIFY(pool()->addSource(sourceConfig("f1", "fake"), nullptr));
        QVERIFY(!secondCalled);
        QVERIFY(!pool()->registerFactory(QString(), [](const SourceConfig&, QString*) {
            return std::shared_ptr<INumberSource>();
        }));
        QVERIFY(!pool()->registerFactory(QStringLiteral("empty"), SourceFactory()));
        QVERIFY(pool()->registeredTypes().contains(QStringLiteral("fake")));
    }

    void logicalIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::newRow("allowed") << "Line_1-a" << "";
        QTest::newRow("empty") << "" << "logicalId 不能为空";
        QTest::newRow("local") << "local" << "logicalId 'local' 为内置保留";
        QTest::newRow("blank") << "a b" << "logicalId 只能包含字母、数字、_、-";
        // Chinese characters count as letters in Unicode but are refused here, so the check is
        // narrower than QChar::isLetter().
        QTest::newRow("chinese") << "批次" << "logicalId 只能包含字母、数字、_、-";
    }
    void logicalIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        QString text;
        QCOMPARE(pool()->isValidLogicalId(id, &text), error.isEmpty());
        QCOMPARE(text, error);
    }

    void addSourceRefusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::newRow("local") << "local" << "logicalId 'local' 为内置保留";
        QTest::newRow("taken") << "taken" << "logicalId 已存在：taken";
    }
    void addSourceRefusals()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        QVERIFY(pool()->addSource(sourceConfig("taken", "fake"), nullptr));
        QString text;
        QVERIFY(!pool()->addSource(sourceConfig(id, "fake"), &text));
        QCOMPARE(text, error);
    }

    void initializeReadsTheSettings()
    {
        QJsonObject stored;
        // The configurations are built without an id. The sources still turn up under good and
        // failing below, so the key in the settings is what names them.
        stored.insert("local", sourceConfig("", "fake").toJson());
        stored.insert("legacy", sourceConfig("", "local").toJson());
        stored.insert("notAnObject", 5);
        stored.insert("good", sourceConfig("", "fake").toJson());
        stored.insert("nofactory", sourceConfig("", "xyz").toJson());
        stored.insert("failing", sourceConfig("", "fake", {{"failStart", true}}).toJson());
        AppSettings::instance()->setNumberSourceConfigs(stored);
        QSignalSpy changed(pool(), &NumberingSourcePool::sourcesChanged);
        QList<QString> failed{"stale"};
        pool()->initialize(&failed);
        // The whole load gives one signal, not one per source.
        QCOMPARE(changed.size(), 1);
        // Entries stored under local, of type local, or that are not objects are skipped without
        // counting as failures. "stale" is gone too, so initialize() clears the list it is given.
        // Sorting first keeps the test independent of the reporting order.
        std::sort(failed.begin(), failed.end());
        QCOMPARE(failed, (QList<QString>{"failing", "nofactory"}));
        QCOMPARE(pool()->getSource("good")->state(), INumberSource::State::Running);
        // The two failures end differently. Without a factory there is a definition but no
        // instance, while a source that fails to start is kept as an instance in state Error.
        QVERIFY(pool()->exists("nofactory"));
        QVERIFY(!pool()->getSource("nofactory"));
        QCOMPARE(pool()->getSource("failing")->state(), INumberSource::State::Error);
        QVERIFY(!pool()->exists("legacy"));
        QVERIFY(!pool()->exists("notAnObject"));
        QString error;
        QVERIFY(!pool()->startSource("nofactory", &error));
        QCOMPARE(error, QStringLiteral("创建数据源实例失败：未注册的数据源类型：xyz（请检查 NumberingSourcePool::initialize 是否调用过）"));
        // Only ids not configured yet count the second time.
        pool()->initialize(&failed);
        QVERIFY(failed.isEmpty());
    }

    // A source that could not be made or started is reported as a failure,
    // and its definition waits for startSource.
    void addSourceReportsAFailedSource_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("live");
        // live tells whether an instance remains afterwards: a failed factory has made none, while
        // a source that fails to start stays in the pool.
        QTest::newRow("factory fails") << "broken" << false << "工厂失败" << false;
        QTest::newRow("start fails") << "fake" << true << "启动失败" << true;
    }
    void addSourceReportsAFailedSource()
    {
        QFETCH(QString, type);
        QFETCH(bool, failStart);
        QFETCH(QString, error);
        QFETCH(bool, live);
        QString text;
        QVERIFY(!pool()->addSource(sourceConfig("s1", type, {{"failStart", failStart}}), &text));
        QCOMPARE(text, error);
        // A false from addSource() does not mean that nothing was added: the definition is now in
        // the pool and in the settings.
        QVERIFY(ids(pool()->allSources()).contains("s1"));
        QCOMPARE(storedConfigs().value("s1").toObject().value("type").toString(), type);
        QCOMPARE(bool(pool()->getSource("s1")), live);
    }

    void addSourceFactoryFailureThenStart()
    {
        QString text;
        QVERIFY(!pool()->addSource(sourceConfig("s1", "broken"), &text));
        // startSource() tries the factory again and puts its own prefix before the factory's text,
        // which addSource() passes on bare.
        QVERIFY(!pool()->startSource("s1", &text));
        QCOMPARE(text, QStringLiteral("创建数据源实例失败：工厂失败"));
    }

    void startSourceOnARunningSourceDoesNotRestart()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        auto* fake = static_cast<FakeSource*>(pool()->getSource("s1").get());
        // addSource() has already started the source once. The count staying at 1 below shows that
        // a request to start a running source succeeds without another start.
        QCOMPARE(fake->starts, 1);
        QVERIFY(pool()->startSource("s1", nullptr));
        QCOMPARE(fake->starts, 1);
        QVERIFY(pool()->startSource("local", nullptr));
    }

    // The old source keeps running until its successor does.
    void updateSourceKeepsTheOldSourceWhenTheNewOneFails_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("error");
        QTest::newRow("factory fails") << "broken" << false << "工厂失败";
        QTest::newRow("start fails") << "fake" << true << "启动失败";
    }
    void updateSourceKeepsTheOldSourceWhenTheNewOneFails()
    {
        QFETCH(QString, type);
        QFETCH(bool, failStart);
        QFETCH(QString, error);
        // mark shows which configuration is stored. The refused one has no mark, so toInt() would
        // give 0 if it had been written.
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake", {{"mark", 1}}), nullptr));
        const auto old = pool()->getSource("s1");
        QString text;
        // Unlike a failed addSource(), a failed update leaves no trace: the instance, its state
        // and the stored settings stay as they were.
        QVERIFY(!pool()->updateSource(sourceConfig("s1", type, {{"failStart", failStart}}), &text));
        QCOMPARE(text, error);
        QCOMPARE(pool()->getSource("s1"), old);
        QCOMPARE(old->state(), INumberSource::State::Running);
        QCOMPARE(storedConfigs().value("s1").toObject().value("params").toObject().value("mark").toInt(), 1);
    }

    void updateSourceReplacesARunningSource()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        // Holding the old source keeps it alive after the pool lets go of it, so its state can be
        // read and its address cannot be reused by the new one.
        const auto old = pool()->getSource("s1");
        QSignalSpy changed(pool(), &NumberingSourcePool::sourcesChanged);
        QVERIFY(pool()->updateSource(sourceConfig("s1", "fake", {{"mark", 2}}), nullptr));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(old->state(), INumberSource::State::Stopped);
        QVERIFY(pool()->getSource("s1") != old);
        QCOMPARE(pool()->getSource("s1")->state(), INumberSource::State::Running);
        QCOMPARE(storedConfigs().value("s1").toObject().value("params").toObject().value("mark").toInt(), 2);
    }

    void updateSourceRefusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::newRow("local") << "local" << "'local' 为内置源，不可修改";
        QTest::newRow("unknown") << "nope" << "数据源不存在：nope";
    }
    void updateSourceRefusals()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        QString text;
        QVERIFY(!pool()->updateSource(sourceConfig(id, "fake"), &text));
        QCOMPARE(text, error);
    }

    void updateNamedCounterToAnotherType()
    {
        auto* store = NamedSourceStore::instance();
        QVERIFY(pool()->addSource(sourceConfig("N1", "local"), nullptr));
        QVERIFY(store->byName("N1"));
        QVERIFY(pool()->updateSource(sourceConfig("N1", "local"), nullptr)); // nothing to change
        QVERIFY(store->byName("N1"));
        QString text;
        // The counter may be given up only once its replacement works, so when the factory fails
        // it must still be registered.
        QVERIFY(!pool()->updateSource(sourceConfig("N1", "broken"), &text));
        QCOMPARE(text, QStringLiteral("工厂失败"));
        QVERIFY(store->byName("N1")); // still the counter
        // A change of type takes the counter out of the store but leaves its file, whereas
        // removeSource() deletes the file. The new source is external, so it gets an entry in the
        // settings.
        QVERIFY(pool()->updateSource(sourceConfig("N1", "fake"), nullptr));
        QVERIFY(!store->byName("N1"));
        QVERIFY(dynamic_cast<FakeSource*>(pool()->getSource("N1").get()));
        QVERIFY(store->fileExists("N1")); // the counter file is kept
        QVERIFY(storedConfigs().contains("N1"));
    }

    void updateExternalSourceToNamedCounter()
    {
        QVERIFY(pool()->addSource(sourceConfig("E1", "fake"), nullptr));
        QVERIFY(pool()->updateSource(sourceConfig("E1", "local"), nullptr));
        QVERIFY(dynamic_cast<NamedCounterSource*>(pool()->getSource("E1").get()));
        // A named counter lives in its file, not in the settings. An entry left behind would still
        // describe E1 as a source of type fake.
        QVERIFY(!storedConfigs().contains("E1"));
        QVERIFY(NamedSourceStore::instance()->fileExists("E1"));
    }

    // A counter file that cannot be read leaves the external source running.
    void updateToNamedCounterKeepsTheOldSourceOnFailure()
    {
        QVERIFY(pool()->addSource(sourceConfig("E1", "fake"), nullptr));
        const auto old = pool()->getSource("E1");
        // The file is spoiled before the update, so turning E1 into a counter meets a file that
        // cannot be read. The update then fails instead of starting a fresh counter.
        NumberingTest::writeFile(NamedSourceStore::instance()->filePathFor("E1"), "garbage");
        QString text;
        QVERIFY(!pool()->updateSource(sourceConfig("E1", "local"), &text));
        QVERIFY(!text.isEmpty());
        QCOMPARE(pool()->getSource("E1"), old);
        QCOMPARE(old->state(), INumberSource::State::Running);
        QVERIFY(storedConfigs().contains("E1"));
        QVERIFY(pool()->exists("E1"));
    }

    void removeSource()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        const auto old = pool()->getSource("s1");
        QVERIFY(pool()->removeSource("s1", nullptr));
        QCOMPARE(old->state(), INumberSource::State::Stopped);
        QVERIFY(!pool()->exists("s1"));
        QVERIFY(!storedConfigs().contains("s1"));
        QVERIFY(pool()->addSource(sourceConfig("N1", "local"), nullptr));
        QVERIFY(pool()->removeSource("N1", nullptr));
        // Removing a named counter deletes its file too, so its position is lost.
        QVERIFY(!NamedSourceStore::instance()->fileExists("N1"));
        QString text;
        QVERIFY(!pool()->removeSource("local", &text));
        QCOMPARE(text, QStringLiteral("'local' 为内置源，不可删除"));
        QVERIFY(!pool()->removeSource("nope", &text));
        QCOMPARE(text, QStringLiteral("数据源不存在：nope"));
    }

    void renameOnlyNamedCounters()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        for (const QString& id : {QStringLiteral("local"), QStringLiteral("s1")}) {
            QString text;
            QVERIFY(!pool()->renameSource(id, "x", &text));
            QCOMPARE(text, QStringLiteral("只有命名本地源支持重命名：%1").arg(id));
        }
        QVERIFY(pool()->addSource(sourceConfig("N1", "local"), nullptr));
        QVERIFY(pool()->renameSource("N1", "N2", nullptr));
        QVERIFY(pool()->getSource("N2"));
        QVERIFY(!pool()->exists("N1"));
    }

    void removeRuntimeSourceOfAnUnknownId()
    {
        QSignalSpy changed(pool(), &NumberingSourcePool::sourcesChanged);
        // Removing an unknown runtime id counts as success and still emits sourcesChanged, so
        // listeners must cope with a signal that brings no change.
        QVERIFY(pool()->removeRuntimeSource("nope", nullptr));
        QCOMPARE(changed.size(), 1);
        QString text;
        QVERIFY(!pool()->removeRuntimeSource("local", &text));
        QCOMPARE(text, QStringLiteral("内置 local 源不可删除"));
        // A runtime source needs an id in its configuration. The id given to the FakeSource itself
        // does not make up for a missing one.
        QVERIFY(!pool()->addRuntimeSource(sourceConfig("", "fake"), std::make_shared<FakeSource>("x"), &text));
        QCOMPARE(text, QStringLiteral("无效的运行时数据源"));
    }

    void stateChangesAreForwarded()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        // The spy is created after the source was added, so the change to Running is not counted
        // and stopping gives exactly one signal.
        QSignalSpy spy(pool(), &NumberingSourcePool::sourceStateChanged);
        pool()->stopSource("s1");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("s1"));
        QCOMPARE(spy.at(0).at(1).value<INumberSource::State>(), INumberSource::State::Stopped);
        QCOMPARE(pool()->allStates().value("s1"), INumberSource::State::Stopped);
    }

    void markingBlocksChanges()
    {
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        pool()->markingInProgress = true;
        QString text;
        QVERIFY(!pool()->addSource(sourceConfig("s2", "fake"), &text));
        QCOMPARE(text, QStringLiteral("打标进行中，无法添加数据源"));
        QVERIFY(!pool()->updateSource(sourceConfig("s1", "fake"), &text));
        QCOMPARE(text, QStringLiteral("打标进行中，无法修改数据源"));
        QVERIFY(!pool()->removeSource("s1", &text));
        QCOMPARE(text, QStringLiteral("打标进行中，无法删除数据源"));
        QVERIFY(!pool()->renameSource("s1", "s3", &text));
        QCOMPARE(text, QStringLiteral("打标进行中，无法重命名数据源"));
        QVERIFY(!pool()->startSource("s1", &text));
        QCOMPARE(text, QStringLiteral("打标进行中，无法启停数据源"));
        // stopSource() reports no result here, so the refusal has to be read from the state, which
        // is still Running.
        pool()->stopSource("s1");
        QCOMPARE(pool()->getSource("s1")->state(), INumberSource::State::Running);
        // Runtime sources are exempt: they can be added and removed while marking is in progress.
        QVERIFY(pool()->addRuntimeSource(sourceConfig("r1", "fake"), std::make_shared<FakeSource>("r1"), nullptr));
        QVERIFY(pool()->removeRuntimeSource("r1", nullptr));
        pool()->markingInProgress = false;
    }

    // Last: nothing is left afterwards.
    void shutdownForgetsEverything()
    {
        // Qt Test runs the slots in the order of their declaration, which is what keeps this one
        // last. New tests belong above it.
        QVERIFY(pool()->addSource(sourceConfig("s1", "fake"), nullptr));
        const auto s1 = pool()->getSource("s1");
        pool()->shutdown();
        QCOMPARE(s1->state(), INumberSource::State::Stopped);
        QVERIFY(!pool()->getSource("local"));
        QVERIFY(pool()->allSources().isEmpty());
    }
};

// No widgets are involved, so the QCoreApplication set up by the guiless macro is enough.
QTEST_GUILESS_MAIN(TestNumberSourcePool)
#include "tst_numbersourcepool.moc"
