/*
 * Runs a main window with its RPC server and a remote TarvexSDK in one process, and checks what
 * passes between them: events, queries, marking starts and the wait after an abort. Each test
 * makes the document, the controller and the window in that order, then connects the SDK to the
 * port the window's server was given. Calls that need the window's answer run on a std::thread
 * while the test thread keeps its event loop turning in a QTRY macro or qWaitFor. An atomic flag
 * or step counter passes control between the two threads. The last three tests add a simulated
 * card, so that a real controller has something to talk to.
 */
#include "app/mainwindow.h"
#include "cardsimthread.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/nothingtomark.h"
#include "common/testobjects.h"
#include "document/markdocument.h"
#include "numbering/numberingconfig.h"
#include "objects/marktext.h"
#include "rpc/tarvexrpcserver.h"
#include "sdk/tarvexsdk.h"
#include "settings/appsettings.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A remote SDK against a running main window on a free port: the window's
// events reach the program. The window answers requests on this thread, so
// requests are sent from a second one.
class TstTarvexSdkApp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the tests, so the windows built later start from these
    // settings.
    void initTestCase()
    {
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system pick a free port, which is why the tests ask
        // rpcServer()->serverPort() for the number.
        AppSettings::instance()->setRpcListenPort(0);
        AppSettings::instance()->setControllerIp(QString());
    }

    // Adds one object to the window's document and expects exactly one kind of SDK signal to tell
    // of it.
    void windowEventsArriveAsRemoteEvents()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        QVERIFY(window.rpcServer() && window.rpcServer()->isListening());

        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        // One spy for each signal that TarvexSDK declares itself; methodOffset() skips inherited
        // methods. The spies sit behind unique_ptr because a QSignalSpy can be neither copied nor
        // moved, which a growing vector would need.
        std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject* mo = sdk.metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                spies.emplace_back(mo->method(i).name(), std::make_unique<QSignalSpy>(&sdk, mo->method(i)));

        // A finished round trip shows that the window has taken the connection.
        std::atomic<bool> answered{false};
        std::thread caller([&] {
            sdk.objectCount();
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 5000);
        caller.join();

        auto object = std::make_unique<TestObject>();
        object->setPath(TestObject::rect(0, 0, 2, 2));
        const quint64 id = document.addObject(std::move(object));

        // A reference to the spy itself, so that the polling below sees signals that arrive later.
        QSignalSpy& events = *std::find_if(spies.begin(), spies.end(), [](const auto& p) {
                                   return p.first == "remoteEventReceived";
                               })->second;
        // Gives the JSON payload of the first recorded event named objectAdded and passes over
        // other events. An empty object means that it has not come yet, and the wait below polls
        // on that.
        auto added = [&] {
            for (const QList<QVariant>& args : events)
                if (args.at(0).toString() == "objectAdded")
                    return args.at(1).toJsonObject();
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!added().isEmpty(), 5000);
        // The whole object is compared, so an extra member would fail too. The cast is needed
        // because QJsonValue has no constructor for quint64.
        QCOMPARE(added(), (QJsonObject{{"id", qint64(id)}}));
        // An event must not set off another SDK signal as well; the signal's name is the failure
        // text.
        for (const auto& [name, spy] : spies)
            if (name != "remoteEventReceived")
                QVERIFY2(spy->isEmpty(), name.constData());
    }

    // Sets state directly in the settings and the document, then asks for it through the SDK and
    // compares the two.
    void remoteCallsAreAnsweredByTheWindow()
    {
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        QVERIFY(window.rpcServer() && window.rpcServer()->isListening());
        AppSettings::instance()->setControllerIp(QStringLiteral("10.1.2.3"));

        auto a = std::make_unique<TestObject>();
        a->setPath(TestObject::rect(0, 0, 2, 2));
        auto b = std::make_unique<TestObject>();
        b->setPath(TestObject::rect(5, 0, 2, 2));
        const quint64 idA = document.addObject(std::move(a));
        const quint64 idB = document.addObject(std::move(b));
        // A group has an id of its own and its members keep theirs, so three ids are expected
        // below; 0 would mean that no group was made.
        const quint64 group = document.executor()->groupObjects({idA, idB}, 0);
        QVERIFY(group != 0);

        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        std::atomic<bool> done{false};
        QString host;
        QList<quint64> ids;
        // Idle is 0, so starting at -1 keeps the last comparison from passing when no answer was
        // stored.
        TarvexSDK::MarkingPhase phase = TarvexSDK::MarkingPhase(-1);
        std::thread caller([&] {
            host = sdk.connectedHost();
            ids = sdk.objectIds();
            phase = sdk.markingPhase();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        caller.join();
        // The setting belongs to the whole process. It is put back ahead of the comparisons, since
        // a failing one returns at once and would leave the address set for later tests.
        AppSettings::instance()->setControllerIp(QString());

        QCOMPARE(host, QStringLiteral("10.1.2.3"));
        // Both lists are sorted, so the order in which the SDK gives the ids is not part of the
        // check.
        std::sort(ids.begin(), ids.end());
        QList<quint64> expected{idA, idB, group};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids, expected);
        QCOMPARE(phase, TarvexSDK::MarkingPhase::Idle);
    }

    // Two threads take turns through step: the caller connects and sets 1, the test thread waits
    // for the link and sets 2, the caller starts the job, reads the phase and sets 3.
    void remotePhaseStaysIdleWhileTheWindowMarks()
    {
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = 2000; // slow: the job is still running when asked
        CardSimThread sim(config);
        QVERIFY(sim.start());
        MarkDocument document;
        TcpMarkController controller;
        MainWindow window(&document, &controller);
        auto rect = std::make_unique<TestObject>();
        rect->setPath(TestObject::rect(-10, -10, 20, 20));
        document.addObject(std::move(rect));

        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        // The plain variables below are shared without a lock. The caller writes them before it
        // stores step, and the test thread reads them after it has seen that store, which makes
        // the writes visible.
        std::atomic<int> step{0};
        bool connected = false;
        bool started = false;
        TarvexSDK::MarkingPhase phase = TarvexSDK::MarkingPhase(-1);
        std::thread caller([&] {
            connected = sdk.connectToDevice(QStringLiteral("127.0.0.1"), quint16(sim.port()))
                        && sdk.waitForConnected(5000);
            step = 1;
            while (step.load() == 1)
                std::this_thread::yield(); // the window's link learns the card's buffer
            started = connected && sdk.startMarking();
            phase = sdk.markingPhase();
            step = 3;
        });
        QTRY_VERIFY_WITH_TIMEOUT(step.load() >= 1, 10000);
        // Without a connection the buffer would not become known, so a failed connect ends this
        // wait at once and is reported by QVERIFY(connected) instead of as a time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!connected || controller.worker()->freeNodesKnown.load(), 5000);
        step = 2;
        QTRY_VERIFY_WITH_TIMEOUT(step.load() == 3, 10000);
        caller.join();
        QVERIFY(connected);
        QVERIFY(started);
        // The application's "markingPhase" always answers 0: Idle while the
        // card still marks.
        QCOMPARE(phase, TarvexSDK::MarkingPhase::Idle);
        // The controller's own state shows that the job was still running, so the Idle above does
        // not come from a job that had ended.
        QVERIFY(controller.operationState() != MarkController::OperationState::Idle);
        controller.abort();
    }

    // A remote start on a document whose build gives nothing to mark ends as
    // a local one: refused with the code and text of the application, the
    // card given nothing; the next start with something to mark is taken.
    void remoteStartWithNothingToMarkIsRefused_data()
    {
        // kind tells NothingToMark::fill() which document to build; redGuide goes into the mark
        // options.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("redGuide");
        QTest::newRow("empty text") << "empty text" << false;
        QTest::newRow("layer off") << "layer off" << false;
        QTest::newRow("output step, red-light preview") << "output step" << true;
    }
    // Looks at the refusal from the SDK's error, the controller's state and the card's packet
    // count, then uses the same window and SDK for a start that must succeed.
    void remoteStartWithNothingToMarkIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, redGuide);
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = 0;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        MarkDocument document;
        TcpMarkController controller;
        MainWindow window(&document, &controller);
        NothingToMark::fill(document, kind);
        controller.connectToDevice(QStringLiteral("127.0.0.1"), quint16(sim.port()));
        // The link must be ready first, so that the refusal below can be put down to the document
        // and not to the connection.
        QTRY_VERIFY_WITH_TIMEOUT(controller.connectionState() == MarkController::ConnectionState::Connected
                                     && controller.worker()->freeNodesKnown.load(),
                                 5000);
        // Taken once the link is up, so packets executed until then are in the baseline and an
        // equal count later means that the refused start added none.
        const qint64 executed = sim.simulator()->counters().packetsExecuted;

        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        // Runs op on a second thread while this one handles events, and tells whether it ended
        // within 20 s. The join comes in both outcomes, so the thread does not outlive the locals
        // that op writes.
        auto onSecondThread = [](const std::function<void()>& op) {
            std::atomic<bool> done{false};
            std::thread caller([&] {
                op();
                done = true;
            });
            const bool ended = QTest::qWaitFor([&] { return done.load(); }, 20000);
            caller.join();
            return ended;
        };
        // Starts as the opposite of the expected result, so the check cannot pass unless the call
        // wrote it.
        bool started = true;
        TarvexSDK::ErrorCode code = TarvexSDK::ErrorCode::None;
        QString error;
        MarkOptions options;
        options.redGuide = redGuide;
        QVERIFY(onSecondThread([&] {
            started = sdk.startMarking(options);
            // The error is read on the same thread straight after the call, before another call
            // can replace it.
            code = sdk.lastErrorCode();
            error = sdk.lastError();
        }));
        QVERIFY(!started);
        QCOMPARE(code, TarvexSDK::ErrorCode::NoMarkableContent);
        QCOMPARE(error, QStringLiteral("文档没有可打标内容"));
        QCOMPARE(controller.operationState(), MarkController::OperationState::Idle);
        QCOMPARE(sim.simulator()->counters().packetsExecuted, executed);
        // The refused start left no job to wait for, so the wait must fail with a code of its own,
        // not with a time-out or the code of the refusal.
        bool finished = true;
        QVERIFY(onSecondThread([&] {
            finished = sdk.waitForMarkingFinished(5000);
            code = sdk.lastErrorCode();
        }));
        QVERIFY(!finished);
        QCOMPARE(code, TarvexSDK::ErrorCode::NoJobStarted);

        auto rect = std::make_unique<TestObject>();
        rect->setPath(TestObject::rect(-5, -5, 10, 10));
        document.addObject(std::move(rect));
        finished = false;
        QVERIFY(onSecondThread([&] {
            // Started without options, so the preview flag of the last row is not passed on here.
            started = sdk.waitForIdle(10000) && sdk.startMarking();
            finished = started && sdk.waitForMarkingFinished(20000);
        }));
        QVERIFY(started);
        QVERIFY(finished);
        // The card's own count backs up the SDK's answer; it is polled because it may come a
        // little later.
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded > 0, 5000);
    }

    // The remote waits after an abort tell what the application's tell, its
    // text included: 20 and whether the serial was given back, or true when
    // the card ran the job's end before it read the stop.
    void remoteWaitAfterAnAbortTellsTheApplicationsAnswer_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<bool>("pastTheEnd");
        QTest::addColumn<QString>("error"); // empty: true
        QTest::newRow("card still runs") << true << false
                                         << QStringLiteral("marking aborted, serial numbers given back");
        QTest::newRow("card still runs, no serial") << false << false << QStringLiteral("marking aborted");
        QTest::newRow("card ran the end before the stop") << true << true << QString();
    }
    // The caller starts and aborts the job while the test thread decides when the card reads the
    // stop. Step 1 means that the start was answered, 2 that the card is prepared and the abort
    // may go out, 3 that the remote wait has ended.
    void remoteWaitAfterAnAbortTellsTheApplicationsAnswer()
    {
        QFETCH(bool, numbered);
        QFETCH(bool, pastTheEnd);
        QFETCH(QString, error);
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = 20000;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        CardSimulator* card = sim.simulator();
        MarkDocument document;
        TcpMarkController controller;
        MainWindow window(&document, &controller);
        auto rect = std::make_unique<TestObject>();
        rect->setPath(TestObject::rect(-10, -10, 20, 20));
        document.addObject(std::move(rect));
        // The numbered text gives the job a serial. Prefix SN and start value 1 padded to 5 digits
        // make SN00001, the text the object starts with.
        if (numbered) {
            NumberingConfig numbering;
            numbering.enabled = true;
            numbering.prefix = QStringLiteral("SN");
            numbering.padding = 5;
            numbering.startValue = 1;
            numbering.sourceLogicalId = QStringLiteral("local");
            auto text = std::make_unique<MarkText>();
            text->setText(QStringLiteral("SN00001"));
            text->setFontPixelSize(MarkText::pixelSizeForCapHeightMM(2.0, text->fontSpec().font.family()));
            text->setNumberingConfig(numbering);
            document.addObject(std::move(text));
        }
        controller.connectToDevice(QStringLiteral("127.0.0.1"), quint16(sim.port()));
        QTRY_VERIFY_WITH_TIMEOUT(controller.connectionState() == MarkController::ConnectionState::Connected
                                     && controller.worker()->freeNodesKnown.load(),
                                 5000);
        TarvexSDK sdk("127.0.0.1", window.rpcServer()->serverPort());
        // Read before the start, so a higher count later shows that a batch was done since and the
        // abort meets a job under way.
        const qint64 ends = controller.worker()->batchesDone.load();
        std::atomic<int> step{0};
        bool started = false;
        bool finished = false;
        TarvexSDK::ErrorCode code = TarvexSDK::ErrorCode::None;
        QString text;
        std::thread caller([&] {
            started = sdk.startMarking();
            step = 1;
            while (step.load() < 2)
                std::this_thread::yield();
            sdk.abortMarking();
            finished = sdk.waitForMarkingFinished(20000);
            code = sdk.lastErrorCode();
            text = sdk.lastError();
            step = 3;
        });
        QVERIFY(QTest::qWaitFor([&] { return step.load() == 1; }, 10000));
        const bool sent = started && QTest::qWaitFor([&] { return controller.worker()->batchesDone.load() > ends; }, 10000);
        if (sent && pastTheEnd) {
            // The card holds the stop back while it runs the job to its end;
            // off with the end a few packets away, so it stays silent only
            // briefly, well short of the link's give-up on a slow host.
            card->setReadingOffNearTheEnd(100);
            // The stop may go out only when the card has ceased reading; sent sooner, it could be
            // read before the job's end, and the row would see an abort.
            QTest::qWaitFor([&] { return !card->counters().reading; }, 20000);
        } else if (sent) {
            // The card takes in nothing from here on, so the stop stays unread and the abort stays
            // open until reading is turned on again.
            card->setReading(false);
        }
        // Set even when nothing was sent, since the caller spins until it sees 2 and could not be
        // joined otherwise.
        step = 2;
        // The application waits for the card's word on the stop.
        const bool settling = QTest::qWaitFor([&] { return window.coordinator()->settlingAbort(); }, 10000);
        // Only the row that runs past the end waits here; in the others the job is to be cut
        // short, so there is no end to wait for.
        const bool endRan = !pastTheEnd || QTest::qWaitFor([&] { return card->counters().jobsEnded > 0; }, 10000);
        // The link rightly drops a card silent for 5 s.
        const bool linked = controller.connectionState() == MarkController::ConnectionState::Connected;
        // Lets the card read the stop, which settles the abort and ends the remote wait. The
        // link's state was taken just before, while the card was still silent.
        card->setReading(true);
        const bool answered = QTest::qWaitFor([&] { return step.load() == 3; }, 25000);
        caller.join();
        // The outcomes since step 1 were kept in bools up to here, because a failing QVERIFY
        // returns at once and the caller has to be joined first.
        QVERIFY(started);
        QVERIFY(sent);
        QVERIFY(settling);
        QVERIFY(endRan);
        QVERIFY2(linked, "the link went while the card was not reading: the host was too slow for this row");
        QVERIFY(answered);
        QCOMPARE(finished, error.isEmpty());
        if (!finished) {
            QCOMPARE(code, TarvexSDK::ErrorCode::MarkingAborted);
            // Pins the number behind the enum name too, so renumbering the enum fails here.
            QCOMPARE(int(code), 20);
            QCOMPARE(text, error);
        }
    }
};

// Supplies main() with the application object. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(TstTarvexSdkApp)
#include "tst_tarvexsdkapp.moc"
