// Undo and redo of numbered objects, driven as a client or an operator
// drives them (RPC lines, the window's keys) and, where a job matters, marked
// on the card simulator with its records as the truth: a serial once marked
// is never marked again, the text always shows what the next job marks, a
// copy keeps its own counter, and a numbering change is an undo step of its
// own.
#include "markingjobtest.h"

#include "commands/commandexecutor.h"
#include "document/markdocument.h"
#include "numbering/numberedobjects.h"
#include "numbering/numberingconfig.h"
#include "numbering/vtsstore.h"
#include "objects/marktext.h"
#include "sequence/sequencetesthelpers.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QtTest>

using namespace MarkingJobTest;

namespace {

// Splices more verbatim into the params object right after the id, so it has to be empty or begin
// with a comma and be valid JSON. For id 7, idParams("setObjectRotation", 7, R"(,"deg":30)") gives
// {"method":"setObjectRotation","params":{"id":7,"deg":30}}.
QByteArray idParams(const char* method, quint64 id, const QByteArray& more = QByteArray())
{
    return R"({"method":")" + QByteArray(method) + R"(","params":{"id":)" + QByteArray::number(id) + more + "}}";
}

// A reply that is not a JSON object turns into an empty one here, and its fields then read as
// empty strings. Two missing fields therefore compare equal, so a test that relies on such a
// comparison needs one check against a real value.
QJsonObject info(RpcTestClient& c, quint64 id)
{
    return result(c, idParams("numberingInfo", id)).toObject();
}

// Tells which counter an object counts on. An object without a numbering config gives an empty
// string instead of a null dereference.
QString sourceOf(const MarkDocument& doc, quint64 id)
{
    const NumberingConfig* config = NumberedObjects::configOf(doc.findById(id));
    return config ? config->sourceLogicalId : QString();
}

// Finds the copy by elimination, so the answer is definite only while the document holds exactly
// two objects; the caller checks that first. 0 means there is no other object.
quint64 otherId(const MarkDocument& doc, quint64 id)
{
    for (const auto& object : doc.objects()) {
        if (object->id() != id)
            return object->id();
    }
    return 0;
}

// Key sequences trigger a window's shortcuts only while that window is active, so tests that press
// Ctrl+Z or Ctrl+S call this before the first key. The result of the wait is deliberately not
// checked here.
void showActive(QWidget& window)
{
    window.show();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
}

// A job through the RPC, waited for to its end.
bool finishJob(CardRig& card)
{
    // The && chain fixes the order: startMarking is sent only once the coordinator accepts a new
    // session, at the latest after 10 seconds, and the wait for the end only after a start that
    // returned true. Back-to-back calls therefore never start a job on top of one that is still
    // finishing.
    RpcTestClient& c = card.rig.client;
    return QTest::qWaitFor([&] { return card.rig.window.coordinator()->canStartNextSession(); }, 10000)
        && result(c, R"({"method":"startMarking"})") == QJsonValue(true)
        && result(c, R"({"method":"waitForMarkingFinished","params":{"timeout":20000}})") == QJsonValue(true);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus _data supplies its
// rows first. Row values reach the test through QFETCH by column name and type, so a renamed
// column has to be changed in both places.
class TestRpcUndoSerials : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The settings are prepared before the store is first touched. If the directory cannot be
        // made, the failed check here stops the whole class, since no test function runs after a
        // failing initTestCase.
        prepareSettings();
        QVERIFY(VtsStore::instance()->ensureDir(nullptr));
    }

    // The store is a single instance shared by all tests in the process, and Qt Test calls init
    // before every data row. Removing the sources here keeps counters made by one row out of the
    // next.
    void init()
    {
        for (VtsSource* source : VtsStore::instance()->sources())
            VtsStore::instance()->removeSource(source->id);
    }

