/*
 * Drives a DebugPanel as a user would, by clicking its named buttons and invoking its slots by
 * name, and checks the log lines, labels, document, settings and link calls that result. Each case
 * builds its own panel with just the collaborators it needs and passes null for the rest. Small
 * helpers strip the log's time stamps, find buttons and count recorded marks, while a counting
 * controller stands in for the link where only the requests matter. One case instead runs a real
 * TCP controller against a card simulator in its own thread and reads back the job files it wrote.
 * The cases share one settings store, made fresh before the first of them, so a case that changes
 * a setting either puts it back or sets it again on entry.
 */
#include "canvas/canvastesthelpers.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/mockmarkview.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/fakemarkcontroller.h"
#include "common/recordingprompts.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "objects/marktext.h"
#include "panels/debugpanel.h"
#include "sequence/sequencetesthelpers.h"
#include "settings/appsettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineF>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <memory>

namespace {

// The log's lines without their time stamps.
QStringList logLines(const DebugPanel& panel)
{
    QStringList out;
    const QStringList lines =
        panel.findChild<QPlainTextEdit*>(QStringLiteral("logView"))->toPlainText().split(QLatin1Char('\n'));
    // Cuts at the first "] " only, so a message that has brackets of its own keeps them: what
    // follows the stamp in a journal line still starts with "[Journal]". Every log line must carry
    // a stamp, because without one indexOf gives -1 and the cut would drop the first character.
    for (const QString& line : lines)
        if (!line.isEmpty())
            out.append(line.mid(line.indexOf(QLatin1String("] ")) + 2));
    return out;
}

QPushButton* button(const DebugPanel& panel, const char* name)
{
    return panel.findChild<QPushButton*>(QLatin1String(name));
}

// The "mark" lines of every job the simulator recorded.
int markedSegments(const QString& dir)
{
    // Gives -1 when a file cannot be opened, which no expected count equals, so a polling caller
    // simply tries again.
    int marks = 0;
    for (const QFileInfo& file : QDir(dir).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        while (!f.atEnd()) {
            // A line that is still being written does not parse and yields an empty object, so it
            // counts as 0 until a later call reads it whole.
            const QJsonObject line = QJsonDocument::fromJson(f.readLine()).object();
            marks += line.value(QStringLiteral("type")).toString() == QStringLiteral("mark") ? 1 : 0;
        }
    }
    return marks;
}

// Counts what the panel asks of the link.
class CountingController : public FakeMarkController
{
public:
    // Records the request and reports success without touching the connection state, so the state
    // stays what the case set with setConnection.
    bool connectToDevice(const QString& host, quint16 port) override
    {
        connects << QStringLiteral("%1:%2").arg(host).arg(port);
        return true;
    }
    void disconnectFromDevice() override { ++disconnects; }
    QStringList connects;
    int disconnects = 0;
};

} // namespace

