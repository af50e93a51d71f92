/*
 * Checks the store that keeps named counters, each in its own JSON file in the data folder and
 * registered in the source pool under the same name. The tests act through the store and then look
 * at three places that have to agree: the store's lookup, the pool and the file on disk. Some
 * write or delete files behind the store's back to reach cases that its own calls would not
 * produce. Store and pool are singletons, so the numbering state is reset before each test.
 */
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "platform/apppaths.h"

#include "numberingtesthelpers.h"

#include <QtTest>

using NumberingTest::readJson;
using NumberingTest::writeFile;

namespace {

NamedSourceStore* store()
{
    return NamedSourceStore::instance();
}

NumberingSourcePool* pool()
{
    return NumberingSourcePool::instance();
}

// Writes the file content by hand, so loading is tested apart from saving. In the raw strings the
// text ends at the first )", so counterJson("B", 1) ends in "id":"id-B","name":"B","next":1}.
// Nothing is escaped: a name with a quote or a backslash would give broken JSON.
QByteArray counterJson(const QByteArray& name, qint64 next)
{
    return R"({"schema":"tarvex.numsrc/1","id":"id-)" + name + R"(","name":")" + name + R"(","next":)"
        + QByteArray::number(next) + "}";
}

// One item of the default configuration.
NumberingRequest oneItem()
{
    NumberingRequest r;
    NumberingConfig c;
    c.enabled = true;
    r.items.append(NumberingItem{1, c});
    return r;
}

} // namespace