    // A copy of a text on a counter of its own gets a counter of its own; an
    // undo takes the copy away and a redo gives it back with that counter,
    // also when the document was saved in between (the history still holds
    // the copy). A deleted object brought back by undo after a save keeps
    // its counter the same way.
    void copyComesBackWithItsCounter_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("saved");
        // Five roads, each without and with a save in between, make ten rows.
        for (const bool saved : {false, true}) {
            const char* tail = saved ? ", saved between" : "";
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+V, Ctrl+Z, redo%1").arg(tail))) << "paste" << saved;
            QTest::newRow(qPrintable(QStringLiteral("duplicateObjects, undo, redo%1").arg(tail)))
                << "duplicate" << saved;
            QTest::newRow(qPrintable(QStringLiteral("arrayObjects, undo, redo%1").arg(tail))) << "array" << saved;
            QTest::newRow(qPrintable(QStringLiteral("removeObjects, undo%1").arg(tail))) << "remove" << saved;
            QTest::newRow(qPrintable(QStringLiteral("转多段线, Ctrl+Z%1").arg(tail))) << "convert" << saved;
        }
    }

    void copyComesBackWithItsCounter()
    {
        QFETCH(QString, road);
        QFETCH(bool, saved);
        // Declared before the rig so that it is destroyed after it: the directory still exists
        // while the window and document are torn down.
        QTemporaryDir files;
        Rig rig;
        showActive(rig.window);
        RpcTestClient& c = rig.client;
        MarkDocument& doc = rig.document;
        // An opened file: Ctrl+S saves it in place, as an operator would.
        const QString path = files.filePath(QStringLiteral("label.nuv"));
        QVERIFY(doc.saveToFile(path));
        doc.setFilePath(path);
        const quint64 original = addSerial(doc, QStringLiteral("local"))->id();
        // The serial starts on a counter inside the object, and the migration gives it a source in
        // the store. The counts of 1 here and in the next check match the single numbered object
        // in the document.
        QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        QCOMPARE(result(c, R"({"method":"numberingAdvance"})").toObject().value("advanced").toInt(), 1);
        const QByteArray ids = "[" + QByteArray::number(original) + "]";
        // Saves the way an operator does and judges success by the modified flag, because a key
        // press returns nothing.
        const auto save = [&] {
            QTest::keySequence(&rig.window, QKeySequence::Save);
            return !doc.isModified();
        };

        quint64 subject = original;
        if (road == QLatin1String("paste")) {
            QCOMPARE(result(c, R"({"method":"selectObjects","params":{"ids":)" + ids + "}}"), QJsonValue(1));
            QTest::keySequence(&rig.window, QKeySequence::Copy);
            QTest::keySequence(&rig.window, QKeySequence::Paste);
        } else if (road == QLatin1String("array")) {
            // The reply counts every cell of the 2 by 1 grid, the original included, so 2 means
            // one new object. duplicateObjects below lists just the new copy, hence 1 there for
            // the same outcome.
            QCOMPARE(result(c, R"({"method":"arrayObjects","params":{"ids":)" + ids + R"(,"cols":2,"rows":1,"dx":10,"dy":0}})")
                         .toArray()
                         .size(),
                     2);
        } else if (road == QLatin1String("duplicate")) {
            QCOMPARE(result(c, R"({"method":"duplicateObjects","params":{"ids":)" + ids + "}}").toArray().size(), 1);
        }
        // Splits the roads in two. Remove and convert take the original away and one undo brings
        // it back; the others add a copy, which one undo takes away and a redo returns. subject is
        // the object that disappears and comes back in either case.
        const bool takesOriginal = road == QLatin1String("remove") || road == QLatin1String("convert");
        if (!takesOriginal) {
            QCOMPARE(doc.objects().size(), size_t(2));
            subject = otherId(doc, original);
            // A copy sharing the original's counter would fail here. Being different is not enough
            // on its own, so the store must also know the counter, which is checked next.
            QVERIFY(sourceOf(doc, subject) != sourceOf(doc, original));
        }
        const QString counter = sourceOf(doc, subject);
        QVERIFY(VtsStore::instance()->byId(counter));
        const QString shownBefore = info(c, subject).value("nextText").toString();
        // Without this check, the comparisons at the end could pass with empty strings on both
        // sides.
        QVERIFY(!shownBefore.isEmpty());

        if (takesOriginal) {
            // This save happens in both variants, while the object is still in the document. The
            // saved flag adds a second save further down, made while the object exists only in the
            // undo history.
            QVERIFY(save());
            if (road == QLatin1String("remove")) {
                QCOMPARE(result(c, R"({"method":"removeObjects","params":{"ids":)" + ids + "}}"), QJsonValue(true));
            } else {
                QCOMPARE(result(c, R"({"method":"selectObjects","params":{"ids":)" + ids + "}}"), QJsonValue(1));
                QAction* convert = nullptr;
                // The action is found by its exact menu text, mnemonic included, so rewording the
                // menu entry breaks this row at the QVERIFY after the loop. It is triggered
                // without an id, which is why the object is selected first.
                for (QAction* action : rig.window.findChildren<QAction*>()) {
                    if (action->text() == QStringLiteral("转多段线(&P)"))
                        convert = action;
                }
                QVERIFY(convert);
                convert->trigger();
            }
            // Proves that the step really took the object away. Otherwise the undo would have
            // nothing to bring back and the final checks would pass for the wrong reason.
            QVERIFY(!doc.findById(original));
            if (saved)
                QVERIFY(save());
            QTest::keySequence(&rig.window, QKeySequence::Undo);
        } else {
            QTest::keySequence(&rig.window, QKeySequence::Undo);
            QCOMPARE(doc.objects().size(), size_t(1));
            if (saved)
                QVERIFY(save());
            QTest::keySequence(&rig.window, QKeySequence::Redo);
        }
        // The same id has to come back, on the same counter, with that counter still in the store.
        // The text is compared with what was shown before the step, so a fresh counter or a
        // skipped serial is caught as well.
        QVERIFY(doc.findById(subject));
        QCOMPARE(sourceOf(doc, subject), counter);
        QVERIFY(VtsStore::instance()->byId(counter));
        const QJsonObject back = info(c, subject);
        QCOMPARE(back.value("text").toString(), shownBefore);
        QCOMPARE(back.value("nextText").toString(), shownBefore);
    }

    // Jobs mark serials, then a step recorded before them is undone: the
    // step's settings come back, the counter stays where the jobs left it,
    // the text shows what the next job marks and the card never marks a
    // serial twice.
    void undoAfterJobsMarksNoSerialTwice_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("setNumbering") << "setNumbering";
        QTest::newRow("setObjectName (a whole-state step)") << "name";
        QTest::newRow("vtsMigrate") << "migrate";
        QTest::newRow("ungroupObject") << "ungroup";
    }

    void undoAfterJobsMarksNoSerialTwice()
    {
        QFETCH(QString, step);
        // Outlives the card rig because it is declared first; the rig writes its job records here
        // and the test reads them back at the end.
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        const quint64 id = addSerial(doc, QStringLiteral("local"))->id();
        // This job uses serial 1 before the step is recorded, so the step's saved state already
        // holds a used counter. It is not noted in named, which therefore starts at serial 2.
        QVERIFY(finishJob(card));

        if (step == QLatin1String("setNumbering")) {
            QCOMPARE(result(c, idParams("setNumbering", id, R"(,"startValue":100)")), QJsonValue(true));
        } else if (step == QLatin1String("name")) {
            QCOMPARE(result(c, idParams("setObjectName", id, R"(,"name":"lot")")), QJsonValue(true));
        } else if (step == QLatin1String("migrate")) {
            QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        } else {
            // The plain rectangle is there so that the serial has something to be grouped with.
            // Ungrouping is the last step on the stack, so the later undo puts the serial back
            // inside the group, where it must still be found by its id and go on counting.
            const quint64 rect = SequenceTest::addRect(doc, QRectF(20, 20, 2, 2))->id();
            const QJsonValue group = result(c, R"({"method":"groupObjects","params":{"ids":[)" + QByteArray::number(id)
                                                   + "," + QByteArray::number(rect) + "]}}");
            QVERIFY(group.toInteger() > 0);
            QCOMPARE(result(c, idParams("ungroupObject", quint64(group.toInteger()))), QJsonValue(true));
        }
        QStringList named;
        for (int job = 0; job < 2; ++job) {
            // Read before the job runs: this is what the text promises, to be compared later with
            // what the card received.
            named << nextText(c, id);
            QVERIFY(finishJob(card));
        }
        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        const QJsonObject undone = info(c, id);
        QCOMPARE(undone.value("text").toString(), undone.value("nextText").toString());
        named << undone.value("nextText").toString();
        QVERIFY(finishJob(card));
        // Serial 1 went to the first job, 2 and 3 to the jobs after the step, and 4 follows the
        // undo. A counter restored from the step's saved state would offer 2 again. In the
        // setNumbering row the start value of 100 must not move the running counter either.
        QCOMPARE(named, (QStringList{serialName(2), serialName(3), serialName(4)}));

        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.size(), 4);
        // The candidates are the marks to expect for known serials, and serialOf identifies a job
        // by finding it among them. The limit of 5 lies above 4, the last serial expected.
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 5);
        QCOMPARE(candidates.size(), 6);
        QList<int> marked;
        for (const CardJob& job : jobs)
            marked << serialOf(job, candidates);
        QCOMPARE(marked, (QList<int>{1, 2, 3, 4}));
    }

    // An edit flips the step's sign, jobs count the other way, and the edit
    // is undone: the counter goes on in its first direction from beyond the
    // serials the flipped jobs marked, never through them. The text always
    // shows what the next job marks.
    void undoOfAFlippedStepMarksNoSerialTwice_data()
    {
        // The first row marks 1 going up. The flipped counter then marks 4 and 3, and after the
        // undo counting goes up again from 5, past the highest serial used, not from 2, which
        // would run into 3 and 4. The second row mirrors this: 10, then 7 and 8, then 6 and 5.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("up, flipped down, undone") << 1 << 1 << QList<int>{1, 4, 3, 5, 6};
        QTest::newRow("down, flipped up, undone") << 10 << -1 << QList<int>{10, 7, 8, 6, 5};
    }

    void undoOfAFlippedStepMarksNoSerialTwice()
    {
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(QList<int>, expected);
        QTemporaryDir records;
        CardRig card(0, records.path());
        QVERIFY(card.connect());
        RpcTestClient& c = card.rig.client;
        MarkDocument& doc = card.rig.document;
        const quint64 id = addSerial(doc, QStringLiteral("local"))->id();
        // Sets the start and the direction before any job, as an undo step of its own. The single
        // undo below takes back only the flip, so this step value is the one that returns.
        QCOMPARE(result(c, idParams("setNumbering", id,
                                    ",\"startValue\":" + QByteArray::number(start) + ",\"step\":" + QByteArray::number(step))),
                 QJsonValue(true));
        QStringList shown;
        // Notes the text before each job, so shown and the card's records line up job by job and
        // can both be compared with the same expected list.
        const auto job = [&] {
            shown << nextText(c, id);
            return finishJob(card);
        };
        QVERIFY(job());
        // Only the sign changes; start value and counter are not sent.
        QCOMPARE(result(c, idParams("setNumbering", id, ",\"step\":" + QByteArray::number(-step))), QJsonValue(true));
        QVERIFY(job());
        QVERIFY(job());
        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        // Checked before the next job, so a text left over from the flipped direction is noticed
        // even if the job itself would mark the right serial.
        QCOMPARE(info(c, id).value("text").toString(), nextText(c, id));
        QVERIFY(job());
        QVERIFY(job());

        QStringList names;
        for (int value : expected)
            names << serialName(value);
        QCOMPARE(shown, names);
        const QList<CardJob> jobs = cardJobs(records.path());
        QCOMPARE(jobs.size(), expected.size());
        // 10 is the highest serial either row expects, so every job has a candidate to match.
        const QList<QByteArray> candidates = candidateMarks(card, records.path(), 10);
        QList<int> marked;
        for (const CardJob& done : jobs)
            marked << serialOf(done, candidates);
        QCOMPARE(marked, expected);
    }

    // After serials were used, undo and redo of an edit bring back its
    // settings but show the serial the next job marks, whichever counter
    // the text counts on.
    void undoAndRedoShowTheNextSerial_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("ownCounter");
        // Four edits on two kinds of counter make eight rows. The in-object counter lives in the
        // state an edit records, while the migrated one lives in the store, so undo has to keep
        // the used serials in both arrangements.
        for (const bool own : {false, true}) {
            const char* kind = own ? ", counter of its own" : ", in-object counter";
            QTest::newRow(qPrintable(QStringLiteral("setObjectPosition%1").arg(kind))) << "move" << own;
            QTest::newRow(qPrintable(QStringLiteral("setObjectRotation%1").arg(kind))) << "rotate" << own;
            QTest::newRow(qPrintable(QStringLiteral("setNumbering%1").arg(kind))) << "numbering" << own;
            QTest::newRow(qPrintable(QStringLiteral("setText%1").arg(kind))) << "text" << own;
        }
    }

    void undoAndRedoShowTheNextSerial()
    {
        QFETCH(QString, step);
        QFETCH(bool, ownCounter);
        Rig rig;
        RpcTestClient& c = rig.client;
        const quint64 id = addSerial(rig.document, QStringLiteral("local"))->id();
        if (ownCounter)
            QCOMPARE(result(c, R"({"method":"vtsMigrate"})").toObject().value("migrated").toInt(), 1);
        // True only if exactly one counter moved. It is used after each edit too, so even the
        // setText row requires the text to stay a numbered one.
        const auto advance = [&] {
            return result(c, R"({"method":"numberingAdvance"})").toObject().value("advanced").toInt() == 1;
        };
        QVERIFY(advance());
        QVERIFY(advance());
        const QString beforeStep = nextText(c, id);
        if (step == QLatin1String("move"))
            QCOMPARE(result(c, idParams("setObjectPosition", id, R"(,"x":5,"y":3)")), QJsonValue(true));
        else if (step == QLatin1String("rotate"))
            QCOMPARE(result(c, idParams("setObjectRotation", id, R"(,"deg":30)")), QJsonValue(true));
        else if (step == QLatin1String("numbering"))
            QCOMPARE(result(c, idParams("setNumbering", id, R"(,"suffix":"-A")")), QJsonValue(true));
        else
            QCOMPARE(result(c, idParams("setText", id, R"(,"text":"typed")")), QJsonValue(true));
        // Only the numbering edit changes how a serial looks, by adding -A. Carrying that
        // difference in suffix lets one set of comparisons serve all four edits; it is empty for
        // the others.
        const QString suffix = step == QLatin1String("numbering") ? QStringLiteral("-A") : QString();
        QVERIFY(advance());
        QVERIFY(advance());
        const QString next = nextText(c, id);
        // Guards the rest of the test: if the two advances had not changed the text, an undo that
        // wound the counter back could not be told from one that kept it.
        QVERIFY2(next != beforeStep + suffix, qPrintable(next));

        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        QJsonObject now = info(c, id);
        // In the numbering row with serial 2 before the edit, two advances lead to 4-A. The undo
        // has to show 4, so adding the suffix gives 4-A again; showing 2 would mean the used
        // serials were given back.
        QCOMPARE(now.value("nextText").toString() + suffix, next);
        QCOMPARE(now.value("text").toString(), now.value("nextText").toString());
        // Serials used between the undo and the redo stay used too.
        QVERIFY(advance());
        const QString afterUndo = nextText(c, id);
        QVERIFY(afterUndo + suffix != next);
        QCOMPARE(result(c, R"({"method":"redo"})"), QJsonValue(true));
        now = info(c, id);
        // The redo brings the suffix back but not the counter it was recorded with: after one more
        // advance the undone text shows serial 5, so 5-A is expected here and not 4-A.
        QCOMPARE(now.value("nextText").toString(), afterUndo + suffix);
        QCOMPARE(now.value("text").toString(), afterUndo + suffix);
    }

    // An undo taken before any serial was used takes back a jump of the
    // counter that the step made, and a redo makes it again.
    void undoTakesBackAJumpNoJobFollowed()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        const quint64 id = addSerial(rig.document, QStringLiteral("local"))->id();
        for (int round = 0; round < 2; ++round)
            QCOMPARE(result(c, R"({"method":"numberingAdvance"})").toObject().value("advanced").toInt(), 1);
        QCOMPARE(nextText(c, id), serialName(2));
        // A currentValue of 501 shows serial 500, one step behind the value set. No serial is used
        // between this jump and the undo, and that is what allows the undo to go back to 2.
        QCOMPARE(result(c, idParams("setNumbering", id, R"(,"currentValue":501)")), QJsonValue(true));
        QCOMPARE(nextText(c, id), serialName(500));
        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        QCOMPARE(info(c, id).value("text").toString(), serialName(2));
        QCOMPARE(nextText(c, id), serialName(2));
        QCOMPARE(result(c, R"({"method":"redo"})"), QJsonValue(true));
        QCOMPARE(nextText(c, id), serialName(500));
    }

    // A reset by hand is no undo step: undoing an earlier edit leaves the
    // counter at the start it was reset to.
    void undoLeavesAResetMadeSince()
    {
        Rig rig;
        RpcTestClient& c = rig.client;
        const quint64 id = addSerial(rig.document, QStringLiteral("local"))->id();
        for (int round = 0; round < 3; ++round)
            QCOMPARE(result(c, R"({"method":"numberingAdvance"})").toObject().value("advanced").toInt(), 1);
        QCOMPARE(nextText(c, id), serialName(3));
        // Renaming is the step to be undone. It is recorded while serial 3 is next, so an undo
        // that restored the whole recorded state would bring 3 back over the reset.
        QCOMPARE(result(c, idParams("setObjectName", id, R"(,"name":"lot")")), QJsonValue(true));
        QCOMPARE(result(c, R"({"method":"numberingReset","params":{"ids":[)" + QByteArray::number(id) + "]}}"),
                 QJsonValue(1));
        QCOMPARE(nextText(c, id), serialName(1));
        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        // Shows that the undo did take effect on the rename, so the unchanged serial below is not
        // just the result of an undo that did nothing.
        QCOMPARE(rig.document.findById(id)->name(), QString());
        QCOMPARE(nextText(c, id), serialName(1));
        QCOMPARE(info(c, id).value("text").toString(), serialName(1));
    }

    // A numbering change never joins an edit next to it on the undo stack,
    // however quick; other quick edits of one object still join.
    void numberingChangeIsAnUndoStepOfItsOwn_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("steps");
        QTest::newRow("setNumbering after a move") << QByteArray("move") << QByteArray("numbering") << 2;
        QTest::newRow("a move after setNumbering") << QByteArray("numbering") << QByteArray("move") << 2;
        QTest::newRow("setNumbering twice") << QByteArray("numbering") << QByteArray("numbering2") << 2;
        QTest::newRow("two moves join") << QByteArray("move") << QByteArray("move2") << 1;
    }

    void numberingChangeIsAnUndoStepOfItsOwn()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, steps);
        Rig rig;
        RpcTestClient& c = rig.client;
        // A clock that stands still puts all edits at the same moment. Elapsed time can then never
        // keep two edits apart, and the outcome does not depend on how fast the test machine is.
        rig.document.executor()->setMergeClock([] { return qint64(1000); });
        const quint64 id = addSerial(rig.document, QStringLiteral("local"))->id();
        // The two variants of each edit differ on purpose: the moves end at different x values,
        // and the numbering edits touch prefix and suffix separately, so it can be seen which of
        // two edits an undo took back.
        const auto request = [&](const QByteArray& edit) {
            if (edit == "move")
                return idParams("setObjectPosition", id, R"(,"x":5,"y":3)");
            if (edit == "move2")
                return idParams("setObjectPosition", id, R"(,"x":6,"y":3)");
            if (edit == "numbering")
                return idParams("setNumbering", id, R"(,"prefix":"LOT")");
            return idParams("setNumbering", id, R"(,"suffix":"-B")");
        };
        // This pointer is used through both edits and the undo, so the test relies on these steps
        // changing the object in place and not replacing it.
        const MarkObject* object = rig.document.findById(id);
        const QPointF start = object->position();
        QCOMPARE(result(c, request(first)), QJsonValue(true));
        const QPointF afterFirst = object->position();
        const QString prefixAfterFirst = NumberedObjects::configOf(object)->prefix;
        const QString suffixAfterFirst = NumberedObjects::configOf(object)->suffix;
        QCOMPARE(result(c, request(second)), QJsonValue(true));
        // Only the two edits are counted; adding the serial contributes no step. Two moves have to
        // give 1, every pair with a numbering change 2.
        QCOMPARE(rig.undoCount(), steps);
        QCOMPARE(result(c, R"({"method":"undo"})"), QJsonValue(true));
        // Joined moves are taken back together: from x 6 straight to the starting position, not to
        // the 5 of the first move.
        if (steps == 1) {
            QCOMPARE(object->position(), start);
            return;
        }
        // One undo may take back the second edit only. With setNumbering twice, the prefix LOT has
        // to stay while the suffix -B goes.
        QCOMPARE(object->position(), afterFirst);
        QCOMPARE(NumberedObjects::configOf(object)->prefix, prefixAfterFirst);
        QCOMPARE(NumberedObjects::configOf(object)->suffix, suffixAfterFirst);
    }
};

// Supplies the application object and event loop that windows, shortcuts and timed waits need. The
// moc include after it is required because a Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestRpcUndoSerials)
#include "tst_rpcundoserials.moc"