class TstDebugPanel : public QObject
{
    Q_OBJECT

private:
    // Holds the settings files, so it has to live as long as the test object; the folder is
    // removed when the object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        SequenceTest::useFreshSettings(m_dir);
    }

    void nothingIsLoggedWhileHiddenAndTheLogKeeps500Lines()
    {
        MarkDocument doc;
        FakeMarkController controller;
        DebugPanel panel(&doc, nullptr, &controller);
        // The panel has not been shown yet, so this line and the state change after it must leave
        // neither a log line nor a changed count.
        panel.log(QStringLiteral("hidden"));
        controller.setConnection(MarkController::ConnectionState::Connected);
        QVERIFY(logLines(panel).isEmpty());
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("statsLabel"))->text(), QStringLiteral("ST:0  DN:0  AB:0"));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        for (int i = 0; i <= DebugPanel::kMaxLogLines; ++i)
            panel.log(QStringLiteral("line %1").arg(i));
        const QStringList lines = logLines(panel);
        QCOMPARE(lines.size(), DebugPanel::kMaxLogLines);
        QCOMPARE(lines.first(), QStringLiteral("line 1"));
        QCOMPARE(lines.last(), QStringLiteral("line 500"));
        QVERIFY(!lines.contains(QStringLiteral("调试面板已启动")));
    }

    void journalLogsOnlyTheEventsThatMatter()
    {
        MarkDocument doc;
        FakeMarkController controller;
        MarkOptions options;
        bool loop = false;
        bool loopStop = false;
        quint64 session = 0;
        QMetaObject::Connection build;
        // The coordinator is handed the addresses of these locals, so they are declared before it
        // and outlive it. The panel comes last and is destroyed first.
        MarkCoordinator coordinator(&doc, &controller, nullptr, nullptr, &options, &loop, &loopStop, &session, &build);
        DebugPanel panel(&doc, nullptr, &controller);
        panel.setCoordinator(&coordinator);
        // Taking the coordinator away must not cut the panel off from the journal: the records
        // made below are still expected in the log.
        panel.setCoordinator(nullptr);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto record = [&](TaskEventType type, const QString& detail) {
            TaskEventRecord e;
            e.type = type;
            e.sessionId = 3;
            e.taskId = 7;
            e.detail = detail;
            coordinator.journal()->record(e);
        };
        // The first two types must stay out of the log even though one of them carries a detail.
        // The last two must appear, and the " | " part is written only when the detail is not
        // empty.
        record(TaskEventType::StartRequested, QStringLiteral("x"));
        record(TaskEventType::Started, QString());
        record(TaskEventType::Aborted, QString());
        record(TaskEventType::Finished, QStringLiteral("ok"));
        QCOMPARE(logLines(panel).filter(QStringLiteral("[Journal]")),
                 QStringList({"[Journal] S3 T7 Aborted", "[Journal] S3 T7 Finished | ok"}));
    }

    void objectActionsGoThroughTheExecutor()
    {
        MarkDocument doc;
        DebugPanel panel(&doc, nullptr, nullptr);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // On an empty document deleting the last object logs nothing, while clearing still reports
        // its count of 0, so a single line is expected after both clicks.
        button(panel, "deleteLastButton")->click();
        button(panel, "clearAllButton")->click();
        QCOMPARE(logLines(panel), QStringList({"清空 0 个对象"}));

        // invokeMethod finds the slot by its name and returns false when there is none, so QVERIFY
        // also catches a renamed slot.
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAddText"));
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAddText"));
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAddRect"));
        QCOMPARE(doc.objects().size(), size_t(3));
        // The cast is sound because the second object added above is a text; changing the order of
        // the calls would break it.
        QCOMPARE(static_cast<MarkText*>(doc.objects().at(1).get())->text(), QStringLiteral("Text 2"));
        const quint64 rect = doc.objects().back()->id();
        // Skips the line left by the first clear. Texts and rectangles are numbered separately, so
        // the rectangle is #1 although two texts came before it, while its id is read from the
        // document.
        QCOMPARE(logLines(panel).mid(1),
                 QStringList({"新增文字 #1 (id=1)", "新增文字 #2 (id=2)", QStringLiteral("新增矩形 #1 (id=%1)").arg(rect)}));
        QCOMPARE(doc.executor()->undoStack()->undoText(), QStringLiteral("调试加矩形"));

        button(panel, "deleteLastButton")->click();
        QCOMPARE(logLines(panel).last(), QStringLiteral("删除对象 id=%1").arg(rect));
        const int steps = doc.executor()->undoStack()->count();
        button(panel, "clearAllButton")->click();
        QVERIFY(doc.objects().empty());
        // Two texts are left at this point, and clearing both must cost one undo step, not one for
        // each object.
        QCOMPARE(doc.executor()->undoStack()->count(), steps + 1);
        QCOMPARE(logLines(panel).last(), QStringLiteral("清空 2 个对象"));

        button(panel, "incrementButton")->click();
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("taskCountLabel"))->text(), QStringLiteral("taskCount: 1"));
        // The line about the changed count comes before the button's own line, so the order of
        // these two matters.
        QCOMPARE(logLines(panel).mid(logLines(panel).size() - 2),
                 QStringList({"📊 taskCount → 1", "taskCount++ → 1"}));
    }

    void documentLockTakesAndReleasesTheLock()
    {
        MarkDocument doc;
        DebugPanel panel(&doc, nullptr, nullptr);
        QPushButton* lock = button(panel, "lockButton");
        // One click must both take the lock and end editing; the two are checked apart because the
        // document reports them separately.
        lock->click();
        QVERIFY(!doc.isEditable());
        QVERIFY(doc.isLocked());
        QCOMPARE(lock->text(), QStringLiteral("🔓 解锁文档"));
        QVERIFY(!button(panel, "clearAllButton")->isEnabled());
        doc.setEditable(true); // another path: the panel lets its lock go
        QVERIFY(!doc.isLocked());
        QVERIFY(button(panel, "clearAllButton")->isEnabled());
        // The panel gave its lock up when the document became editable by the other path, so this
        // click has to lock again. A button that still believed it held the lock would unlock
        // here.
        lock->click();
        QVERIFY(doc.isLocked());
        lock->click();
        QVERIFY(doc.isEditable());
        QVERIFY(!doc.isLocked());
        QCOMPARE(lock->text(), QStringLiteral("🔒 锁定文档"));
    }

    void uiLockSwitchesTheCanvasAtOnce()
    {
        MarkDocument doc;
        MarkScene scene;
        // The panel is given the scene and not the view, so the switch has to reach the view
        // through the scene it shows.
        scene.setDocument(&doc);
        MarkView view;
        view.setScene(&scene);
        DebugPanel panel(&doc, &scene, nullptr);
        // Read rather than assumed, since the settings are shared between the cases. The second
        // click brings the value back for those that follow.
        const bool initial = AppSettings::instance()->lockUiDuringMark();
        button(panel, "lockUiButton")->click();
        QCOMPARE(AppSettings::instance()->lockUiDuringMark(), !initial);
        QCOMPARE(view.isUiLockedDuringMark(), !initial);
        button(panel, "lockUiButton")->click();
        QCOMPARE(AppSettings::instance()->lockUiDuringMark(), initial);
        QCOMPARE(view.isUiLockedDuringMark(), initial);
    }

    void simulationWindowOpensHidesAndShows()
    {
        MarkDocument doc;
        DebugPanel panel(&doc, nullptr, nullptr);
        panel.show();
        QPushButton* mock = button(panel, "mockViewButton");
        mock->click();
        auto* view = panel.findChild<MockMarkView*>(QStringLiteral("mockView"));
        QVERIFY(view);
        QVERIFY(view->isVisible());
        // The view is found as a child of the panel, yet it must be a window of its own and not be
        // embedded in the panel.
        QVERIFY(view->isWindow());
        QVERIFY(view->showRapidLines());
        mock->click();
        QVERIFY(!view->isVisible());
        // Changed while the view is hidden, so the next opening has to bring the new value across.
        // The same view object is reused, which keeps the pointer valid.
        panel.findChild<QCheckBox*>(QStringLiteral("rapidCheck"))->setChecked(false);
        mock->click();
        QVERIFY(view->isVisible());
        QVERIFY(!view->showRapidLines());
        QCOMPARE(logLines(panel), QStringList({"模拟视图已打开", "模拟视图已关闭", "模拟视图已打开"}));
    }

    void startingTheSimulationOpensTheWindowFirst()
    {
        RecordingPrompts prompts;
        MarkDocument doc;
        CanvasTest::addRect(doc, 10, 10);
        DebugPanel panel(&doc, nullptr, nullptr);
        panel.show();
        button(panel, "stopMockButton")->click(); // no window yet: nothing
        button(panel, "startMockButton")->click();
        auto* view = panel.findChild<MockMarkView*>(QStringLiteral("mockView"));
        QVERIFY(view && view->isVisible());
        // Either sign proves that the run began: it may still be playing, or its segments may
        // already be there.
        QTRY_VERIFY(view->isPlaying() || view->segmentCount() > 0);
        button(panel, "stopMockButton")->click();
        QVERIFY(!view->isPlaying());
        QCOMPARE(logLines(panel), QStringList({"模拟视图已打开", "模拟打标开始", "模拟打标中止"}));
        // Starting and stopping must not have asked the user anything on the way.
        QVERIFY(prompts.calls.isEmpty());
    }

    void cardTestsRunOnTheSimulator()
    {
        // Declared before the simulator, so the folder is removed only after the simulator that
        // records into it is gone.
        QTemporaryDir records;
        CardSimConfig config;
        // Port 0 lets the system pick a free port, so the connection below has to ask the
        // simulator for the real one.
        config.port = 0;
        config.packetsPerSecond = 0; // as fast as it can
        config.recordDir = records.path();
        CardSimThread sim(config);
        QVERIFY(sim.start());
        TcpMarkController tcp;
        DebugPanel panel(nullptr, nullptr, &tcp);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Refused while disconnected; the axis direction does not flip.
        QVERIFY(QMetaObject::invokeMethod(&panel, "onTestMark"));
        button(panel, "testButton")->click();
        QCOMPARE(logLines(panel).filter(QRegularExpression(QStringLiteral("^⚠"))),
                 QStringList({"⚠ 测试打标：控制卡未连接", "⚠ 轴移动测试：控制卡未连接"}));
        const QRegularExpression axisLine(QStringLiteral("^▶ 轴移动：A0~A5"));

        tcp.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        // Being connected is not enough: the worker must also know the free nodes before the
        // commands below are sent.
        QTRY_VERIFY_WITH_TIMEOUT(tcp.connectionState() == MarkController::ConnectionState::Connected
                                     && tcp.worker()->freeNodesKnown.load(),
                                 5000);
        // The first accepted click goes to 100000 and the next one to 0. Had the refused click
        // above flipped the direction, the two would come the other way round.
        button(panel, "testButton")->click();
        QCOMPARE(logLines(panel).filter(axisLine), QStringList({"▶ 轴移动：A0~A5 → 100000 pluse（6/6 成功）"}));
        button(panel, "testButton")->click();
        QCOMPARE(logLines(panel).filter(axisLine).last(),
                 QStringLiteral("▶ 轴移动：A0~A5 → 0 pluse（6/6 成功）"));

        QTRY_VERIFY(button(panel, "testMarkButton")->isEnabled());
        button(panel, "testMarkButton")->click();
        // Checked without a turn of the event loop: the controller must be busy as soon as the
        // click returns, or the second start below could slip in.
        QCOMPARE(tcp.operationState(), MarkController::OperationState::Busy);
        QVERIFY(!button(panel, "testMarkButton")->isEnabled());
        QVERIFY(QMetaObject::invokeMethod(&panel, "onTestMark")); // busy: refused
        // 34 squares of 4 edges make 136 lines. The estimate fits 1000 mm/s: 10336 mm / 1000 =
        // 10.336 s, shown as 10.34.
        QVERIFY(logLines(panel).contains(
            QStringLiteral("▶ 测试打标：34 个同心方框，136 条边，总长 10336.0 mm，预计 10.34 秒")));
        QVERIFY(logLines(panel).contains(QStringLiteral("⚠ 测试打标：控制卡忙（当前非空闲）")));
        QTRY_COMPARE_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded, qint64(1), 60000);
        // The files are read anew on each poll, so marks that reach the disk after the job counter
        // moved are still found.
        QTRY_COMPARE(markedSegments(records.path()), 136);
        QTRY_COMPARE(logLines(panel).filter(QStringLiteral("诊断：")).size(), 1);
        QTRY_COMPARE(tcp.operationState(), MarkController::OperationState::Idle);
        // The refused start logs a line that begins with the warning sign, so just the accepted
        // one matches. The counter below confirms that no second job ran.
        QCOMPARE(logLines(panel).filter(QRegularExpression(QStringLiteral("^▶ 测试打标："))).size(), 1);
        QCOMPARE(sim.simulator()->counters().jobsEnded, qint64(1));
        QTRY_VERIFY(panel.findChild<QLabel*>(QStringLiteral("statsLabel"))->text().contains(QStringLiteral("RX:")));
    }

    void connectButtonFollowsTheLinkState_data()
    {
        // The state travels as a plain int and is cast back to ConnectionState in the test, so the
        // numbers in the rows must follow the order of that enum.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("connects");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("disconnected") << 0 << "连接控制卡" << true << QStringList({"10.1.2.3:9100"}) << 0;
        QTest::newRow("connecting") << 1 << "连接中..." << false << QStringList() << 0;
        QTest::newRow("connected") << 2 << "断开控制卡" << true << QStringList() << 1;
        // From the error state one click does two things: it drops the old link at once and asks
        // for a new one later, so both counts are filled.
        QTest::newRow("error: reconnects later") << 3 << "重连控制卡" << true << QStringList({"10.1.2.3:9100"}) << 1;
    }
    void connectButtonFollowsTheLinkState()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(QStringList, connects);
        QFETCH(int, disconnects);
        // Set on each run, because the previous row left port 9200 in the shared settings.
        AppSettings::instance()->setControllerIp(QStringLiteral("10.1.2.3"));
        AppSettings::instance()->setControllerPort(9100);
        CountingController controller;
        DebugPanel panel(nullptr, nullptr, &controller);
        controller.setConnection(MarkController::ConnectionState(state));
        QPushButton* connect = button(panel, "connectButton");
        QCOMPARE(connect->text(), text);
        QCOMPARE(connect->isEnabled(), enabled);
        // Calls the slot directly, so the "connecting" row also proves that the slot itself
        // refuses and does not rely on the disabled button.
        QVERIFY(QMetaObject::invokeMethod(&panel, "onToggleCardConnection"));
        AppSettings::instance()->setControllerPort(9200); // read at the click, not later
        QCOMPARE(controller.disconnects, disconnects);
        // Polled because the reconnect after an error comes from the event loop, by which time the
        // stored port is already 9200; the address must still end in 9100.
        QTRY_COMPARE(controller.connects, connects);
    }

    void axisLabelsTakeAtMostSixPositions()
    {
        DebugPanel panel(nullptr, nullptr, nullptr);
        panel.show();
        auto labels = [&panel] {
            QStringList out;
            for (int i = 0; i < DebugPanel::kAxisCount; ++i)
                out << panel.findChild<QLabel*>(QStringLiteral("axisValue%1").arg(i))->text();
            return out;
        };
        // Eight values for six labels: 7 and 8 have nowhere to go and must be ignored.
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAxisPositionsUpdated",
                                          Q_ARG(QList<float>, QList<float>({1, 2, 3, 4, 5, 6, 7, 8}))));
        QCOMPARE(labels(), QStringList({"1.000", "2.000", "3.000", "4.000", "5.000", "6.000"}));
        // A shorter list rewrites just the labels it covers; the last three keep 4, 5 and 6 from
        // the call before.
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAxisPositionsUpdated",
                                          Q_ARG(QList<float>, QList<float>({-0.5f, 9.25f, 0}))));
        QCOMPARE(labels(), QStringList({"-0.500", "9.250", "0.000", "4.000", "5.000", "6.000"}));
        // While hidden the panel must ignore new positions, so the first label keeps -0.500 and
        // never shows 7.
        panel.hide();
        QVERIFY(QMetaObject::invokeMethod(&panel, "onAxisPositionsUpdated", Q_ARG(QList<float>, QList<float>({7}))));
        QCOMPARE(labels().first(), QStringLiteral("-0.500"));
    }

    void testPatternIs34ConcentricSquares()
    {
        // The sides grow by 4 from 10 to 142, which gives (142 - 10) / 4 + 1 = 34 squares. Their
        // sides add up to 34 * 76 = 2584, and four times that is the 10336 checked below.
        const QList<std::pair<QPointF, QPointF>> lines = DebugPanel::testMarkPattern();
        QCOMPARE(lines.size(), 136);
        // The squares are centred on the origin and go outwards: the first edge has half a side of
        // 5, the last one 71. The last edge ends at (-71, -71), the corner where its square began,
        // so each square is closed before the next.
        QCOMPARE(lines.first(), std::make_pair(QPointF(-5, -5), QPointF(5, -5)));
        QCOMPARE(lines.last(), std::make_pair(QPointF(-71, 71), QPointF(-71, -71)));
        double length = 0;
        for (const auto& [a, b] : lines)
            length += QLineF(a, b).length();
        QCOMPARE(length, 10336.0);
        DebugPanel panel(nullptr, nullptr, nullptr);
        QVERIFY(button(panel, "testMarkButton")->toolTip().contains(QStringLiteral("34 个同心方框（边长 10 ~ 142 mm")));
    }
};

QTEST_MAIN(TstDebugPanel)
#include "tst_debugpanel.moc"