// Qt Test calls init() before each test function and also before each data row. createRefusals()
// depends on that, because every row adds the same pool source and creates the same files again.
class TestNamedSourceStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }
    void init() { NumberingTest::resetNumbering(); }

    void folderIsInTheDataFolder()
    {
        QString error;
        QVERIFY(store()->ensureDir(&error));
        QVERIFY(error.isEmpty());
        QCOMPARE(store()->sourceDir(), AppPaths::dataPath(QStringLiteral("numbering_sources")));
        // The check for write access must not leave its probe file among the counters.
        QVERIFY(!QFile::exists(store()->sourceDir() + QStringLiteral("/.write_test")));
        // The path is built from the name exactly as given. Trimming is done in create(), so a
        // blank in front ends up in the file name here. An empty name gives an empty path, not one
        // that ends in a bare ".vts".
        QCOMPARE(store()->filePathFor(QStringLiteral(" A")), store()->sourceDir() + QStringLiteral("/ A.vts"));
        QVERIFY(store()->filePathFor(QString()).isEmpty());
    }

    void createTrimsAndRegisters()
    {
        NamedCounterSource* counter = store()->create(QStringLiteral("  Line_A  "), false, nullptr);
        QVERIFY(counter);
        QCOMPARE(counter->name(), QStringLiteral("Line_A"));
        QCOMPARE(counter->filePath(), store()->filePathFor(QStringLiteral("Line_A")));
        QVERIFY(QFile::exists(counter->filePath()));
        // A new counter has a file and is running, yet has no position of its own until one is set
        // or a value is taken.
        QVERIFY(!counter->isInitialized());
        // Store and pool hand out the same object, so a value taken through one moves the position
        // seen through the other.
        QCOMPARE(pool()->getSource(QStringLiteral("Line_A")).get(), counter);
        QCOMPARE(counter->state(), INumberSource::State::Running);
    }

    void createRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("local") << "local" << "logicalId 'local' 为内置保留";
        // Two blanks are trimmed to nothing first, so the message is the one for an empty name and
        // not the one for forbidden characters.
        QTest::newRow("empty") << "  " << "logicalId 不能为空";
        QTest::newRow("blank inside") << "a b" << "logicalId 只能包含字母、数字、_、-";
        QTest::newRow("other source") << "ext" << "已存在同名数据源：ext（请先删除或换个名字）";
        // The path depends on the data folder of the run, so the row keeps %1 and the test fills
        // it in.
        QTest::newRow("file exists") << "onDisk" << "源文件已存在：%1";
        QTest::newRow("counter exists") << "held" << "数据源已存在：held";
    }
    void createRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Every row gets all three obstacles: a pool source of another type, a file that no
        // counter has loaded, and a counter without its file.
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        writeFile(store()->filePathFor(QStringLiteral("onDisk")), counterJson("onDisk", 3));
        // With its file deleted, "held" can only be refused because the counter is still
        // registered. Otherwise the check for an existing file could hide a missing check for the
        // counter.
        QVERIFY(QFile::remove(store()->create(QStringLiteral("held"), false, nullptr)->filePath()));
        QString text;
        QVERIFY(!store()->create(name, false, &text));
        QCOMPARE(text, error.contains(QLatin1String("%1")) ? error.arg(store()->filePathFor(name)) : error);
    }

    void createWithOverwriteReplacesTheCounter()
    {
        NamedCounterSource* old = store()->create(QStringLiteral("A"), false, nullptr);
        old->setNext(50);
        // Saved on purpose: the overwrite has to drop the position 50 from the file as well, not
        // just from memory.
        QVERIFY(old->save(nullptr));
        const QString oldId = old->id();
        NamedCounterSource* fresh = store()->create(QStringLiteral("A"), true, nullptr);
        QVERIFY(fresh);
        QVERIFY(fresh->id() != oldId);
        QVERIFY(!fresh->isInitialized());
        QCOMPARE(pool()->getSource(QStringLiteral("A")).get(), fresh);
        const QJsonObject json = readJson(fresh->filePath());
        QCOMPARE(json.value("id").toString(), fresh->id());
        // A counter without a position is stored without the key, so a missing "next" means not
        // initialized rather than zero.
        QVERIFY(!json.contains("next"));
    }

    // The old counter and its file stay when the new file cannot be written.
    void failedOverwriteKeepsTheOldCounter()
    {
        NamedCounterSource* old = store()->create(QStringLiteral("A"), false, nullptr);
        QVERIFY(QFile::remove(old->filePath()));
        QVERIFY(QDir().mkpath(old->filePath())); // cannot be replaced by a file
        QString text;
        QVERIFY(!store()->create(QStringLiteral("A"), true, &text));
        QVERIFY(!text.isEmpty());
        // Comparing the pointers shows that the old object itself survived, not a reloaded copy.
        // So the new file has to be written before the old counter is given up.
        QCOMPARE(store()->byName(QStringLiteral("A")), old);
        QCOMPARE(pool()->getSource(QStringLiteral("A")).get(), old);
        // rmdir() removes only an empty folder, so this also shows that the failed write left
        // nothing inside.
        QVERIFY(QDir().rmdir(old->filePath()));
    }

    // Values consumed since the last save reach the file on the way out.
    void removeWithoutDeletingSavesTheLatestPosition()
    {
        NamedCounterSource* counter = store()->create(QStringLiteral("A"), false, nullptr);
        // Copied beforehand, because the counter is not used again once the store has removed it.
        const QString path = counter->filePath();
        // A new counter starts at 1: the two calls consume 1 and 2, which leaves 3 as the next
        // value. Nothing is saved here, so the 3 found in the file below must have been written by
        // remove().
        counter->nextValue(oneItem());
        counter->nextValue(oneItem());
        QVERIFY(counter->isDirty());
        QVERIFY(store()->remove(QStringLiteral("A"), false, nullptr));
        QVERIFY(!store()->byName(QStringLiteral("A")));
        QVERIFY(!pool()->exists(QStringLiteral("A")));
        QCOMPARE(readJson(path).value("next").toInteger(), qint64(3));
        // The return value is the number of counters held after the scan. The file that was kept
        // brings the counter back at 3, so no number is given out twice.
        QCOMPARE(store()->rescan(), 1);
        QCOMPARE(store()->byName(QStringLiteral("A"))->next(), qint64(3));
    }

    void removeCases()
    {
        // B exists only as a file and was never loaded; deleting has to work without a counter in
        // memory. C below is the other case, with both counter and file.
        writeFile(store()->filePathFor(QStringLiteral("B")), counterJson("B", 1));
        QVERIFY(store()->remove(QStringLiteral("B"), true, nullptr));
        QVERIFY(!store()->fileExists(QStringLiteral("B")));
        QVERIFY(store()->create(QStringLiteral("C"), false, nullptr));
        QVERIFY(store()->remove(QStringLiteral("C"), true, nullptr));
        QVERIFY(!store()->fileExists(QStringLiteral("C")));
        QVERIFY(!pool()->exists(QStringLiteral("C")));
        QString text;
        QVERIFY(!store()->remove(QString(), true, &text));
        QCOMPARE(text, QStringLiteral("源名为空"));
        QVERIFY(!store()->remove(QStringLiteral("local"), true, &text));
        QCOMPARE(text, QStringLiteral("'local' 为内置源，不可删除"));
        QVERIFY(!store()->remove(QStringLiteral("nope"), true, &text));
        QCOMPARE(text, QStringLiteral("数据源不存在：nope"));
    }

    void renameKeepsIdAndPosition()
    {
        NamedCounterSource* counter = store()->create(QStringLiteral("A"), false, nullptr);
        counter->setNext(41);
        const QString id = counter->id();
        const QString oldPath = counter->filePath();
        // Renaming to the same name succeeds, although the target file exists; that check must not
        // trip over the counter's own file.
        QVERIFY(store()->rename(QStringLiteral("A"), QStringLiteral("A"), nullptr));
        QVERIFY(store()->rename(QStringLiteral("A"), QStringLiteral("B"), nullptr));
        // The object stays the same under its new name, so pointers held by callers remain usable.
        QCOMPARE(store()->byName(QStringLiteral("B")), counter);
        QCOMPARE(pool()->getSource(QStringLiteral("B")).get(), counter);
        QVERIFY(!pool()->exists(QStringLiteral("A")));
        QVERIFY(!QFile::exists(oldPath));
        const QJsonObject json = readJson(store()->filePathFor(QStringLiteral("B")));
        QCOMPARE(json.value("id").toString(), id);
        QCOMPARE(json.value("name").toString(), QStringLiteral("B"));
        // The 41 was set but never saved by the test, so rename() must write the current position
        // and not just move the old file.
        QCOMPARE(json.value("next").toInteger(), qint64(41));
    }

    void renameRefusals()
    {
        QVERIFY(store()->create(QStringLiteral("A"), false, nullptr));
        // B is not loaded, so the refusal must come from looking at the disk. Without that check
        // the rename would overwrite another counter's position.
        writeFile(store()->filePathFor(QStringLiteral("B")), counterJson("B", 1));
        QVERIFY(pool()->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        QString text;
        QVERIFY(!store()->rename(QStringLiteral("A"), QStringLiteral("B"), &text));
        QCOMPARE(text, QStringLiteral("目标已存在：%1").arg(store()->filePathFor(QStringLiteral("B"))));
        QVERIFY(!store()->rename(QStringLiteral("A"), QStringLiteral("ext"), &text));
        QCOMPARE(text, QStringLiteral("已存在同名数据源：ext（请先删除或换个名字）"));
        QVERIFY(!store()->rename(QStringLiteral("A"), QStringLiteral("a b"), &text));
        QCOMPARE(text, QStringLiteral("logicalId 只能包含字母、数字、_、-"));
        QVERIFY(!store()->rename(QStringLiteral("nope"), QStringLiteral("C"), &text));
        QCOMPARE(text, QStringLiteral("数据源不存在：nope"));
        // After four refusals A is still registered and its file still in place.
        QVERIFY(store()->byName(QStringLiteral("A")));
        QVERIFY(store()->fileExists(QStringLiteral("A")));
    }

    void loadAllSkipsWhatItCannotTake()
    {
        // The name comes from the trimmed file name, so this file and the next both stand for A. A
        // blank sorts before letters, so this one is taken first and its position 1 wins over 2.
        writeFile(store()->filePathFor(QStringLiteral(" A ")), counterJson("A", 1));
        writeFile(store()->filePathFor(QStringLiteral("A")), counterJson("A", 2));
        writeFile(store()->filePathFor(QStringLiteral("local")), counterJson("local", 1));
        writeFile(store()->filePathFor(QStringLiteral("broken")), "{");
        writeFile(store()->filePathFor(QStringLiteral("Line 1")), counterJson("other", 7));
        QCOMPARE(store()->loadAll(), 2);
        QCOMPARE(store()->byName(QStringLiteral("A"))->next(), qint64(1)); // first in name order
        QCOMPARE(store()->byName(QStringLiteral("Line 1"))->next(), qint64(7));
        QVERIFY(!store()->byName(QStringLiteral("local")));
        QVERIFY(store()->fileExists(QStringLiteral("broken"))); // left alone
    }

    void ensureLoaded()
    {
        writeFile(store()->filePathFor(QStringLiteral("A")), counterJson("A", 9));
        NamedCounterSource* counter = store()->ensureLoaded(QStringLiteral("A"), nullptr);
        QVERIFY(counter);
        QCOMPARE(counter->next(), qint64(9));
        // A second call returns the loaded counter and does not read the file again into a new
        // object.
        QCOMPARE(store()->ensureLoaded(QStringLiteral("A"), nullptr), counter);
        QString text;
        QVERIFY(!store()->ensureLoaded(QStringLiteral("missing"), &text));
        QCOMPARE(text, QStringLiteral("源文件不存在：%1").arg(store()->filePathFor(QStringLiteral("missing"))));
        // The file would load under the trimmed name B, which is not the name asked for. It is
        // refused, as the caller would otherwise get a counter that cannot be found under " B".
        writeFile(store()->filePathFor(QStringLiteral(" B")), counterJson("B", 1));
        QVERIFY(!store()->ensureLoaded(QStringLiteral(" B"), &text));
        QCOMPARE(text, QStringLiteral("文件名与源名不一致：%1").arg(store()->filePathFor(QStringLiteral(" B"))));
    }

    void rescanRefusesWhileMarking()
    {
        QVERIFY(store()->create(QStringLiteral("A"), false, nullptr));
        writeFile(store()->filePathFor(QStringLiteral("B")), counterJson("B", 1));
        pool()->markingInProgress = true;
        // During marking the scan is skipped and the current count returned: 1, although two files
        // are there. Afterwards the same call finds B and returns 2.
        QCOMPARE(store()->rescan(), 1);
        QVERIFY(!store()->byName(QStringLiteral("B")));
        pool()->markingInProgress = false;
        QCOMPARE(store()->rescan(), 2);
    }

    void saveAllWritesChangedCounters()
    {
        NamedCounterSource* a = store()->create(QStringLiteral("A"), false, nullptr);
        NamedCounterSource* b = store()->create(QStringLiteral("B"), false, nullptr);
        a->setNext(12);
        // The missing file works as a probe: if saveAll() wrote unchanged counters too, it would
        // be back.
        QVERIFY(QFile::remove(b->filePath())); // a clean counter is not written
        store()->saveAll();
        QVERIFY(!a->isDirty());
        QCOMPARE(readJson(a->filePath()).value("next").toInteger(), qint64(12));
        QVERIFY(!QFile::exists(b->filePath()));
    }

    void migrateLegacyConfigs()
    {
        QJsonObject stored;
        // The old start value 5 is not taken over as a position; the migrated counter comes up
        // uninitialized.
        stored.insert("Batch", QJsonObject{{"type", "local"}, {"params", QJsonObject{{"start", 5}}}});
        // The blank makes this id invalid for a counter. The entry stays in the settings, so
        // nothing is lost, and it does not count in the result.
        stored.insert("bad id", QJsonObject{{"type", "local"}});
        stored.insert("csv1", QJsonObject{{"type", "csv"}});
        AppSettings::instance()->setNumberSourceConfigs(stored);
        QCOMPARE(store()->migrateLegacyConfigs(), 1);
        QVERIFY(store()->fileExists(QStringLiteral("Batch")));
        QVERIFY(!store()->byName(QStringLiteral("Batch"))->isInitialized());
        // Read back from the settings, as the local object still holds all three entries.
        const QJsonObject after = AppSettings::instance()->numberSourceConfigs();
        QVERIFY(!after.contains("Batch"));
        QVERIFY(after.contains("bad id"));
        QVERIFY(after.contains("csv1"));
        QVERIFY(!store()->fileExists(QStringLiteral("bad id")));
    }
};

QTEST_GUILESS_MAIN(TestNamedSourceStore)
#include "tst_namedsourcestore.moc"
