/*
 * Tests the SDK class at three levels: static functions and JSON helpers that need no SDK object,
 * a local SDK working on its own document, and a remote one facing a scripted peer or a closed
 * port. The last case goes further and runs a marking job on a simulated card, reaching the SDK's
 * document and controller through TarvexSdkTestAccess. initTestCase must come first, since it
 * points the settings at m_dir before an SDK is built; the simulator writes its job records to the
 * same folder.
 */
#include "cardsimthread.h"
#include "common/filetesthelpers.h"
#include "common/testobjects.h"
#include "document/fillparams.h"
#include "sdk/scriptedrpcpeer.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sdk/tarvexsdkjson.h"
#include "sequence/sequencetesthelpers.h"

#include <QFont>
#include <QJsonArray>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <memory>

using namespace TarvexSdkJson;

namespace {

// One spy per signal of the SDK's own, keyed by the signal's name.
std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spyEverySignal(TarvexSDK& sdk)
{
    // The spies sit behind pointers because a QSignalSpy is a QObject and can be neither copied
    // nor moved into the vector.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
    const QMetaObject* mo = sdk.metaObject();
    // Starting at methodOffset() leaves out what the base classes declare, such as QObject's
    // destroyed().
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            spies.emplace_back(m.name(), std::make_unique<QSignalSpy>(&sdk, m));
    }
    return spies;
}

} // namespace

