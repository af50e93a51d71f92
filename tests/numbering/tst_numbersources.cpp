/*
 * Checks the number sources that count inside the process, using the interface they share. The
 * local counter takes its numbers from the configuration passed with each call, while a named
 * counter holds a position that nextValue moves, peeking leaves alone, stepBack can return to and
 * persist writes to disk. Table-driven cases come in pairs: the slot ending in _data fills the
 * rows, and the slot with the matching name runs once per row and fetches its columns. Each test
 * builds its own source, so no state passes from one to the next.
 */
#include "numbering/localcountersource.h"
#include "numbering/namedcountersource.h"
#include "numbering/namedsourcestore.h"

#include "numberingtesthelpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using NumberingTest::request;

namespace {

// With the defaults current 0 and set false, the configuration has no position yet and counting
// begins at start. The format {n:raw} gives the plain digits, so texts can be compared with the
// numbers directly.
NumberingConfig config(qint64 start, qint64 step, qint64 current = 0, bool set = false)
{
    NumberingConfig c;
    c.enabled = true;
    c.startValue = start;
    c.step = step;
    c.currentValue = current;
    c.currentValueSet = set;
    c.format = QStringLiteral("{n:raw}");
    return c;
}

// The interface's own defaults, seen through the smallest source.
class BareSource : public INumberSource
{
public:
    QString typeName() const override { return QStringLiteral("bare"); }
    QString logicalId() const override { return QStringLiteral("bare"); }
    bool start(QString*) override { return true; }
    void stop() override {}
    NumberingResult nextValue(const NumberingRequest&) override { return {}; }
};

} // namespace

