/*
 * Drives a local TarvexSDK inside the test process, mostly against a card simulator reached over
 * loopback. The marking tests start a simulator, connect through connectToCard, fill the document
 * by way of TarvexSdkTestAccess, then start, abort and wait through the public calls. startMarking
 * answers at once while building and marking go on afterwards, so results are polled or waited
 * for, and the SDK's answer is compared with the simulator's counters or job records. The
 * remaining tests cover settings, output ports, object queries, files, counters and undo macros,
 * and need no card except for the output mask.
 */
#include "cardsimthread.h"
#include "common/nothingtomark.h"
#include "common/testobjects.h"
#include "commands/commandexecutor.h"
#include "numbering/vtssource.h"
#include "numbering/vtsstore.h"
#include "objects/markimage.h"
#include "objects/marktext.h"
#include "document/markgroup.h"
#include "numbering/numberingconfig.h"
#include "objects/marktext.h"
#include "objects/markio.h"
#include "objects/markshape.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <memory>

using Code = TarvexSDK::ErrorCode;

namespace {

// Puts a minimal object with a one by one square outline straight into the document, without an
// SDK call. The returned id is the one the document assigned, and it is the only handle the
// callers keep, because ownership moves with the object.
quint64 addObject(MarkDocument& doc, MarkObjectType type, const QString& name, int markOrder = 0,
                  quint64 layer = 0)
{
    auto object = std::make_unique<TestObject>(type);
    object->setPath(TestObject::rect(0, 0, 1, 1));
    object->setName(name);
    object->setMarkOrder(markOrder);
    object->setLayerId(layer);
    return doc.addObject(std::move(object));
}

// A group of two members; all three on `layer`. Returns the group's id.
quint64 addGroup(MarkDocument& doc, quint64 layer, QList<quint64>* members = nullptr)
{
    auto group = std::make_unique<MarkGroup>();
    group->setLayerId(layer);
    // The document takes ownership below, yet children can only be linked once the group has an
    // id. The raw pointer stays usable after the move, since moving a unique_ptr does not move the
    // object it owns.
    MarkGroup* raw = group.get();
    const quint64 groupId = doc.addObject(std::move(group));
    for (int i = 0; i < 2; ++i) {
        // Order -5 lies below every other order used in these tests, so a member that leaked into
        // objectIds() would show up at the very front.
        const quint64 child = addObject(doc, MarkObjectType::Shape, QStringLiteral("member"), -5, layer);
        // The link is kept on both sides: the child holds the group's id and the group lists the
        // child. Setting only one would leave the tree and groupChildren() disagreeing.
        doc.findById(child)->setParentGroupId(groupId);
        raw->addChild(child);
        if (members)
            members->append(child);
    }
    return groupId;
}

// A text with its own counter, SN00001 first.
quint64 addSerial(MarkDocument& doc)
{
    NumberingConfig config;
    config.enabled = true;
    // Prefix, padding and start value together give the first serial: SN followed by 1 padded to
    // five digits is SN00001, the same string the text shows from the beginning.
    config.prefix = QStringLiteral("SN");
    config.padding = 5;
    config.startValue = 1;
    config.sourceLogicalId = QStringLiteral("local");
    auto text = std::make_unique<MarkText>();
    text->setText(QStringLiteral("SN00001"));
    text->setFontPixelSize(MarkText::pixelSizeForCapHeightMM(2.0, text->fontSpec().font.family()));
    text->setNumberingConfig(config);
    return doc.addObject(std::move(text));
}

// How each job the card recorded ended ("done": its end ran), in order.
QStringList recordedEnds(const QString& recordDir)
{
    QStringList ends;
    const QDir dir(recordDir);
    // Sorting by file name fixes the order of the result, so callers can compare whole lists such
    // as aborted, done.
    for (const QString& name : dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // An unreadable file empties the whole result instead of leaving a gap. A caller that
        // polls for a trailing "done" then simply tries again.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        while (!file.atEnd()) {
            // A line that is not complete JSON parses to an empty object, has no type and is
            // skipped, so a record can be read while it is still being written.
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            if (line.value(QStringLiteral("type")).toString() == QLatin1String("job"))
                ends << line.value(QStringLiteral("end")).toString();
        }
    }
    return ends;
}

} // namespace