// What every SDK operation shares: versions, errors, the JSON forms, the
// two constructors, the forwarded signals and the destructor.
class TstTarvexSdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the cases, so none of them runs on the user's own
        // settings.
        QVERIFY(m_dir.isValid());
        SequenceTest::useFreshSettings(m_dir);
    }

    void versions()
    {
        QCOMPARE(TarvexSDK::version(), QString("4.4.9"));
        // Two decimal digits each for minor and patch: 4 * 10000 + 4 * 100 + 9 = 40409. The
        // literals in this case have to be edited when the SDK's version or build date changes.
        QCOMPARE(TarvexSDK::versionNumber(), 40409);
        QCOMPARE(TarvexSDK::buildDate(), QString("2026-12-18"));
    }

    void compatibility_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("4.0") << 4 << 0 << true;
        QTest::newRow("4.4") << 4 << 4 << true;
        // With SDK 4.4 the major must be equal and the minor at most 4. There is no lower bound,
        // so -1 passes too.
        QTest::newRow("4.-1") << 4 << -1 << true;
        QTest::newRow("4.5") << 4 << 5 << false;
        QTest::newRow("3.9") << 3 << 9 << false;
        QTest::newRow("5.0") << 5 << 0 << false;
    }

    void compatibility()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, compatible);
        QCOMPARE(TarvexSDK::isCompatibleWith(major, minor), compatible);
    }

    void idsFromJson()
    {
        const QJsonArray ids{"12", 13, "a", QJsonValue::Null};
        // Strings and numbers are both read as ids. What is not a number becomes 0 and keeps its
        // place, so the list stays as long as the array.
        QCOMPARE(jsonToIds(ids), (QList<quint64>{12, 13, 0, 0}));
        // Ids are written as strings because a JSON number read as a double is exact only up to
        // 2^53; the second value is the largest quint64.
        QCOMPARE(idsToJsonArray({12, 18446744073709551615ULL}), (QJsonArray{"12", "18446744073709551615"}));
    }

    void fontForms_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("weight 500") << 500 << int(QFont::StyleNormal) << false << false;
        // Bold is a yes or no in the JSON form, and the step from no to yes lies between 500 and
        // 600.
        QTest::newRow("weight 600") << 600 << int(QFont::StyleNormal) << true << false;
        // Oblique is reported as italic, so the form does not tell the two apart.
        QTest::newRow("oblique") << 400 << int(QFont::StyleOblique) << false << true;
    }

    void fontForms()
    {
        QFETCH(int, weight);
        QFETCH(int, style);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFont font("Arial");
        font.setPixelSize(12);
        font.setWeight(QFont::Weight(weight));
        font.setStyle(QFont::Style(style));
        const QJsonObject o = fontToJson(font);
        QCOMPARE(o.value("bold").toBool(), bold);
        QCOMPARE(o.value("italic").toBool(), italic);
        QCOMPARE(o.value("pixelSize").toInt(), 12);
    }

    void otherJsonForms()
    {
        // Unlike the ids above, a number given as a string is not parsed: "2" gives 0, as does the
        // missing height.
        QCOMPARE(jsonToRectF(QJsonObject{{"x", 1}, {"y", "2"}, {"w", 3.5}}), QRectF(1, 0, 3.5, 0));
        QCOMPARE(pointsToJsonArray({QPointF(1, 2)}), (QJsonArray{QJsonObject{{"x", 1}, {"y", 2}}}));
        const QJsonObject fill = fillParamsToJson(FillParams());
        // The count is fixed, so a member added to or dropped from the JSON form fails here until
        // the test is changed with it.
        QCOMPARE(fill.keys().size(), 10);
        QCOMPARE(fill.value("repeatCount").toInt(), 1);
        QCOMPARE(fill.value("drawOutline").toBool(), true);
    }

    void errorsAndTimeoutSetting()
    {
        TarvexSDK sdk;
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        // No card is connected, yet the code is InvalidArgument: the arguments are checked before
        // the link is.
        QVERIFY(!sdk.setOutputPort(16, true, 100));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::InvalidArgument);
        sdk.clearAllErrors();
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        // Stricter than isEmpty(): clearing must leave a null string, not just one without
        // characters.
        QVERIFY(sdk.lastError().isNull());
        QCOMPARE(sdk.connectionTimeout(), 5000);
        sdk.setConnectionTimeout(-5);
        // A negative time-out is raised to 0 and not refused.
        QCOMPARE(sdk.connectionTimeout(), 0);
        sdk.setConnectionTimeout(7000);
        QCOMPARE(sdk.connectionTimeout(), 7000);
    }

    void remoteOnClosedPortFallsBackToNothing()
    {
        TarvexSDK sdk("127.0.0.1", ScriptedRpcPeer::closedPort());
        // The constructor records no error when nobody listens; the failure first shows in the
        // operation that follows.
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        QVERIFY(!sdk.connectToDevice("127.0.0.1", 1));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Internal);
        QCOMPARE(sdk.lastError(), QString("controller 为空"));
        QCOMPARE(sdk.objectCount(), 0);
    }

    void remoteEmitsOnlyErrorsAndEvents()
    {
        ScriptedRpcPeer peer([](const QJsonObject& request, int) -> QByteArrayList {
            // This reply has an "error" but no "errorCode".
            if (request.value("method") == "connectToDevice")
                return {ScriptedRpcPeer::line(QJsonObject{{"id", request.value("id")}, {"error", "x"}})};
            return {ScriptedRpcPeer::resultFor(request, true)};
        });
        TarvexSDK sdk("127.0.0.1", peer.port());
        // The spies must exist before the first call, or the error it emits would be missed.
        auto spies = spyEverySignal(sdk);
        QVERIFY(!sdk.connectToDevice("10.0.0.1", 8888)); // a reply without a code records 0
        QCOMPARE(int(sdk.lastErrorCode()), 0);
        QCOMPARE(sdk.lastError(), QString("x"));
        QVERIFY(sdk.startMarking());
        sdk.clearDocument();
        peer.send(ScriptedRpcPeer::line(QJsonObject{{"event", "objectAdded"}, {"data", QJsonObject{{"id", 42}}}}));
        QSignalSpy events(&sdk, &TarvexSDK::remoteEventReceived);
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 2000);
        QCOMPARE(events.first().at(0).toString(), QString("objectAdded"));
        QCOMPARE(events.first().at(1).toJsonObject(), (QJsonObject{{"id", 42}}));
        // The refused connect and the pushed event account for one emission each. Starting the
        // marking and clearing the document succeed without a signal of the SDK's own.
        for (const auto& [name, spy] : spies) {
            if (name == "errorOccurred")
                QCOMPARE(spy->count(), 1);
            else if (name == "remoteEventReceived")
                QCOMPARE(spy->count(), 1);
            else
                QVERIFY2(spy->isEmpty(), name.constData());
        }
    }

    void destroyingMidJobAbortsAndClosesTheMacro()
    {
        CardSimConfig config;
        // Port 0 lets the system choose, so sim.port() is read only after start().
        config.port = 0;
        config.packetsPerSecond = 2000; // 8000 packets: four seconds on the card
        config.recordDir = m_dir.filePath("jobs");
        CardSimThread sim(config);
        QVERIFY(sim.start());
        // Held by pointer so that reset() can run the destructor in the middle of the case. doc
        // and stack belong to this SDK and must not be used after that.
        auto sdk = std::make_unique<TarvexSDK>();
        MarkDocument* doc = TarvexSdkTestAccess::document(*sdk);
        SequenceTest::addRect(*doc, QRectF(-10, -10, 20, 20));
        QVERIFY(sdk->connectToDevice("127.0.0.1", sim.port()));
        QVERIFY(sdk->waitForConnected(3000));
        QTRY_VERIFY_WITH_TIMEOUT(TarvexSdkTestAccess::controller(*sdk)->worker()->freeNodesKnown.load(), 3000);
        QVERIFY(sdk->startMarking());
        // At least one packet has to be executed first, so that the destructor meets a running job
        // and not one still being sent.
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().packetsExecuted > 0, 5000);

        sdk->beginMacro("open");
        QUndoStack* stack = doc->executor()->undoStack();
        stack->push(new QUndoCommand("step"));
        QVERIFY(!stack->canUndo()); // the macro is still being composed
        QList<bool> canUndo;
        // The slot runs directly within the emission, so the list is complete when reset()
        // returns.
        connect(stack, &QUndoStack::canUndoChanged, this, [&](bool b) { canUndo << b; });
        sdk.reset();
        // Closing the macro makes the stack undoable and reports true. Clearing the stack may
        // report false afterwards, so the list is searched instead of compared as a whole.
        QVERIFY(canUndo.contains(true));
        // The simulator runs on a thread of its own and may count the end of the job a little
        // after reset() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, qint64(1), 3000);
        const CardSimulator::Counters c = sim.simulator()->counters();
        QCOMPARE(c.bufferedPackets, 0);
        // The whole job is 8000 packets, so a smaller count shows that it was cut short.
        QVERIFY(c.packetsExecuted < 8000);
        // Ended by the abort, not by the link closing with the controller.
        const QStringList records = QDir(config.recordDir).entryList({"*.jsonl"});
        QCOMPARE(records.size(), 1);
        QVERIFY(TestFiles::readFile(QDir(config.recordDir).filePath(records.first())).contains("\"aborted\""));
    }

private:
    // Lives as long as the test object, because the settings and the job records stay in it across
    // the cases; the folder is removed with it.
    QTemporaryDir m_dir;
};

// The QFont cases need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TstTarvexSdk)
#include "tst_tarvexsdk.moc"
