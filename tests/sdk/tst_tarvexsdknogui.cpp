/*
 * Checks which SDK calls depend on a GUI application by running them where none exists. Each case
 * builds its own local SDK, puts objects straight into its document through the test access and
 * compares the return value with the recorded error. The last case also runs a simulated card in a
 * thread, because a job has to finish there before a refused start can be told apart from it.
 */
#include "cardsimthread.h"
#include "common/testobjects.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "sdk/sdktestaccess.h"
#include "sdk/tarvexsdk.h"
#include "sequence/sequencetesthelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A local SDK in a process that has only a QCoreApplication: everything but
// glyph building and marking texts keeps working.
class TstTarvexSdkNoGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every expectation below rests on this: with a QGuiApplication present, the SDK would
        // have no reason to report Unsupported.
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        SequenceTest::useFreshSettings(m_dir);
    }

    void constructorRecordsUnsupportedSilently()
    {
        TarvexSDK sdk;
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(),
                 QString("未检测到 QGuiApplication：文字渲染/打标不可用。请改用 QGuiApplication（无窗口可设 "
                         "QT_QPA_PLATFORM=offscreen），或使用远程模式 TarvexSDK(host, port)。"));
        sdk.clearError();
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        QVERIFY(sdk.lastError().isEmpty());
    }

    void markingTextsIsRefusedWithoutSignal()
    {
        TarvexSDK sdk;
        QSignalSpy errors(&sdk, &TarvexSDK::errorOccurred);
        auto text = std::make_unique<TestObject>(MarkObjectType::Text);
        TarvexSdkTestAccess::document(sdk)->addObject(std::move(text));
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        QCOMPARE(sdk.lastError(), QString("文档含文字对象，但当前进程没有 QGuiApplication；打标会在构建字形时崩溃。"
                                          "请改用 QGuiApplication 或远程模式。"));
        // The refusal shows in the return value and the last error; a caller listening only to
        // errorOccurred would not hear of it.
        QCOMPARE(errors.count(), 0);
    }

    void otherOperationsStillWork()
    {
        TarvexSDK sdk;
        SequenceTest::addRect(*TarvexSdkTestAccess::document(sdk), QRectF(0, 0, 2, 2));
        QVERIFY(!sdk.startMarking()); // no text: the ordinary refusal
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::NotConnected);
        QCOMPARE(sdk.objectCount(), 1);
        sdk.beginMacro("m");
        // Beginning the macro replaces the NotConnected left by the refused start with None.
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::None);
        sdk.endMacro();
    }

    // A start refused for its texts started no job: the wait after it says
    // so, whatever the job before it did.
    void startRefusedForTextsLeavesNoJobToWaitFor()
    {
        CardSimConfig config;
        // Port 0 lets the system pick a free port, so the real one is read from sim.port() after
        // the start.
        config.port = 0;
        config.packetsPerSecond = 100000;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        TarvexSDK sdk;
        QVERIFY(sdk.connectToDevice("127.0.0.1", sim.port()));
        QVERIFY(sdk.waitForConnected(3000));
        // A connection alone is not enough here: the start waits until the worker knows the card's
        // free nodes.
        QVERIFY(QTest::qWaitFor(
            [&] { return TarvexSdkTestAccess::controller(sdk)->worker()->freeNodesKnown.load(); }, 3000));
        MarkDocument* doc = TarvexSdkTestAccess::document(sdk);
        SequenceTest::addRect(*doc, QRectF(-5, -5, 10, 10));
        QVERIFY2(sdk.startMarking(), qPrintable(sdk.lastError()));
        QVERIFY2(sdk.waitForMarkingFinished(10000), qPrintable(sdk.lastError()));
        // The simulator counts in its own thread, so the value is polled. The 1 reached here is
        // the baseline for the last check.
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, qint64(1), 5000);

        doc->addObject(std::make_unique<TestObject>(MarkObjectType::Text));
        QVERIFY(!sdk.startMarking());
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::Unsupported);
        // The finished rectangle job must not satisfy this wait.
        QVERIFY(!sdk.waitForMarkingFinished(1000));
        QCOMPARE(sdk.lastErrorCode(), TarvexSDK::ErrorCode::NoJobStarted);
        QCOMPARE(sdk.lastError(), QString("no job started"));
        QCOMPARE(sim.simulator()->counters().jobsEnded, qint64(1));
    }

private:
    QTemporaryDir m_dir;
};

// Creates a QCoreApplication, not a QGuiApplication, which initTestCase relies on.
QTEST_GUILESS_MAIN(TstTarvexSdkNoGui)
#include "tst_tarvexsdknogui.moc"