// A local SDK: its own controller link on the card simulator, its own
// document, the settings of the process.
class TstTarvexSdkLocal : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. Each gets a new directory and fresh
    // settings, so a laser type or counter left by one test cannot reach the next; replacing the
    // pointer also removes the directory of the test before.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        SequenceTest::useFreshSettings(*m_dir);
    }

    // ---- device ---------------------------------------------------------------------

    void connectingTwiceIsRefused()
    {
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        // A true result only means that the attempt began. The connection itself is confirmed by
        // waitForConnected.
        QVERIFY(sdk.connectToDevice("127.0.0.1", sim.port()));
        QVERIFY(sdk.waitForConnected(3000));
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        // Host and port differ from the first call, so the check of connectedHost below shows that
        // the refused call did not overwrite the target of the live link.
        QVERIFY(!sdk.connectToDevice("127.0.0.2", 1));
        QCOMPARE(sdk.lastErrorCode(), Code::AlreadyConnected);
        QCOMPARE(sdk.lastError(), QString("已连接或正在连接中"));
        QCOMPARE(sdk.connectedHost(), QString("127.0.0.1"));
        QVERIFY(sdk.waitForConnected(300)); // already connected: at once
        sdk.disconnectFromDevice();
        QTRY_COMPARE_WITH_TIMEOUT(sdk.connectionState(), TarvexSDK::ConnectionState::Disconnected, 3000);
        // Host and port outlive the link: after a disconnect they still name the last target, so
        // connectionState() and not connectedHost() tells whether there is a connection.
        QCOMPARE(sdk.connectedHost(), QString("127.0.0.1"));
        QCOMPARE(sdk.connectedPort(), sim.port());
    }

    void waitForConnectedWithNobodyConnecting()
    {
        TarvexSDK sdk;
        // With no attempt under way the call does not fail early; it uses up its 300 ms and
        // reports Timeout with that limit in the text.
        QVERIFY(!sdk.waitForConnected(300));
        QCOMPARE(sdk.lastErrorCode(), Code::Timeout);
        QCOMPARE(sdk.lastError(), QString("等待连接超时（300 ms）"));
    }

    void waitForConnectedOnClosedPort()
    {
        TarvexSDK sdk;
        QVERIFY(sdk.connectToDevice("127.0.0.1", ScriptedRpcPeer::closedPort()));
        // The refused connection ends the wait with NotConnected. A Timeout here would mean that
        // the failure went unnoticed until the 5 s limit.
        QVERIFY(!sdk.waitForConnected(5000));
        QCOMPARE(sdk.lastErrorCode(), Code::NotConnected);
        QCOMPARE(sdk.lastError(), QString("连接失败"));
    }

    void markAreaSizeIsClamped()
    {
        TarvexSDK sdk;
        sdk.setMarkAreaSize(5000, 0.01);
        // Width and height are limited separately: 5000 comes down to 2000 and 0.01 goes up to
        // 0.1. The call reports nothing, so a caller has to read the size back to learn what was
        // taken.
        QCOMPARE(sdk.markAreaSize(), QSizeF(2000, 0.1));
        sdk.setLaserType(3);
        QCOMPARE(sdk.laserType(), 3);
        // The laser type is held by the process-wide settings, so what one SDK sets is also seen
        // by other users of AppSettings.
        QCOMPARE(AppSettings::instance()->laserType(), 3);
    }

    // ---- marking --------------------------------------------------------------------

    void startWithoutCardIsRefused()
    {
        TarvexSDK sdk;
        // Gives the start something to mark, so that the missing card is the only reason left to
        // refuse it.
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(0, 0, 5, 5));
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), Code::NotConnected);
        QCOMPARE(sdk.lastError(), QString("控制器未连接"));
        // A refused start must not leave the document locked, since no job would follow to unlock
        // it.
        QVERIFY(TarvexSdkTestAccess::document(sdk)->isEditable());
    }

    // A part beyond the mark area would be flattened against its edge: the
    // start is refused as the application refuses it, a preview is not.
    void startWithAPartOutsideTheMarkArea_data()
    {
        QTest::addColumn<QRectF>("rect"); // the default area is 100 mm square, centred
        QTest::addColumn<bool>("redGuide");
        QTest::addColumn<bool>("refused");
        // The area runs from -50 to 50 on both axes. This rectangle spans x from -55 to -45 and so
        // leaves it by 5 mm, the bottom row spans y from 45 to 55, and the edge row ends exactly
        // at 50, which still counts as inside.
        QTest::newRow("overhang on the left") << QRectF(-55, -5, 10, 10) << false << true;
        QTest::newRow("overhang at the bottom") << QRectF(-5, 45, 10, 10) << false << true;
        QTest::newRow("on the edge") << QRectF(40, 40, 10, 10) << false << false;
        QTest::newRow("preview with overhang") << QRectF(-55, -5, 10, 10) << true << false;
    }
    void startWithAPartOutsideTheMarkArea()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, redGuide);
        QFETCH(bool, refused);
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // The first rectangle lies well inside the area, so the refusal shows that one part
        // outside is enough, whatever else could be marked.
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        SequenceTest::addRect(*doc, rect);
        MarkOptions options;
        options.redGuide = redGuide;
        QCOMPARE(sdk.startMarking(options), !refused);
        if (refused) {
            QCOMPARE(sdk.lastErrorCode(), Code::OutsideMarkArea);
            // The number is checked beside the name, so inserting or reordering codes in the enum
            // fails here.
            QCOMPARE(int(sdk.lastErrorCode()), 17);
            QCOMPARE(sdk.lastError(), QString("objects outside the mark area"));
            QVERIFY(doc->isEditable());
            QVERIFY(!sdk.isMarking());
            return;
        }
        QVERIFY(sdk.waitForMarkingFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, qint64(1), 5000);
    }

    void jobPhasesInOrder()
    {
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        QSignalSpy phases(&sdk, &TarvexSDK::markingPhaseChanged);
        QSignalSpy started(&sdk, &TarvexSDK::markingStarted);
        MarkOptions loop;
        loop.loop = true; // has no effect without a coordinator
        QVERIFY(sdk.startMarking(loop));
        // Phase and lock are already in place when startMarking returns, before any event has been
        // processed. A caller therefore cannot edit the document between the start and the build.
        QCOMPARE(sdk.markingPhase(), TarvexSDK::MarkingPhase::Building);
        QVERIFY(!doc->isEditable());
        QVERIFY(sdk.waitForMarkingFinished(10000));
        // Building appears although it is set inside startMarking, because the spy was attached
        // before the call. The exact list also rules out repeated or additional phases.
        QCOMPARE(phaseList(phases), (QList<TarvexSDK::MarkingPhase>{TarvexSDK::MarkingPhase::Building,
                                                                   TarvexSDK::MarkingPhase::Finishing,
                                                                   TarvexSDK::MarkingPhase::Idle}));
        QVERIFY(doc->isEditable());
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, qint64(1), 5000);
        QVERIFY(sdk.waitForIdle(5000));
        QCOMPARE(started.count(), 1);
        // Counted again once the link is idle: a loop that did take effect would have started
        // another job by then, and one started signal with one ended job shows that it did not.
        QCOMPARE(sim.simulator()->counters().jobsEnded, qint64(1));
    }

    // The card tells jobs apart by their task number: every job a new one,
    // rising, as the window numbers its jobs.
    void jobsCarryRisingTaskNumbers()
    {
        QTemporaryDir records;
        CardSimConfig config = simConfig();
        config.recordDir = records.path();
        CardSimThread sim(config);
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        for (int job = 0; job < 3; ++job) {
            // The finished wait answers for the job, while the next start also needs the link and
            // the document free, so each round waits for idle first.
            QVERIFY(sdk.waitForIdle(5000));
            QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
            QVERIFY(sdk.waitForMarkingFinished(10000));
        }
        const QDir dir(records.path());
        // The simulator writes its records on its own time, so the files are polled for; the three
        // jobs are expected to leave three of them.
        QTRY_COMPARE_WITH_TIMEOUT(dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files).size(), 3, 5000);
        QList<quint64> tasks;
        for (const QString& name : dir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            while (!file.atEnd()) {
                const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
                if (line.value(QStringLiteral("type")).toString() == QLatin1String("job"))
                    tasks << quint64(line.value(QStringLiteral("task")).toInteger());
            }
        }
        // Exactly one job line per job is expected. The check has to come before the at() calls
        // below, which assert on a list that is too short.
        QCOMPARE(tasks.size(), 3);
        // Only a strictly rising order is required, starting above 0; gaps are allowed, so 3, 5, 9
        // would pass and 3, 3, 4 would not.
        QVERIFY2(tasks.at(0) > 0 && tasks.at(0) < tasks.at(1) && tasks.at(1) < tasks.at(2),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(tasks.at(0)).arg(tasks.at(1)).arg(tasks.at(2))));
    }

    // A document whose build gives nothing to mark is refused at the start
    // with the application's code and text, before anything goes to the
    // card; the next start with something to mark is taken and finishes.
    void startWithNothingToMarkIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("redGuide");
        for (const QString& kind : NothingToMark::kinds())
            QTest::newRow(qPrintable(kind)) << kind << false;
        // A red-light preview escapes the mark area check but not this one: with nothing to show
        // it is refused like a real job.
        QTest::newRow("output step, red-light preview") << "output step" << true;
        QTest::newRow("hidden object, red-light preview") << "hidden object" << true;
    }
    void startWithNothingToMarkIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, redGuide);
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        NothingToMark::fill(*doc, kind);
        // Connecting already makes the card count things, so the checks compare with this snapshot
        // and not with zero.
        const CardSimulator::Counters before = sim.simulator()->counters();
        // The spies are attached after the connection and the filling of the document, so what
        // they record can only come from the start.
        QSignalSpy phases(&sdk, &TarvexSDK::markingPhaseChanged);
        QSignalSpy states(&sdk, &TarvexSDK::operationStateChanged);
        QSignalSpy editable(doc, &MarkDocument::editableChanged);
        const quint64 tasks = doc->taskCount();
        MarkOptions options;
        options.redGuide = redGuide;
        QVERIFY(!sdk.startMarking(options));
        // Not busy for a moment either, and no task number used.
        QVERIFY(states.isEmpty());
        // Looking at isEditable() afterwards would miss a lock that was taken and released within
        // the call; the signal spy catches it.
        QVERIFY(editable.isEmpty());
        QCOMPARE(doc->taskCount(), tasks);
        QCOMPARE(sdk.lastErrorCode(), Code::NoMarkableContent);
        QCOMPARE(int(sdk.lastErrorCode()), 12);
        QCOMPARE(sdk.lastError(), QString("文档没有可打标内容"));
        QVERIFY(doc->isEditable());
        QVERIFY(!sdk.isMarking());
        QVERIFY(phases.isEmpty());
        QVERIFY(sdk.waitForIdle(1000));
        // As on the RPC line: the refused start began no job, so its wait
        // does not say one finished.
        QVERIFY(!sdk.waitForMarkingFinished(1000));
        QCOMPARE(sdk.lastErrorCode(), Code::NoJobStarted);
        QCOMPARE(int(sdk.lastErrorCode()), 23);
        QCOMPARE(sdk.lastError(), QString("no job started"));
        // Status replies after the refusal: what was written before them has
        // reached the card, and nothing was.
        QVERIFY(QTest::qWaitFor(
            [&] { return sim.simulator()->counters().statusReplies >= before.statusReplies + 3; }, 5000));
        QCOMPARE(sim.simulator()->counters().curCmd, before.curCmd);
        QCOMPARE(sim.simulator()->counters().packetsExecuted, before.packetsExecuted);

        // The document keeps its unmarkable content and gets one rectangle, which is enough for
        // the same SDK to accept the next start.
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.waitForMarkingFinished(10000), qPrintable(sdk.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, before.jobsEnded + 1, 5000);
    }

    // A start refused while nothing runs started no job: the wait after it
    // answers NoJobStarted, never what the job before it did. Refused because
    // a job still runs, that job stays the one waited for.
    void waitAfterARefusedStart_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<TarvexSDK::ErrorCode>("code");
        QTest::newRow("outside the mark area") << "outside" << Code::OutsideMarkArea;
        QTest::newRow("nothing to mark") << "nothing" << Code::NoMarkableContent;
        QTest::newRow("not connected") << "disconnected" << Code::NotConnected;
        QTest::newRow("document locked") << "locked" << Code::Busy;
        QTest::newRow("a job still runs") << "running" << Code::Busy;
    }
    void waitAfterARefusedStart()
    {
        QFETCH(QString, refusal);
        QFETCH(TarvexSDK::ErrorCode, code);
        CardSimThread sim(simConfig(2000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-10, -10, 20, 20)); // 8000 packets, 4 s on this card
        // The job before: aborted while it runs.
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        // Waits until the card has executed something, so the abort meets a job that is really
        // running and the wait has an aborted outcome to remember.
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().packetsExecuted > 0, 5000);
        sdk.abortMarking();
        QVERIFY(!sdk.waitForMarkingFinished(10000));
        QCOMPARE(sdk.lastErrorCode(), Code::MarkingAborted);
        // The aborted job must be wound up completely, or the start below could be refused as busy
        // in rows that expect another code.
        QVERIFY(sdk.waitForIdle(10000));

        if (refusal == "outside") {
            SequenceTest::addRect(*doc, QRectF(-55, -5, 10, 10));
        } else if (refusal == "nothing") {
            // Hiding the objects leaves them in the document, so the refusal rests on what would
            // be marked and not on an empty list.
            for (const auto& o : doc->objects())
                o->setVisible(false);
        } else if (refusal == "disconnected") {
            sdk.disconnectFromDevice();
            QTRY_COMPARE(sdk.connectionState(), TarvexSDK::ConnectionState::Disconnected);
        } else if (refusal == "locked") {
            // Locks the document directly with no job behind it. This is Busy as in the running
            // row, but here no job exists for a later wait to answer for.
            doc->setEditable(false);
        } else if (refusal == "running") {
            QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        }
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), code);
        if (refusal == "running") {
            // The rest of the 8000 packets would take up to 4 s at the old rate and takes at most
            // 0.08 s at this one. The running job then finishes and the wait answers true,
            // although the start in between was refused.
            sim.simulator()->setPacketsPerSecond(100000);
            QVERIFY2(sdk.waitForMarkingFinished(10000), qPrintable(sdk.lastError()));
            QCOMPARE(sdk.lastErrorCode(), Code::None);
            return;
        }
        QVERIFY(!sdk.waitForMarkingFinished(1000));
        QCOMPARE(sdk.lastErrorCode(), Code::NoJobStarted);
        // Had the refused start kept the earlier outcome, the wait would report MarkingAborted
        // from the first job.
        QCOMPARE(sdk.lastError(), QString("no job started"));
    }

    // A job whose build fails ends without marking: the link is not left
    // busy, the job's wait does not call it finished, and the next start is
    // taken and its wait answers true.
    void startAfterAFailedBuildIsTaken()
    {
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        // Far more dots than a job may hold: the build refuses the job.
        LaserParams heavy;
        heavy.repeatCount = 100;
        heavy.frequency = 10.0;
        SequenceTest::setLayer(*doc, 0, heavy);
        QImage black(400, 400, QImage::Format_RGB32);
        black.fill(Qt::black);
        auto image = std::make_unique<MarkImage>();
        image->setImage(black);
        const double side = image->localPath().boundingRect().width(); // 20 mm wide, in the mark area
        // The scale brings the picture to 20 mm whatever its own size: a side of 40 gives 0.5. The
        // default area is 100 mm square, so the start is not turned down for lying outside and the
        // failure is left to the build.
        image->setScale(QPointF(20.0 / side, 20.0 / side));
        const quint64 imageId = doc->addObject(std::move(image));
        QSignalSpy failed(&sdk, &TarvexSDK::markingBuildFailed);
        // Registers the warning the build will log. QTest fails the test if the message never
        // comes, so this is a check as well as a filter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("位图点数超过上限")));
        // The start itself is accepted, because the dot limit is met only while building. The
        // failure therefore arrives later through markingBuildFailed and not through the return
        // value.
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sdk.operationState(), TarvexSDK::OperationState::Idle, 5000);
        QVERIFY(doc->isEditable());
        QVERIFY(!sdk.waitForMarkingFinished(5000));
        // The wait hands on the build's own reason, so a caller without a slot on the signal still
        // learns why the job ended.
        QVERIFY2(sdk.lastError().contains(QStringLiteral("位图点数超过上限")), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.waitForIdle(5000), qPrintable(sdk.lastError()));

        doc->executor()->removeObjects({imageId});
        // The layer needs its default parameters back as well: the 100 repeats would otherwise
        // apply to the rectangle of the next job.
        SequenceTest::setLayer(*doc, 0, LaserParams());
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        // The failed job's stop has reached the card before its count is read.
        const qint64 replies = sim.simulator()->counters().statusReplies;
        QVERIFY(QTest::qWaitFor([&] { return sim.simulator()->counters().statusReplies >= replies + 3; }, 5000));
        const qint64 ended = sim.simulator()->counters().jobsEnded;
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.waitForMarkingFinished(10000), qPrintable(sdk.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, ended + 1, 5000);
    }

    void startWhileRunningIsBusy()
    {
        // At 2000 packets per second this 20 mm square runs for about 4 s, long enough for the
        // second start and the 500 ms wait to meet a job in progress.
        CardSimThread sim(simConfig(2000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(-10, -10, 20, 20));
        QVERIFY(sdk.startMarking());
        QVERIFY(sdk.isMarking());
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), Code::Busy);
        QCOMPARE(sdk.lastError(), QString("控制器忙"));
        // Running out of time does not end the job. The wait gives up with Timeout while the
        // marking goes on, which is why an explicit abort follows.
        QVERIFY(!sdk.waitForMarkingFinished(500));
        QCOMPARE(sdk.lastErrorCode(), Code::Timeout);
        QCOMPARE(sdk.lastError(), QString("等待打标完成超时（500 ms）"));
        sdk.abortMarking();
        QVERIFY(sdk.waitForIdle(5000));
    }

    // Once waitForIdle has answered true after an abort, the next start is
    // taken, never refused as busy, however early in the job the abort came.
    void startAfterWaitForIdleIsTaken_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("rects");
        QTest::newRow("abort while marking") << true << 1;
        // Forty rectangles make the build longer, so the aborts of the early rounds are more
        // likely to land before anything has reached the card.
        QTest::newRow("abort while building") << true << 40;
        QTest::newRow("abort with nothing running") << false << 1;
    }

    void startAfterWaitForIdleIsTaken()
    {
        QFETCH(bool, running);
        QFETCH(int, rects);
        CardSimThread sim(simConfig(50000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        for (int i = 0; i < rects; ++i)
            SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(-10 + 0.01 * i, -10, 20, 20));
        // Refusals are collected instead of failing at once, so the final comparison shows the
        // texts of all of them.
        QStringList refused;
        QElapsedTimer clock;
        for (int round = 0; round < 8; ++round) {
            if (running) {
                if (!sdk.startMarking())
                    refused << sdk.lastError();
                clock.start();
                // The abort comes 20 ms later in each round, from 0 ms in the first to 140 ms in
                // the last, to sweep it across building, sending and marking. qWaitFor keeps the
                // event loop going, so the job really advances meanwhile.
                QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= round * 20; }, 10000));
            }
            sdk.abortMarking();
            QVERIFY2(sdk.waitForIdle(10000), qPrintable(sdk.lastError()));
            // Here the abort met an idle SDK. It must not leave a pending state behind that would
            // make the following start fail.
            if (!running) {
                if (!sdk.startMarking())
                    refused << sdk.lastError();
                QVERIFY(sdk.waitForIdle(10000));
            }
        }
        sdk.abortMarking();
        QCOMPARE(refused, QStringList());
    }

    // The wait after a local abort answers as the application's wait does
    // for the same job, from the card's word after the stop: true only when
    // the card ran the job's end; otherwise 20 and whether the serial comes
    // again with the next start (given back) or may be on the part (kept:
    // the card never said). Until the word is in, the aborted job is the
    // running one: a start is refused and waitForIdle does not answer; once
    // it has answered, a start is taken. Both kinds of card.
    void abortedJobWaitTellsWhatBecameOfTheSerial_data()
    {
        QTest::addColumn<bool>("stopWord");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("lost");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QString>("error"); // empty: the wait answers true
        QTest::addColumn<QString>("cardEnd"); // empty: no record, or an aborted one
        const QString givenBack = QStringLiteral("marking aborted, serial numbers given back");
        for (const bool stopWord : {false, true}) {
            const char* kind = stopWord ? ", card reporting every stop" : "";
            // Begins a row and fills its first column, so the calls below supply the remaining
            // five. The suffix keeps the names of the two kinds of card apart.
            auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1String(kind))) << stopWord;
            };
            row("card reads the stop while it still runs")
                << QStringLiteral("paused") << 0 << true << givenBack << QStringLiteral("aborted");
            row("card reads the stop while it still runs, no serial")
                << QStringLiteral("paused") << 0 << false << QStringLiteral("marking aborted")
                << QStringLiteral("aborted");
            row("card ran the end before it read the stop")
                << QStringLiteral("paused past the end") << 0 << true << QString() << QStringLiteral("done");
            row("card never answers") << QStringLiteral("silent") << 0 << true
                                      << QStringLiteral("marking aborted, serial numbers kept")
                                      << QStringLiteral("aborted");
            row("2 replies after the stop lost")
                << QStringLiteral("replies lost") << 2 << true << givenBack << QStringLiteral("aborted");
            row("2 replies after the stop lost, the end ran before it")
                << QStringLiteral("replies lost past the end") << 2 << true << QString() << QStringLiteral("done");
        }
        // Stands outside the loop because the abort comes before the job has gone out, so how the
        // card reports its stops is not varied here.
        QTest::newRow("abort before the build reported")
            << false << QStringLiteral("building") << 0 << true << givenBack << QString();
    }

    // Starts a job, brings the card into the state named by the row and aborts. It then checks
    // that the job stays the running one until the card's word is in, lets the card go on, and
    // compares the wait's answer with the row. A second job that runs to its end closes each row,
    // and the card's own record shows how both of them ended.
    void abortedJobWaitTellsWhatBecameOfTheSerial()
    {
        QFETCH(bool, stopWord);
        QFETCH(QString, fault);
        QFETCH(int, lost);
        QFETCH(bool, numbered);
        QFETCH(QString, error);
        QFETCH(QString, cardEnd);
        QTemporaryDir records;
        // The square alone is 8000 packets, or 0.4 s at this rate. That outlasts the 100 ms spent
        // in waitForIdle below, so a paused card can still read the stop in mid-job.
        CardSimConfig config = simConfig(20000);
        config.recordDir = records.path();
        CardSimThread sim(config);
        QVERIFY(sim.start());
        CardSimulator* card = sim.simulator();
        card->setStopReportedAfterEveryStop(stopWord);
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-10, -10, 20, 20));
        const quint64 serial = numbered ? addSerial(*doc) : 0;
        const QString next = numbered ? sdk.numberingInfo(serial).value("nextText").toString() : QString();
        QCOMPARE(next, numbered ? QStringLiteral("SN00001") : QString());
        TcpWorker* link = TarvexSdkTestAccess::controller(sdk)->worker();
        // Taken before the start, because the count runs on over the life of the link; any value
        // above it means this job's batch is out.
        const qint64 ends = link->batchesDone.load();
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        if (fault != QLatin1String("building")) {
            // The whole job, its end included, has gone out; the card still runs it.
            QVERIFY(QTest::qWaitFor([&] { return link->batchesDone.load() > ends; }, 10000));
            QVERIFY(card->counters().bufferedPackets > 0);
            if (fault == QLatin1String("silent")) {
                // The card goes on reading and obeys the stop, as its record of "aborted" shows,
                // but no reply comes back. The host cannot know what happened and must keep the
                // serial.
                card->setAnswering(false);
            } else if (fault.endsWith(QLatin1String("past the end"))) {
                // Off with the end a few packets away, so the card stays
                // silent only briefly, well short of the link's give-up.
                card->setReadingOffNearTheEnd(100);
                QTRY_VERIFY_WITH_TIMEOUT(!card->counters().reading, 20000);
            } else {
                // The stop now waits unread while the card works through the packets it already
                // has.
                card->setReading(false);
            }
            if (lost > 0)
                card->loseRepliesAfterStop(lost);
        }
        sdk.abortMarking();
        // In the building row nothing was held back at the card, so there is no pending word and
        // the busy checks do not apply.
        if (fault != QLatin1String("building")) {
            QVERIFY(!sdk.startMarking());
            QCOMPARE(sdk.lastErrorCode(), Code::Busy);
            QVERIFY(!sdk.waitForIdle(100));
            QCOMPARE(sdk.lastErrorCode(), Code::Timeout);
            // Reading may resume only after the card has run the end. Switched on earlier, the
            // stop would be read in mid-job and the row would turn into the given-back case.
            if (fault.endsWith(QLatin1String("past the end")))
                QTRY_COMPARE_WITH_TIMEOUT(card->counters().jobsEnded, qint64(1), 10000);
            if (fault != QLatin1String("silent")) {
                // The link rightly drops a card silent for 5 s.
                QVERIFY2(TarvexSdkTestAccess::controller(sdk)->connectionState() == MarkController::ConnectionState::Connected,
                         "the link went while the card was not reading: the host was too slow for this row");
                card->setReading(true);
            }
        }
        const bool finished = sdk.waitForMarkingFinished(20000);
        // An empty text in the row stands for a job the card completed, so the abort came too late
        // and the wait has to answer true.
        QCOMPARE(finished, error.isEmpty());
        if (!finished) {
            QCOMPARE(int(sdk.lastErrorCode()), 20);
            QCOMPARE(sdk.lastError(), error);
        }
        // The answer stays until the next start.
        QCOMPARE(sdk.waitForMarkingFinished(100), finished);
        // The silent row switched the replies off. The second job needs them, as its wait depends
        // on the card's word.
        card->setAnswering(true);
        if (numbered)
            QCOMPARE(sdk.numberingInfo(serial).value("nextText").toString(), next);

        QVERIFY2(sdk.waitForIdle(10000), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.waitForMarkingFinished(20000), qPrintable(sdk.lastError()));
        // The record may lag behind the SDK's answer, so it is polled until the last job shows its
        // end, and only then compared as a whole.
        QTRY_VERIFY_WITH_TIMEOUT(recordedEnds(records.path()).endsWith(QStringLiteral("done")), 10000);
        const QStringList recorded = recordedEnds(records.path());
        // Only the building row comes here. Whether the card saw anything of the aborted job
        // depends on timing, so a record of it may exist or not, but if it does it has to say
        // "aborted".
        if (cardEnd.isEmpty())
            QVERIFY2(recorded == QStringList{"done"} || recorded == (QStringList{"aborted", "done"}),
                     qPrintable(recorded.join(',')));
        else
            QCOMPARE(recorded, (QStringList{cardEnd, "done"}));
    }

    // An abort from a slot while the wait runs ends the wait with the
    // job's answer, long before its limit.
    void abortDuringTheWaitEndsIt_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::newRow("while building") << 0;
        QTest::newRow("while marking") << 300;
    }
    void abortDuringTheWaitEndsIt()
    {
        QFETCH(int, afterMs);
        CardSimThread sim(simConfig(2000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-10, -10, 20, 20));
        addSerial(*doc);
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        // Even with 0 ms the timer cannot fire before an event loop runs, so the abort is
        // delivered from inside the wait below and not ahead of it.
        QTimer::singleShot(afterMs, &sdk, [&] { sdk.abortMarking(); });
        QVERIFY(!sdk.waitForMarkingFinished(20000));
        QCOMPARE(int(sdk.lastErrorCode()), 20); // not the wait's limit
        QCOMPARE(sdk.lastError(), QStringLiteral("marking aborted, serial numbers given back"));
        // Ending the wait early must also leave the SDK usable, which the start after this shows.
        QVERIFY(sdk.waitForIdle(5000));
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        sdk.abortMarking();
    }

    // A preview stopped is not a job the card finished.
    void abortedPreviewWaitIsFalse()
    {
        CardSimThread sim(simConfig(2000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(-10, -10, 20, 20));
        MarkOptions preview;
        preview.redGuide = true;
        QVERIFY2(sdk.startMarking(preview), qPrintable(sdk.lastError()));
        sdk.abortMarking();
        // A preview carries no serials, so the text is the short one without a word on numbers
        // given back or kept.
        QVERIFY(!sdk.waitForMarkingFinished(5000));
        QCOMPARE(int(sdk.lastErrorCode()), 20);
        QCOMPARE(sdk.lastError(), QStringLiteral("marking aborted"));
        QVERIFY(sdk.waitForIdle(5000));
        // An abort with nothing running leaves the last answer as it was.
        sdk.abortMarking();
        QVERIFY(!sdk.waitForMarkingFinished(100));
        QCOMPARE(int(sdk.lastErrorCode()), 20);
    }

    // A job stopped behind the SDK leaves the controller idle and the
    // document held: a start is refused as busy, so waitForIdle does not
    // answer true until the SDK's own abort gives the document back.
    void waitForIdleWaitsForTheDocumentAStartNeeds()
    {
        CardSimThread sim(simConfig(50000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(-10, -10, 20, 20));
        QVERIFY(sdk.startMarking());
        // Goes to the controller directly, so the SDK does not learn of the stop as its own and
        // keeps holding the document.
        TarvexSdkTestAccess::controller(sdk)->abort();
        QTRY_COMPARE_WITH_TIMEOUT(sdk.operationState(), TarvexSDK::OperationState::Idle, 5000);
        // The operation state alone would already read as idle. The wait must look at the document
        // too, or it would promise a start that is then refused.
        QVERIFY(!sdk.waitForIdle(300));
        QCOMPARE(sdk.lastErrorCode(), Code::Timeout);
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), Code::Busy);
        // The text tells this case from a running job: both give the code Busy, but here the
        // reason is the locked document and not the controller.
        QCOMPARE(sdk.lastError(), QString("文档已锁定"));
        sdk.abortMarking();
        QVERIFY(sdk.waitForIdle(5000));
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        sdk.abortMarking();
    }

    void startWhoseBuildNeverReportsGivesTheDocumentBack_data()
    {
        QTest::addColumn<bool>("byAbort");
        QTest::newRow("abort") << true;
        QTest::newRow("abort behind the SDK, then link closed") << false;
    }

    void startWhoseBuildNeverReportsGivesTheDocumentBack()
    {
        QFETCH(bool, byAbort);
        CardSimThread sim(simConfig(2000));
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-10, -10, 20, 20));
        QVERIFY(sdk.startMarking());
        if (byAbort) {
            sdk.abortMarking(); // the build's report, still queued, belongs to a retired job now
            // The document is free as soon as abortMarking returns, with no event processed in
            // between, because there is no report left to wait for.
            QVERIFY(doc->isEditable());
            QVERIFY(sdk.waitForIdle(5000));
            QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
            sdk.abortMarking();
        } else {
            // The controller's own abort retires the job without a report.
            TarvexSdkTestAccess::controller(sdk)->abort();
            // Delivers whatever is queued, so the check that follows shows that the document is
            // still held after events have run and not merely that none have arrived yet.
            QCoreApplication::processEvents();
            QVERIFY(!doc->isEditable());
            // Closing the link is the other way out of the lock: with the job already retired, the
            // disconnect gives the document back.
            sdk.disconnectFromDevice();
            QTRY_COMPARE_WITH_TIMEOUT(sdk.connectionState(), TarvexSDK::ConnectionState::Disconnected, 3000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(doc->isEditable(), 3000);
    }

    void outputPortOutOfRange_data()
    {
        QTest::addColumn<int>("port");
        // The two rows lie just outside the range 0 to 15, one on each side.
        QTest::newRow("16") << 16;
        QTest::newRow("-1") << -1;
    }

    void outputPortOutOfRange()
    {
        QFETCH(int, port);
        TarvexSDK sdk;
        // No card is connected, yet the answer is InvalidArgument and not NotConnected, so the
        // port number is checked first.
        QVERIFY(!sdk.setOutputPort(port, true, 100));
        QCOMPARE(sdk.lastErrorCode(), Code::InvalidArgument);
        QCOMPARE(sdk.lastError(), QString("输出口号超出范围：%1").arg(port));
    }

    void outputMaskReachesTheCard()
    {
        CardSimThread sim(simConfig());
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(connectToCard(sdk, sim));
        QVERIFY(sdk.setOutputPorts(quint16((1u << 0) | (1u << 14)), 30, 70));
        // One call leads to sixteen output commands, one for each port, so the state is read only
        // after the last of them has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().outputCommands, qint64(16), 3000);
        const CardSimulator::Counters c = sim.simulator()->counters();
        QCOMPARE(c.outputPorts, quint16((1u << 0) | (1u << 14)));
        QCOMPARE(c.outputPwm[14], quint16(30));
        // The two duty values belong to ports 14 and 15 whatever the mask says: port 15 is off in
        // this mask and still receives 70, while ports 0 to 13 get 100.
        QCOMPARE(c.outputPwm[15], quint16(70));
        for (int port = 0; port < 14; ++port)
            QCOMPARE(c.outputPwm[port], quint16(100));
        QTRY_COMPARE_WITH_TIMEOUT(sdk.lastOutputPort(), quint16((1u << 0) | (1u << 14)), 3000);
    }

    // ---- document -------------------------------------------------------------------

    void objectIdsInMarkOrder()
    {
        TarvexSDK sdk;
        MarkDocument& doc = *TarvexSdkTestAccess::document(sdk);
        const quint64 a = addObject(doc, MarkObjectType::Shape, "A", 2);
        const quint64 b = addObject(doc, MarkObjectType::Shape, "B", 1);
        const quint64 c = addObject(doc, MarkObjectType::Shape, "C", 1);
        const quint64 group = addGroup(doc, 0); // members carry order -5 and never appear
        // The group now shares order 1 with B and C, which makes it part of the tie checked below.
        doc.findById(group)->setMarkOrder(1);
        const quint64 first = addObject(doc, MarkObjectType::Shape, "N", -1);
        // Lower orders come first and equal ones keep the order in which they were added: -1 for
        // N, then B, C and the group at 1, then A at 2, although A was added first.
        QCOMPARE(sdk.objectIds(), (QList<quint64>{first, b, c, group, a}));
    }

    void countByType_data()
    {
        QTest::addColumn<TarvexSDK::ObjectType>("type");
        QTest::addColumn<int>("count");
        QTest::newRow("shape") << TarvexSDK::ObjectType::Shape << 1;
        // QR codes are counted under Barcode, so one of each gives 2, and asking for QrCode itself
        // gives 0.
        QTest::newRow("barcode counts qr") << TarvexSDK::ObjectType::Barcode << 2;
        QTest::newRow("qr") << TarvexSDK::ObjectType::QrCode << 0;
        QTest::newRow("io") << TarvexSDK::ObjectType::IO << 0;
        QTest::newRow("group") << TarvexSDK::ObjectType::Group << 1;
        // A value outside the enum is answered with 0 and has to be tolerated, since a caller can
        // cast any integer to the type.
        QTest::newRow("outside") << TarvexSDK::ObjectType(42) << 0;
    }

    void countByType()
    {
        QFETCH(TarvexSDK::ObjectType, type);
        QFETCH(int, count);
        TarvexSDK sdk;
        MarkDocument& doc = *TarvexSdkTestAccess::document(sdk);
        addObject(doc, MarkObjectType::Shape, "s");
        addObject(doc, MarkObjectType::Barcode, "b");
        addObject(doc, MarkObjectType::QrCode, "q");
        doc.addObject(std::make_unique<MarkIO>(MarkIO::Output));
        addGroup(doc, 0); // two shapes inside, not counted
        QCOMPARE(sdk.objectCountByType(type), count);
        // The total does include group members: four single objects, the group and its two members
        // make 7, while the count for Shape leaves the members out.
        QCOMPARE(sdk.objectCount(), 7);
    }

    void layersTreeAndNames()
    {
        TarvexSDK sdk;
        QVERIFY(sdk.layerIds().isEmpty());
        MarkDocument& doc = *TarvexSdkTestAccess::document(sdk);
        QList<quint64> members;
        const quint64 group = addGroup(doc, 3, &members);
        const QList<TarvexSDK::LayerUsage> layers = sdk.layerIds();
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers.first().layer, 3);
        // The group counts as a user of its layer like its two members, hence 3 and not 2.
        QCOMPARE(layers.first().count, 3);
        QCOMPARE(sdk.groupChildren(group), members);
        // Asking for the children of an object that is not a group gives an empty list.
        QVERIFY(sdk.groupChildren(members.first()).isEmpty());
        const QList<TarvexSDK::ObjectTreeItem> tree = sdk.objectTree();
        // The tree is a flat list with the parent ahead of its children; parentId 0 marks the top
        // level.
        QCOMPARE(tree.size(), 3);
        QCOMPARE(tree.at(0).parentId, quint64(0));
        QCOMPARE(tree.at(0).type, TarvexSDK::ObjectType::Group);
        QCOMPARE(tree.at(1).parentId, group);
        QCOMPARE(sdk.findObjectsByName("member"), members);
        QCOMPARE(sdk.findFirstObjectByName("member"), members.first());
        // An empty name matches nothing, although the group in this document was never given a
        // name.
        QVERIFY(sdk.findObjectsByName(QString()).isEmpty());
        QCOMPARE(sdk.findFirstObjectByName(QString()), quint64(0));
        QVERIFY(sdk.objectExists(members.last()));
        QVERIFY(!sdk.objectExists(999));
    }

    void loadAndSave()
    {
        TarvexSDK sdk;
        QString error;
        const QString missing = m_dir->filePath("missing.nuv");
        QVERIFY(!sdk.loadDocument(missing, &error));
        QVERIFY(!error.isEmpty());
        // A file that does not exist shares its code with a damaged one, so only the text can tell
        // them apart.
        QCOMPARE(sdk.lastErrorCode(), Code::FileCorrupted);
        QCOMPARE(sdk.lastError(), error);

        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(0, 0, 4, 4));
        TarvexSdkTestAccess::document(sdk)->addObject(std::move(shape));
        const QString path = m_dir->filePath("one.nuv");
        QVERIFY(sdk.saveDocument(path, &error));
        QCOMPARE(sdk.lastErrorCode(), Code::FileCorrupted); // saving leaves the last error alone
        // Saving writes the file without adopting it: the document stays modified and keeps no
        // path. Loading, further down, sets the path and clears the flag.
        QVERIFY(sdk.isModified());
        QVERIFY(sdk.documentFilePath().isEmpty());
        QVERIFY(!sdk.saveDocument(m_dir->filePath("no/such/folder/x.nuv"), &error));

        sdk.clearDocument();
        QCOMPARE(sdk.objectCount(), 0);
        QVERIFY(sdk.loadDocument(path, &error));
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        QCOMPARE(sdk.objectCount(), 1);
        QCOMPARE(sdk.documentFilePath(), path);
        QVERIFY(!sdk.isModified());

        QVERIFY(sdk.setDocumentEndTcUs(2000000));
        // The value is capped at 1,000,000; the call still returns true, so the limit shows only
        // when the value is read back.
        QCOMPARE(sdk.documentEndTcUs(), 1000000.0);
    }

    // The SDK's own save lets go the counter of a deleted object that no
    // undo can bring back, as the window's save does.
    void saveLetsGoTheCounterOfADeletedObject_data()
    {
        QTest::addColumn<bool>("historyCleared");
        QTest::newRow("history cleared") << true;
        QTest::newRow("undo can bring it back") << false;
    }

    void saveLetsGoTheCounterOfADeletedObject()
    {
        QFETCH(bool, historyCleared);
        TarvexSDK sdk;
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        auto text = std::make_unique<MarkText>();
        text->setText(QStringLiteral("1"));
        NumberingConfig config;
        config.enabled = true;
        config.sourceLogicalId = QStringLiteral("local");
        text->setNumberingConfig(config);
        const quint64 id = doc->addObject(std::move(text));
        // Migration gives the text a counter of its own in the store. The id is read back from the
        // text afterwards, because the "local" set above no longer names it.
        QCOMPARE(sdk.vtsMigrate().value(QStringLiteral("migrated")).toInt(), 1);
        const QString counter = dynamic_cast<MarkText*>(doc->findById(id))->numberingConfig().sourceLogicalId;
        const VtsSource* source = VtsStore::instance()->byId(counter);
        QVERIFY(source);
        // Copied out now, because the source may be gone from the store by the time the file is
        // checked.
        const QString counterFile = source->filePath;
        const QString path = m_dir->filePath("counted.nuv");
        QVERIFY(sdk.saveDocument(path));
        QVERIFY(QFile::exists(counterFile));

        // Deleting does not remove the counter yet; that is left to the next save, which first has
        // to find out whether undo could still need it.
        QVERIFY(sdk.removeObjects({id}));
        if (historyCleared)
            sdk.clearUndoHistory();
        QVERIFY(sdk.saveDocument(path));
        QCOMPARE(QFile::exists(counterFile), !historyCleared);
        QCOMPARE(VtsStore::instance()->byId(counter) != nullptr, !historyCleared);
        if (!historyCleared) {
            // Undo brings the object back under its old id, and its counter has to be there still,
            // or the restored text would point to nothing.
            sdk.undo();
            QVERIFY(sdk.objectExists(id));
            QVERIFY(VtsStore::instance()->byId(counter));
        }
    }

    void macros()
    {
        TarvexSDK sdk;
        QUndoStack* stack = TarvexSdkTestAccess::document(sdk)->executor()->undoStack();
        // An empty name is accepted and replaced by a default, which the undo stack shows once the
        // macro is closed.
        sdk.beginMacro(QString());
        QVERIFY(sdk.isMacroOpen());
        // Pushed straight onto the stack, so the macro has content without depending on any
        // particular SDK operation.
        stack->push(new QUndoCommand("step"));
        // The refused call changes nothing: the first macro stays open, and a single endMacro()
        // closes it.
        sdk.beginMacro("second");
        QCOMPARE(sdk.lastErrorCode(), Code::InvalidArgument);
        QCOMPARE(sdk.lastError(), QString("宏已打开，不支持嵌套"));
        QVERIFY(sdk.isMacroOpen());
        sdk.endMacro();
        QVERIFY(!sdk.isMacroOpen());
        // The step was folded into the macro, so the stack holds one entry and one undo takes back
        // the whole of it.
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), QString("SDK 操作"));
        QVERIFY(sdk.canUndo());
        sdk.endMacro(); // nothing open: nothing happens
        QCOMPARE(stack->count(), 1);
        sdk.undo();
        QVERIFY(sdk.canRedo());
        sdk.clearUndoHistory();
        QVERIFY(!sdk.canRedo());
    }

    void documentResetClosesTheMacro_data()
    {
        QTest::addColumn<bool>("byLoad");
        QTest::newRow("clearDocument") << false;
        QTest::newRow("loadDocument") << true;
    }

    void documentResetClosesTheMacro()
    {
        QFETCH(bool, byLoad);
        TarvexSDK sdk;
        const QString path = m_dir->filePath("empty.nuv");
        // Written before the macro opens, so that the load row has a valid empty document to read.
        QVERIFY(sdk.saveDocument(path));
        sdk.beginMacro("open");
        if (byLoad)
            QVERIFY(sdk.loadDocument(path));
        else
            sdk.clearDocument();
        QVERIFY(!sdk.isMacroOpen());
        sdk.beginMacro("after");
        // Had the reset left the SDK believing in an open macro, this second one would be refused
        // as nested with InvalidArgument.
        QCOMPARE(sdk.lastErrorCode(), Code::None);
        QVERIFY(sdk.isMacroOpen());
        sdk.endMacro();
    }

