/*
 * Runs NumberingController on small documents and checks which number each text shows, what
 * advance() takes from the counters and what rollbackTo() gives back. A text shows the number the
 * next job will mark, so a job reads the text first and calls advance() afterwards. A local
 * counter keeps its position in the object's own config, one step past the shown number; a named
 * counter lives in NamedSourceStore, is shared between objects and documents, and is saved to a
 * file on each advance. One test starts this program again as a child that kills itself, to prove
 * that the saved position survives.
 */
#include "numbering/numberingcontroller.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "objects/markbarcode.h"
#include "numbering/numberingformat.h"
#include "objects/marktext.h"
#include "platform/apppaths.h"

#include "numberingtesthelpers.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>

using NumberingTest::FakeSource;
using NumberingTest::addText;
using NumberingTest::configOf;
using NumberingTest::numbered;
using NumberingTest::text;

namespace {

QString shown(MarkDocument& doc, quint64 id)
{
    return text(doc, id)->text();
}

// Without "initialized" the "next" argument is ignored and the new counter hands out 1 first. With
// it, the position is also written to the file, so memory and disk start out equal.
NamedCounterSource* namedCounter(const QString& name, qint64 next = 0, bool initialized = false)
{
    NamedCounterSource* counter = NamedSourceStore::instance()->create(name, false, nullptr);
    if (counter && initialized) {
        counter->setNext(next);
        counter->save(nullptr);
    }
    return counter;
}

// Child mode: one marking job on the named counter "crash" of the data
// folder; prints the value the job marks and dies right after the advance,
// as a process that crashes or loses power would.
const char* const kChildVariable = "TST_NUMBERINGCONTROLLER_CHILD";

int runMarkingChild()
{
    NumberingSourcePool::instance()->initialize(nullptr);
    NamedSourceStore::instance()->loadAll();
    MarkDocument doc;
    const quint64 id = addText(doc, numbered(QStringLiteral("crash")));
    NumberingController controller;
    controller.syncTextsAfterLoad(&doc);
    std::printf("%s\n", qPrintable(shown(doc, id)));
    // SIGKILL ends the process without flushing stdio. Output to a pipe is buffered, so the number
    // would be lost without this.
    std::fflush(stdout);
    controller.advance(&doc, {}, 1, 1);
    // This signal cannot be caught, and no destructor or exit handler runs after it. What the next
    // process finds on disk is therefore what advance() itself wrote. The return below is reached
    // only if the signal could not be raised.
    std::raise(SIGKILL);
    return 1;
}

} // namespace