class TestNumberSources : public QObject
{
    Q_OBJECT
private slots:
    void localValueOfAConfiguration_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<bool>("set");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("start 1") << qint64(0) << false << qint64(1) << qint64(1);
        QTest::newRow("start 0") << qint64(0) << false << qint64(0) << qint64(0);
        // A position other than 0 counts even while the flag is false, so -5 wins over the start
        // value 1.
        QTest::newRow("position -5") << qint64(-5) << false << qint64(1) << qint64(-5);
        // Zero is ambiguous without the flag: set to true it is a real position and gives 0, not
        // the start value 5.
        QTest::newRow("position 0") << qint64(0) << true << qint64(5) << qint64(0);
    }
    void localValueOfAConfiguration()
    {
        QFETCH(qint64, current);
        QFETCH(bool, set);
        QFETCH(qint64, start);
        QFETCH(qint64, expected);
        LocalCounterSource local(QStringLiteral("local"));
        const NumberingConfig c = config(start, 1, current, set);
        qint64 value = 0;
        QString text;
        QVERIFY(local.peekValue(&text, &value, &c));
        QCOMPARE(value, expected);
        // Peek and nextValue must agree on number and text, since the peeked text is what gets
        // shown before the round is taken.
        const NumberingResult r = local.nextValue(request({c}));
        QCOMPARE(r.values, QList<qint64>{expected});
        QCOMPARE(r.texts, QStringList{text});
    }

    void localRequestKeepsItemOrder()
    {
        LocalCounterSource local(QStringLiteral("local"));
        NumberingConfig padded = config(7, 1);
        padded.format = QStringLiteral("{n}");
        // Each item is answered from its own configuration: 1 and 7 come from the start values, 9
        // from the set position, whose start value 0 is ignored.
        const NumberingResult r = local.nextValue(request({config(1, 1), padded, config(0, 1, 9, true)}));
        QVERIFY(r.ok);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.values, (QList<qint64>{1, 7, 9}));
        // The middle item uses {n}, which pads to three digits here, so 7 becomes 007 while its
        // neighbours stay raw.
        QCOMPARE(r.texts, (QStringList{"1", "007", "9"}));
        // A request without items is a success with empty lists, not an error.
        const NumberingResult empty = local.nextValue(NumberingRequest());
        QVERIFY(empty.ok);
        QVERIFY(empty.texts.isEmpty() && empty.values.isEmpty());
    }

    void localPeekWithoutConfiguration()
    {
        LocalCounterSource local(QStringLiteral("local"));
        QString text = QStringLiteral("old");
        qint64 value = 42;
        // Without a configuration there is nothing to count from. The call fails and clears the
        // text, so a stale one cannot be shown, but leaves the number at 42.
        QVERIFY(!local.peekValue(&text, &value, nullptr));
        QVERIFY(text.isEmpty());
        QCOMPARE(value, qint64(42));
    }

    void localStartAndStopEmitOnChange()
    {
        LocalCounterSource local(QStringLiteral("local"));
        QSignalSpy spy(&local, &INumberSource::stateChanged);
        QVERIFY(local.start(nullptr));
        // A repeated start succeeds and stays silent: the signal reports a change of state, not a
        // call. The same holds for the second stop below, which gives two signals for four calls.
        QVERIFY(local.start(nullptr));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("本地计数器已启动"));
        local.stop();
        local.stop();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(local.state(), INumberSource::State::Stopped);
        const NumberingConfig c = config(3, 1);
        qint64 value = 0;
        QVERIFY(local.peekValue(nullptr, &value, &c)); // a stopped counter still answers
        QCOMPARE(value, qint64(3));
    }

    void interfaceDefaults()
    {
        BareSource bare;
        QString text = QStringLiteral("t");
        qint64 value = 5;
        const NumberingConfig c;
        // Defaults a source inherits when it overrides nothing: peeking fails without touching its
        // outputs, persist succeeds because there is nothing to write, and stepBack refuses, so
        // numbers are not taken for returned when they were not.
        QVERIFY(!bare.peekValue(&text, &value, &c));
        QCOMPARE(text, QStringLiteral("t"));
        QCOMPARE(value, qint64(5));
        QVERIFY(!bare.peekValues(request({c})).ok);
        QVERIFY(bare.persist(nullptr));
        QVERIFY(!bare.stepBack(request({c}), NumberingResult()));
    }

    void namedPeekConsumesNothing()
    {
        NamedCounterSource named(QStringLiteral("A"), QString(), QString(), 0, false);
        const NumberingConfig c = config(100, 1);
        qint64 value = 0;
        QString text;
        // An uninitialised counter shows the configuration's start value, 100, without adopting
        // it. With no configuration to ask, it falls back to 1.
        QVERIFY(named.peekValue(&text, &value, &c));
        QCOMPARE(value, qint64(100));
        QVERIFY(!named.isInitialized());
        QVERIFY(!named.isDirty());
        QVERIFY(named.peekValue(&text, &value, nullptr));
        QCOMPARE(value, qint64(1));
        QCOMPARE(text, QStringLiteral("1"));
    }

    void namedHandsOutValues_data()
    {
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<QList<qint64>>("starts");
        QTest::addColumn<QList<qint64>>("steps");
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<qint64>("after");
        // The first item's start value 5 sets the position. A step of 0 counts as 1, otherwise all
        // three items would get the same number: 5, 6, 7, leaving 8.
        QTest::newRow("uninitialised, step 0") << false << qint64(0) << QList<qint64>{5, 5, 5}
                                               << QList<qint64>{0, 0, 0} << QList<qint64>{5, 6, 7} << qint64(8);
        // The counter is initialised, so the start values are ignored. Each item takes the
        // position and then moves it by its own step: 0, then 0 + 10 = 10, then 10 - 3 = 7 is
        // left.
        QTest::newRow("mixed steps") << true << qint64(0) << QList<qint64>{1, 1} << QList<qint64>{10, -3}
                                     << QList<qint64>{0, 10} << qint64(7);
        QTest::newRow("down through 0") << true << qint64(1) << QList<qint64>{9, 9, 9} << QList<qint64>{-1, -1, -1}
                                        << QList<qint64>{1, 0, -1} << qint64(-2);
        const qint64 max = std::numeric_limits<qint64>::max();
        // Adding 5 to max - 1 would overflow a signed integer, so the position stops at max and
        // stays there.
        QTest::newRow("saturates") << true << max - 1 << QList<qint64>{1, 1} << QList<qint64>{5, 5}
                                   << QList<qint64>{max - 1, max} << max;
    }
    void namedHandsOutValues()
    {
        QFETCH(bool, initialized);
        QFETCH(qint64, next);
        QFETCH(QList<qint64>, starts);
        QFETCH(QList<qint64>, steps);
        QFETCH(QList<qint64>, values);
        QFETCH(qint64, after);
        NamedCounterSource named(QStringLiteral("A"), QString(), QString(), next, initialized);
        QList<NumberingConfig> configs;
        for (int i = 0; i < starts.size(); ++i)
            configs << config(starts.at(i), steps.at(i));
        const NumberingRequest req = request(configs);
        // Peeking a whole request has to run through the steps exactly as nextValue does, but on a
        // copy of the position.
        const NumberingResult peek = named.peekValues(req);
        QCOMPARE(peek.values, values);
        QCOMPARE(named.next(), next); // peeking consumed nothing
        QVERIFY(!named.isDirty());
        const NumberingResult r = named.nextValue(req);
        QVERIFY(r.ok);
        QCOMPARE(r.values, values);
        QCOMPARE(r.texts, peek.texts);
        QCOMPARE(named.next(), after);
        QVERIFY(named.isInitialized());
        QVERIFY(named.isDirty());
    }

    void namedEmptyRequestChangesNothing()
    {
        NamedCounterSource named(QStringLiteral("A"), QString(), QString(), 0, false);
        // An empty request must not initialise the counter, or the start value of the first real
        // item would no longer apply.
        const NumberingResult r = named.nextValue(NumberingRequest());
        QVERIFY(r.ok);
        QVERIFY(!named.isInitialized());
        QVERIFY(!named.isDirty());
    }

    void namedStepsBackOnlyFromWhereTheRoundLeftIt()
    {
        NamedCounterSource named(QStringLiteral("A"), QString(), QString(), 10, true);
        const NumberingRequest req = request({config(1, 1), config(1, 1)});
        // Two items per round: the first takes 10 and 11 and leaves 12, the second takes 12 and 13
        // and leaves 14. A round can go back only while the position is where that round left it,
        // so they are undone newest first.
        const NumberingResult first = named.nextValue(req);
        QCOMPARE(first.values, (QList<qint64>{10, 11}));
        const NumberingResult second = named.nextValue(req);
        // The older round cannot go back while the newer one stands.
        QVERIFY(!named.stepBack(req, first));
        QCOMPARE(named.next(), qint64(14));
        QVERIFY(named.stepBack(req, second));
        QCOMPARE(named.next(), qint64(12));
        QVERIFY(named.stepBack(req, first));
        QCOMPARE(named.next(), qint64(10));
    }

    void namedPersistSavesOnlyWhenChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("A.vts"));
        NamedCounterSource named(QStringLiteral("A"), path, QString(), 0, false);
        QVERIFY(named.persist(nullptr));
        QVERIFY(!QFile::exists(path)); // clean: nothing written
        // Hands out 3 and leaves 4. The file stores the next number to give, not the last one
        // given.
        named.nextValue(request({config(3, 1)}));
        QString error;
        QVERIFY2(named.persist(&error), qPrintable(error));
        QVERIFY(!named.isDirty());
        qint64 next = 0;
        bool initialized = false;
        QVERIFY(NamedSourceStore::readFile(path, nullptr, nullptr, &next, &initialized, nullptr));
        QCOMPARE(next, qint64(4));
        QVERIFY(initialized);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNumberSources)
#include "tst_numbersources.moc"