private:
    // The rate decides how long a job lasts. A 20 mm square of 8000 packets takes 0.08 s at the
    // default and 4 s at 2000, so tests that must catch a running job pass a low value. Port 0
    // lets the system choose a free port, which sim.port() then reports.
    static CardSimConfig simConfig(int packetsPerSecond = 100000)
    {
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = packetsPerSecond;
        return config;
    }

    static bool connectToCard(TarvexSDK& sdk, CardSimThread& sim)
    {
        // The order matters: the simulator has to be started already, since its port is read here.
        if (!sdk.connectToDevice("127.0.0.1", sim.port()) || !sdk.waitForConnected(3000))
            return false;
        // The first status report tells the link how much room the card has.
        return QTest::qWaitFor([&] { return TarvexSdkTestAccess::controller(sdk)->worker()->freeNodesKnown.load(); },
                               3000);
    }

    // Takes the first argument of each recorded signal in the order of emission, so a whole phase
    // sequence can be compared in one check.
    static QList<TarvexSDK::MarkingPhase> phaseList(const QSignalSpy& spy)
    {
        QList<TarvexSDK::MarkingPhase> out;
        for (const QList<QVariant>& args : spy)
            out.append(args.at(0).value<TarvexSDK::MarkingPhase>());
        return out;
    }

    // Held by pointer so that init() can give each test a directory of its own; the last one is
    // removed with the test object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Unlike a guiless main, this creates a GUI application when Qt GUI is linked, which the tests
// with real text objects need for their fonts.
QTEST_MAIN(TstTarvexSdkLocal)
#include "tst_tarvexsdklocal.moc"
