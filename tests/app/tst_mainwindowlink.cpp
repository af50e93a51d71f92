/*
 * Checks how a real MainWindow shows its controller link and what it stores when the card reports
 * a laser type. Cases that need an exact state pass in a fake controller and push states or
 * reports by hand. Cases that need a real socket pass a null controller and aim the address and
 * port settings at a closed local port or a card simulator. The settings object outlives each
 * case, so init() resets the address and laser type, and the port has to be set before
 * autoConnectController() is called.
 */
#include "app/mainwindow.h"
#include "cardsimthread.h"
#include "document/markdocument.h"
#include "common/fakemarkcontroller.h"
#include "common/recordingprompts.h"
#include "settings/appsettings.h"

#include <QLabel>
#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>

namespace {

// Returns null when no tooltip matches, so callers verify the pointer before they read the label.
QLabel* labelWithTip(MainWindow& window, const QStringList& tips)
{
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (tips.contains(label->toolTip()))
            return label;
    }
    return nullptr;
}

// The lookup accepts any of these tips, so it does not depend on the state the link is in when a
// case asks for the label.
const QStringList kLinkTips = {QStringLiteral("控制器链路状态"), QStringLiteral("控制卡未连接"),
                               QStringLiteral("正在连接控制卡"), QStringLiteral("控制卡已连接"),
                               QStringLiteral("控制卡错误，请检查连接")};

// Every transient status message, in order.
class MessageLog : public QObject
{
public:
    explicit MessageLog(QStatusBar* bar)
    {
        // The status bar also emits this signal with an empty text when a message is cleared, and
        // those are dropped. Messages shown before the log was built are not in it.
        connect(bar, &QStatusBar::messageChanged, this, [this](const QString& m) {
            if (!m.isEmpty())
                messages << m;
        });
    }
    int count(const QString& part) const
    {
        // Counts messages, not occurrences: a message that holds the part twice still adds one.
        int n = 0;
        for (const QString& m : messages)
            n += m.contains(part) ? 1 : 0;
        return n;
    }
    QStringList messages;
};

quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. It is read before close(), because a server that no
    // longer listens reports 0.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestMainWindowLink : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row as well. The ignored rows of reportedLaserType() compare against
    // the 0 stored here.
    void init()
    {
        AppSettings::instance()->setControllerIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setLaserType(0);
    }

    void linkIndicatorPerState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::newRow("disconnected") << 0 << "● 控制器：未连接" << "color: #888;";
        QTest::newRow("connecting") << 1 << "● 控制器：连接中..." << "color: #d8a020;";
        QTest::newRow("connected") << 2 << "● 控制器：已连接" << "color: #28a745;";
        QTest::newRow("error") << 3 << "● 控制器：错误" << "color: #c82020;";
    }

    void linkIndicatorPerState()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, style);
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        // The window already exists here, so the label has to follow the controller and cannot
        // rely on a state read at construction.
        controller.setConnection(MarkController::ConnectionState(state));
        QLabel* link = labelWithTip(window, kLinkTips);
        QVERIFY(link);
        QCOMPARE(link->text(), text);
        QCOMPARE(link->styleSheet(), style);
    }

    void emptyAddressSkipsAutoConnect()
    {
        AppSettings::instance()->setControllerIp(QString());
        MarkDocument document;
        FakeMarkController controller;
        controller.setConnection(MarkController::ConnectionState::Disconnected);
        MainWindow window(&document, &controller);
        MessageLog log(window.statusBar());
        window.autoConnectController();
        // Compares the whole list, so a connection attempt that also announced itself would fail
        // the case.
        QCOMPARE(log.messages, QStringList{QStringLiteral("未配置控制卡 IP，跳过自动连接")});
        // Nothing was started, so an error later starts no retries.
        controller.setConnection(MarkController::ConnectionState::Error);
        QCOMPARE(log.count(QStringLiteral("重试")), 0);
    }

    // The rows stand on both sides of each edge: 7 and 8, 0x7FFF and 0x8000, 0xFFFE and 0xFFFF. An
    // ignored report leaves the setting at 0.
    void reportedLaserType_data()
    {
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("stored");
        QTest::newRow("8") << 8 << 8;
        QTest::newRow("9") << 9 << 9;
        QTest::newRow("0x8000") << 0x8000 << 0x8000;
        QTest::newRow("0xFFFE") << 0xFFFE << 0xFFFE;
        QTest::newRow("7 ignored") << 7 << 0;
        QTest::newRow("0 ignored") << 0 << 0;
        QTest::newRow("0xFFFF ignored") << 0xFFFF << 0;
        QTest::newRow("0x7FFF ignored") << 0x7FFF << 0;
    }

    void reportedLaserType()
    {
        QFETCH(int, reported);
        QFETCH(int, stored);
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        emit controller.controllerLaserTypeChanged(ushort(reported));
        QCOMPARE(AppSettings::instance()->laserType(), stored);
    }

    void laserTypeReportedAgainAfterReconnect()
    {
        // The card is the authority after each connection: a type reported
        // before a drop is taken again when the card reports it afresh.
        MarkDocument document;
        FakeMarkController controller;
        MainWindow window(&document, &controller);
        emit controller.controllerLaserTypeChanged(9);
        QCOMPARE(AppSettings::instance()->laserType(), 9);
        // Changes the setting behind the card's back. The repeated 9 on the same connection must
        // leave this 8 alone; after the Error state the same 9 replaces it.
        AppSettings::instance()->setLaserType(8);
        emit controller.controllerLaserTypeChanged(9);
        QCOMPARE(AppSettings::instance()->laserType(), 8);
        controller.setConnection(MarkController::ConnectionState::Error);
        emit controller.controllerLaserTypeChanged(9);
        QCOMPARE(AppSettings::instance()->laserType(), 9);
    }

    void closedPortRetriesThenPrompts()
    {
        // With nothing listening on the port, each attempt is refused quickly, and the run time
        // comes mainly from the 3 second pauses.
        AppSettings::instance()->setControllerPort(closedPort());
        RecordingPrompts prompts;
        prompts.dialogResult = QDialog::Accepted;
        MarkDocument document;
        MainWindow window(&document, nullptr);
        MessageLog log(window.statusBar());
        window.autoConnectController();
        QTRY_VERIFY_WITH_TIMEOUT(prompts.calls.size() == 1, 30000);
        // These parts use half-width brackets, while the failure messages use full-width ones, so
        // only the announcement of each attempt is counted.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(log.count(QStringLiteral("(第 %1/3 次)").arg(i)), 1);
        QCOMPARE(log.count(QStringLiteral("连接失败（第 1/3 次），3 秒后重试...")), 1);
        QCOMPARE(log.count(QStringLiteral("连接失败（第 2/3 次），3 秒后重试...")), 1);
        QCOMPARE(log.count(QStringLiteral("⚠ 自动连接控制器失败（已尝试 3 次），请检查网络设置")), 1);
        // The socket's reason in the UI language, with the attempt it ended.
        QCOMPARE(log.count(QStringLiteral("Connection refused")), 0);
        QCOMPARE(log.count(QStringLiteral("连接失败（第 1/3 次）：[TCP] 连接被拒绝")), 1);
        QCOMPARE(log.count(QStringLiteral("连接失败（第 2/3 次）：[TCP] 连接被拒绝")), 1);
        // Accepting starts a new series.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("(第 1/3 次)")), 2, 5000);
        // Changed while the second series is still running, so its prompt is declined and no third
        // series follows.
        prompts.dialogResult = QDialog::Rejected;
        QTRY_VERIFY_WITH_TIMEOUT(prompts.calls.size() == 2, 30000);
    }

    void simulatorConnects()
    {
        CardSimConfig config;
        // The simulator picks its own port, which is why sim.port() is read after start().
        config.port = 0;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        AppSettings::instance()->setControllerPort(sim.port());
        AppSettings::instance()->setLaserType(9);
        MarkDocument document;
        MainWindow window(&document, nullptr);
        window.autoConnectController();
        QLabel* link = labelWithTip(window, kLinkTips);
        QVERIFY(link);
        QTRY_COMPARE_WITH_TIMEOUT(link->text(), QStringLiteral("● 控制器：已连接"), 10000);
        // The laser type goes out after the link is up, so it gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(int(sim.simulator()->counters().laserType), 9, 5000);
    }

    void oneLaserTypeSendPerConnection()
    {
        CardSimConfig config;
        config.port = 0;
        CardSimThread sim(config);
        QVERIFY(sim.start());
        AppSettings::instance()->setControllerPort(sim.port());
        AppSettings::instance()->setLaserType(9);
        MarkDocument document;
        MainWindow window(&document, nullptr);
        QLabel* link = labelWithTip(window, kLinkTips);
        QVERIFY(link);
        // Status polling keeps going after the send; a repeat would land among it.
        const auto settle = [&sim] {
            const qint64 replies = sim.simulator()->counters().statusReplies;
            QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().statusReplies >= replies + 20, 10000);
        };
        // The counters run on across connections: one configuration packet is expected after the
        // first round and two after the second.
        for (int connection = 1; connection <= 2; ++connection) {
            window.autoConnectController();
            QTRY_COMPARE_WITH_TIMEOUT(link->text(), QStringLiteral("● 控制器：已连接"), 10000);
            settle();
            QCOMPARE(sim.simulator()->counters().laserCfgPackets, qint64(connection));
            window.controller()->disconnectFromDevice();
            // Without this wait the next round could take the old connected text for the new
            // connection and go on too early.
            QTRY_VERIFY_WITH_TIMEOUT(link->text() != QStringLiteral("● 控制器：已连接"), 5000);
        }
        QCOMPARE(sim.simulator()->counters().connections, qint64(2));
    }
};

QTEST_MAIN(TestMainWindowLink)
#include "tst_mainwindowlink.moc"