class TestNumberingController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { NumberingTest::prepareTestCase(); }
    // Runs before each test function and each data row. The source pool and the named store are
    // process-wide instances, and several tests create a counter called "line" in them.
    void init() { NumberingTest::resetNumbering(); }

    // Three objects with local numbering count side by side, each on its own position: all show
    // 001 and then 002, not 001, 002, 003.
    void localRoundAndRollback()
    {
        MarkDocument doc;
        NumberingConfig c = numbered();
        c.format = QStringLiteral("{n}");
        const QList<quint64> ids{addText(doc, c), addText(doc, c), addText(doc, c)};
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        for (quint64 id : ids) {
            QCOMPARE(shown(doc, id), QStringLiteral("001"));
            // The position is already one step past the text: 001 is shown and 2 is what the next
            // round takes.
            QCOMPARE(Numbering::localValue(configOf(doc, id)), qint64(2));
        }
        QSignalSpy advanced(&controller, &NumberingController::advanced);
        controller.advance(&doc, {}, 1, 1);
        QCOMPARE(advanced.size(), 1);
        QCOMPARE(advanced.at(0).at(0).toInt(), 3);
        QCOMPARE(advanced.at(0).at(1).toString(), QStringLiteral("已跳号 3 个对象（local:3）"));
        QCOMPARE(controller.lastAdvanceCount(), 3);
        for (quint64 id : ids) {
            QCOMPARE(shown(doc, id), QStringLiteral("002"));
            QCOMPARE(Numbering::localValue(configOf(doc, id)), qint64(3));
        }
        // Rounds with a task id above the given one are undone. Ids start at 1 here, so 0 undoes
        // everything.
        QVERIFY(controller.rollbackTo(&doc, 0));
        for (quint64 id : ids) {
            QCOMPARE(shown(doc, id), QStringLiteral("001"));
            QCOMPARE(Numbering::localValue(configOf(doc, id)), qint64(2));
        }
    }

    // A position of 0 is a position, not "start again".
    void countdownPassesThroughZero()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered(QStringLiteral("local"), 5, -1));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        QStringList marked;
        // After task 4 the text shows 1 and the position is 0. Task 5 has to take that 0; if it
        // were read as "not started", counting would jump back to 5.
        for (quint64 task = 1; task <= 7; ++task) {
            marked << shown(doc, id);
            controller.advance(&doc, {}, task, task);
        }
        QCOMPARE(marked, (QStringList{"5", "4", "3", "2", "1", "0", "-1"}));
        // Rolled back onto the round that stood at 0.
        QVERIFY(controller.rollbackTo(&doc, 5));
        // Tasks 6 and 7 are undone, task 5 stays. It had moved the text from 1 to 0.
        QCOMPARE(shown(doc, id), QStringLiteral("0"));
        controller.advance(&doc, {}, 8, 8);
        QCOMPARE(shown(doc, id), QStringLiteral("-1"));
    }

    // A round works group by group, one group for each source. A stopped source and an unknown one
    // each give a warning and skip their own objects, while the local group still moves on.
    void skippedGroupsWarn()
    {
        MarkDocument doc;
        auto* pool = NumberingSourcePool::instance();
        QVERIFY(pool->addSource(NumberingTest::sourceConfig(QStringLiteral("ext"), QStringLiteral("fake")), nullptr));
        pool->stopSource(QStringLiteral("ext"));
        const quint64 local = addText(doc, numbered());
        const quint64 ext = addText(doc, numbered(QStringLiteral("ext")));
        addText(doc, numbered(QStringLiteral("missing")));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        // A source that cannot deliver shows an error text in place of a number.
        QCOMPARE(shown(doc, ext), QStringLiteral("ext ERROR!"));
        QSignalSpy warnings(&controller, &NumberingController::warning);
        controller.advance(&doc, {}, 1, 1);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.at(0).at(0).toString(), QStringLiteral("跳号源 ext 未就绪（状态：Stopped），本组 1 个对象跳过"));
        QCOMPARE(warnings.at(1).at(0).toString(), QStringLiteral("跳号源不存在：missing，本组 1 个对象跳过"));
        // Counts the objects that moved, without the two that were skipped.
        QCOMPARE(controller.lastAdvanceCount(), 1);
        QCOMPARE(shown(doc, local), QStringLiteral("2"));
    }

    void onlyVisibleUnlinkedObjectsAdvance()
    {
        MarkDocument doc;
        const quint64 hidden = addText(doc, numbered());
        // The object has valid numbering, so being hidden is the sole reason it is left out.
        doc.findById(hidden)->setVisible(false);
        auto barcode = std::make_unique<MarkBarcode>();
        barcode->setText(QStringLiteral("B"));
        const quint64 barcodeId = doc.addObject(std::move(barcode));
        auto linked = std::make_unique<MarkText>();
        linked->setNumberingConfig(numbered());
        // The link to a barcode takes this text out of the round, even though its own numbering is
        // enabled.
        linked->setSourceBarcodeId(barcodeId);
        doc.addObject(std::move(linked));
        NumberingController controller;
        QSignalSpy advanced(&controller, &NumberingController::advanced);
        controller.advance(&doc, {}, 1, 1);
        // The advanced signal comes even when nothing moved, with a summary that says so.
        QCOMPARE(advanced.at(0).at(1).toString(), QStringLiteral("无可跳号对象"));
        const quint64 shownId = addText(doc, numbered());
        // An empty id set stands for the whole document, a filled one limits the round. Naming a
        // hidden object does not bring it in.
        controller.advance(&doc, {hidden}, 2, 2);
        QCOMPARE(advanced.at(1).at(1).toString(), QStringLiteral("无可跳号对象"));
        controller.advance(&doc, {shownId}, 3, 3);
        QCOMPARE(controller.lastAdvanceCount(), 1);
    }

    // Task ids may have gaps. Three rounds take the text from 1 to 4; with 5 as the limit, tasks 6
    // and 7 count as pending and are undone, which leaves task 4 and the text at 2.
    void pendingAndPartialRollback()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered());
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        for (quint64 task : {4, 6, 7})
            controller.advance(&doc, {}, task, 0);
        QCOMPARE(shown(doc, id), QStringLiteral("4"));
        QCOMPARE(controller.pendingAdvanceCount(5), 2);
        QVERIFY(controller.rollbackTo(&doc, 5));
        QCOMPARE(shown(doc, id), QStringLiteral("2"));
        QCOMPARE(controller.pendingAdvanceCount(0), 1);
        // One round is still on record, so the refusal comes from the null document and not from
        // an empty history.
        QVERIFY(!controller.rollbackTo(nullptr, 0));
    }

    void historyKeepsTheLatestHundred()
    {
        MarkDocument doc;
        addText(doc, numbered());
        NumberingController controller;
        for (quint64 task = 1; task <= 101; ++task)
            controller.advance(&doc, {}, task, 0);
        // Of 101 rounds the oldest is dropped, so the first one can no longer be undone. The next
        // check shows which one went: had task 101 been dropped instead, only 99 rounds would lie
        // above task 1.
        QCOMPARE(controller.pendingAdvanceCount(0), 100);
        QCOMPARE(controller.pendingAdvanceCount(1), 100);
    }

    // The text shows at once what the next job marks: the start value.
    void resetShowsTheStartValue()
    {
        MarkDocument doc;
        const quint64 id = addText(doc, numbered(QStringLiteral("local"), 10, 1));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        // Before this call the text shows 10 with the position at 11; after it, 11 and 12.
        controller.advance(&doc, {}, 1, 0);
        QCOMPARE(shown(doc, id), QStringLiteral("11"));
        controller.resetOne(&doc, id);
        QCOMPARE(shown(doc, id), QStringLiteral("10"));
        QCOMPARE(Numbering::shownValue(configOf(doc, id)), qint64(10));
        controller.advance(&doc, {}, 2, 0);
        QCOMPARE(shown(doc, id), QStringLiteral("11"));
        // The start value was already on display, so the round after the reset takes 11 and leaves
        // 12. A position of 11 would mean that 10 had been handed out again.
        QCOMPARE(configOf(doc, id).currentValue, qint64(12));
    }

    // A reset right after a load would hand the start value out twice: once
    // as the shown text the next job marks, once from the counter.
    void resetKeepsAStartNotYetMarked_data()
    {
        QTest::addColumn<int>("roundsBefore");
        QTest::addColumn<QStringList>("marked");
        // The expected numbers are the same however many rounds came before. A start value handed
        // out twice would read 10, 10, 11.
        QTest::newRow("right after a load") << 0 << QStringList{"10", "11", "12"};
        QTest::newRow("after a round") << 1 << QStringList{"10", "11", "12"};
        QTest::newRow("after two rounds") << 2 << QStringList{"10", "11", "12"};
    }

    void resetKeepsAStartNotYetMarked()
    {
        QFETCH(int, roundsBefore);
        QFETCH(QStringList, marked);
        MarkDocument doc;
        const quint64 id = addText(doc, numbered(QStringLiteral("local"), 10, 1));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        quint64 task = 0;
        for (int i = 0; i < roundsBefore; ++i)
            controller.advance(&doc, {}, ++task, 0);
        controller.resetOne(&doc, id);
        QStringList jobs;
        for (int job = 0; job < 3; ++job) {
            // Read before advance(), as a job does: what is on display now is what gets marked.
            jobs << shown(doc, id);
            controller.advance(&doc, {}, ++task, 0);
        }
        QCOMPARE(jobs, marked);
    }

    // What a job does before it takes its data: only counters of the objects
    // themselves that have no position yet start, at their start value.
    void startLocalCountersTakesOnlyUnstartedCounters_data()
    {
        // "setup" picks the one thing that differs from a plain unstarted local counter. An
        // expected text of "A" means the object was left as it was.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("currentValue");
        // The start value 42 goes into the text, filled to four digits, and the position moves on
        // to 43.
        QTest::newRow("no position") << "none" << "SN-0042" << qint64(43);
        QTest::newRow("a position") << "position" << "A" << qint64(50);
        QTest::newRow("a position at 0") << "zero" << "A" << qint64(0);
        QTest::newRow("own-counter source") << "named" << "A" << qint64(0);
        QTest::newRow("hidden") << "hidden" << "A" << qint64(0);
        QTest::newRow("not in the job") << "other" << "A" << qint64(0);
        QTest::newRow("switched off") << "off" << "A" << qint64(0);
    }

    void startLocalCountersTakesOnlyUnstartedCounters()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        QFETCH(qint64, currentValue);
        MarkDocument doc;
        NumberingConfig c = numbered(QStringLiteral("local"), 42, 1, QStringLiteral("SN-{n:04d}"));
        if (setup == QLatin1String("position") || setup == QLatin1String("zero")) {
            c.currentValue = setup == QLatin1String("zero") ? 0 : 50;
            c.currentValueSet = true;
        } else if (setup == QLatin1String("named")) {
            namedCounter(QStringLiteral("line"));
            c.sourceLogicalId = QStringLiteral("line");
        } else if (setup == QLatin1String("off")) {
            c.enabled = false;
        }
        const quint64 id = addText(doc, c);
        // Overwrites whatever the text holds after it was added, so that any rewrite by
        // startLocalCounters can be seen.
        NumberingTest::text(doc, id)->setText(QStringLiteral("A"));
        doc.findById(id)->setVisible(setup != QLatin1String("hidden"));
        const quint64 other = addText(doc, numbered());
        NumberingController controller;
        // In the "other" row the job names just the second object, so the first must stay
        // unstarted.
        controller.startLocalCounters(&doc, setup == QLatin1String("other") ? QSet<quint64>{other} : QSet<quint64>{});
        QCOMPARE(shown(doc, id), text);
        QCOMPARE(configOf(doc, id).currentValue, currentValue);
        // A position at 0 and a counter that never started both have currentValue 0; only this
        // check tells them apart.
        QCOMPARE(Numbering::hasLocalPosition(configOf(doc, id)), setup == QLatin1String("none") || c.currentValueSet);
    }

    void roundSharesRandomDigits()
    {
        MarkDocument doc;
        // The templates differ on purpose: the digits are shared through the token {random:6} for
        // the length of a round, not through the whole format.
        const quint64 a = addText(doc, numbered(QStringLiteral("local"), 1, 1, QStringLiteral("{random:6}")));
        const quint64 b = addText(doc, numbered(QStringLiteral("local"), 1, 1, QStringLiteral("x{random:6}")));
        NumberingController controller;
        controller.advance(&doc, {}, 1, 0);
        QCOMPARE(shown(doc, a).size(), 6);
        QCOMPARE(QStringLiteral("x") + shown(doc, a), shown(doc, b));
    }

    // Each object shows the value it will mark, not the counter's one peek.
    void twoTextsOnOneNamedCounter()
    {
        MarkDocument doc;
        NamedCounterSource* counter = namedCounter(QStringLiteral("line"));
        const quint64 a = addText(doc, numbered(QStringLiteral("line")));
        const quint64 b = addText(doc, numbered(QStringLiteral("line")));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        QCOMPARE(shown(doc, a), QStringLiteral("1"));
        QCOMPARE(shown(doc, b), QStringLiteral("2"));
        controller.advance(&doc, {}, 1, 0);
        QCOMPARE(shown(doc, a), QStringLiteral("3"));
        QCOMPARE(shown(doc, b), QStringLiteral("4"));
        // Numbers from a named counter leave the object's own position untouched.
        QCOMPARE(configOf(doc, a).currentValue, qint64(0));
        // Unlike a local position, a named counter stands on the first number on display, 3, and
        // not past it. The texts get 3 and 4 by counting on from there.
        QCOMPARE(counter->next(), qint64(3));
        // A refresh has to work out the place of each object again. Giving both texts next() would
        // turn this 4 into a 3.
        controller.refreshExternalDisplay(&doc, QString());
        QCOMPARE(shown(doc, b), QStringLiteral("4"));
    }

    // The position reaches the file before the job is marked.
    void advanceSavesTheNamedCounter()
    {
        MarkDocument doc;
        NamedCounterSource* counter = namedCounter(QStringLiteral("line"), 500, true);
        addText(doc, numbered(QStringLiteral("line")));
        NumberingController controller;
        controller.advance(&doc, {}, 1, 0);
        // One object took 500. The counter is clean because advance() has already saved 501, with
        // no separate save by the caller.
        QVERIFY(!counter->isDirty());
        QCOMPARE(NumberingTest::readJson(counter->filePath()).value("next").toInteger(), qint64(501));
        // The rollback writes the file as well; otherwise a restart would skip 500.
        QVERIFY(controller.rollbackTo(&doc, 0));
        QCOMPARE(NumberingTest::readJson(counter->filePath()).value("next").toInteger(), qint64(500));
    }

    void failedCounterSaveWarns()
    {
        MarkDocument doc;
        NamedCounterSource* counter = namedCounter(QStringLiteral("line"));
        addText(doc, numbered(QStringLiteral("line")));
        const QString folder = NamedSourceStore::instance()->sourceDir();
        // With its folder gone the counter cannot be written, though it still works in memory.
        QVERIFY(QDir(folder).removeRecursively());
        NumberingController controller;
        QSignalSpy warnings(&controller, &NumberingController::warning);
        controller.advance(&doc, {}, 1, 0);
        // A failed save does not stop the round: the number is taken, a warning goes out and the
        // counter stays dirty, since memory is now ahead of the file.
        QCOMPARE(controller.lastAdvanceCount(), 1);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.at(0).at(0).toString().startsWith(QStringLiteral("跳号源 line 计数保存失败：")));
        QVERIFY(counter->isDirty());
        // Puts back the folder removed above.
        QVERIFY(QDir().mkpath(folder));
    }

    void rollbackGivesNamedValuesBack()
    {
        MarkDocument doc;
        NamedCounterSource* counter = namedCounter(QStringLiteral("line"));
        const quint64 a = addText(doc, numbered(QStringLiteral("line")));
        const quint64 b = addText(doc, numbered(QStringLiteral("line")));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        controller.advance(&doc, {}, 1, 0);
        controller.advance(&doc, {}, 2, 0);
        QVERIFY(controller.rollbackTo(&doc, 0));
        // Round 1 took 1 and 2, round 2 took 3 and 4, which left the counter at 5. Undoing both
        // brings it back to 1.
        QCOMPARE(counter->next(), qint64(1));
        QCOMPARE(shown(doc, a), QStringLiteral("1"));
        QCOMPARE(shown(doc, b), QStringLiteral("2"));
    }

    // Values another document took since cannot be handed out again.
    void rollbackLeavesAGapWhenTheCounterMovedOn()
    {
        MarkDocument doc;
        MarkDocument other;
        NamedCounterSource* counter = namedCounter(QStringLiteral("line"));
        const quint64 a = addText(doc, numbered(QStringLiteral("line")));
        addText(other, numbered(QStringLiteral("line")));
        NumberingController controller;
        NumberingController otherController;
        // This document takes 1, then the other takes 2, and the counter stands at 3. Setting it
        // back to 1 would hand out 2 a second time, so the rollback leaves it at 3 and warns that
        // 1 is lost. It still returns true.
        controller.advance(&doc, {}, 1, 0);
        otherController.advance(&other, {}, 1, 0);
        QSignalSpy warnings(&controller, &NumberingController::warning);
        QVERIFY(controller.rollbackTo(&doc, 0));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(counter->next(), qint64(3));
        QCOMPARE(shown(doc, a), QStringLiteral("3"));
    }

    // Every serial number is marked once: aborted jobs give theirs back.
    void randomAbortsMarkEveryNumberOnce()
    {
        MarkDocument doc;
        namedCounter(QStringLiteral("line"));
        const quint64 local = addText(doc, numbered());
        const quint64 named = addText(doc, numbered(QStringLiteral("line")));
        NumberingController controller;
        controller.syncTextsAfterLoad(&doc);
        // A fixed seed makes a failing run repeatable.
        QRandomGenerator rng(4711);
        QList<qint64> markedLocal, markedNamed;
        quint64 task = 0;
        for (int round = 0; round < 1000; ++round) {
            // One to three jobs are prepared ahead, each reading its numbers and advancing before
            // any of them is marked.
            const int jobs = 1 + int(rng.bounded(3));
            QList<QPair<qint64, qint64>> captured;
            for (int j = 0; j < jobs; ++j) {
                const qint64 l = shown(doc, local).toLongLong();
                const qint64 n = shown(doc, named).toLongLong();
                captured.append({l, n});
                controller.advance(&doc, {}, ++task, 0);
                // What the round took is what the texts showed.
                QCOMPARE(shown(doc, local).toLongLong(), l + 1);
                QCOMPARE(shown(doc, named).toLongLong(), n + 1);
            }
            // Between none and all of the prepared jobs get marked; the rest count as aborted.
            const int executed = int(rng.bounded(jobs + 1));
            for (int j = 0; j < executed; ++j) {
                markedLocal << captured.at(j).first;
                markedNamed << captured.at(j).second;
            }
            // With three jobs prepared up to task 12 and one executed, this calls rollbackTo(10)
            // and undoes tasks 11 and 12. The task counter is not set back, so the next job is 13
            // and an id is not used twice.
            if (executed < jobs)
                QVERIFY(controller.rollbackTo(&doc, task - quint64(jobs - executed)));
        }
        // About one number per round is marked on average, near 1000 in all. This guards against a
        // loop that checks next to nothing.
        QVERIFY(markedLocal.size() > 500);
        for (int i = 0; i < markedLocal.size(); ++i) {
            // Comparing with the index catches gaps, repeats and wrong order at once.
            QCOMPARE(markedLocal.at(i), qint64(i + 1));
            QCOMPARE(markedNamed.at(i), qint64(i + 1));
        }
    }

    void childrenKilledAfterTheirAdvance()
    {
        // Written as a plain file, because each child loads the counter from disk.
        NumberingTest::writeFile(NamedSourceStore::instance()->filePathFor(QStringLiteral("crash")),
                                 R"({"schema":"tarvex.numsrc/1","id":"c","name":"crash","next":500})");
        QStringList marked;
        for (int i = 0; i < 5; ++i) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
            // The child creates a QGuiApplication, which would otherwise need a display.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            // The children run one after another, since each has to find the position its
            // predecessor left.
            QVERIFY(child.waitForFinished(60000));
            // A normal exit would mean that the child got past its own SIGKILL.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            marked << QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        }
        // The second child can show 501 only if the first had saved it before it died. A save left
        // for later would print 500 five times.
        QCOMPARE(marked, (QStringList{"500", "501", "502", "503", "504"}));
        QCOMPARE(NumberingTest::readJson(NamedSourceStore::instance()->filePathFor(QStringLiteral("crash")))
                     .value("next")
                     .toInteger(),
                 qint64(505));
    }
};

// Written out in place of QTEST_MAIN, so that a child can branch off before any test runs. The
// variable has to be set in the child's environment alone, or the test run itself would end in
// child mode.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runMarkingChild();
    TestNumberingController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numberingcontroller.moc"
