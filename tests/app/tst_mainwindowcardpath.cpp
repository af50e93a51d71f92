#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/recordingprompts.h"
#include "common/rpctestclient.h"
#include "rpc/tarvexrpcserver.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "objects/markshape.h"
#include "panels/processbar.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<QJsonObject> recordLines(const QString& dir)
{
    QList<QJsonObject> lines;
    for (const QFileInfo& info : QDir(dir).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name)) {
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (!f.atEnd())
            lines << QJsonDocument::fromJson(f.readLine()).object();
    }
    return lines;
}

QPointF point(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QPointF(a.at(0).toDouble(), a.at(1).toDouble());
}

void click(QWidget* viewport, const QPoint& p)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(p), QPointF(viewport->mapToGlobal(p)), Qt::LeftButton, held, {});
        QApplication::sendEvent(viewport, &event);
    }
}

QAction* actionNamed(MainWindow& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// The operator's whole road through the real window on the card simulator:
// draw, save, start over, reopen from the recent list and mark.
class TestMainWindowCardPath : public QObject
{
    Q_OBJECT

    QTemporaryDir m_userConfig;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_userConfig.path().toLocal8Bit()); }

    void drawSaveReopenAndMark()
    {
        QTemporaryDir files;
        QTemporaryDir records;
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        CardSimConfig config;
        config.port = 0;
        config.packetsPerSecond = 0;
        config.recordDir = records.path();
        CardSimThread sim(config);
        QVERIFY(sim.start());
        AppSettings::instance()->setControllerIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setControllerPort(sim.port());

        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);

        RecordingPrompts prompts;
        MarkDocument doc;
        TcpMarkController tcp;
        tcp.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp.connectionState() == MarkController::ConnectionState::Connected
                                     && tcp.worker()->freeNodesKnown.load(),
                                 5000);
        MainWindow window(&doc, &tcp);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        RpcTestClient rpc(window.rpcServer()->serverPort());
        QVERIFY(rpc.waitConnected());

        // Draw a rectangle with two clicks.
        actionNamed(window, QStringLiteral("方框"))->trigger();
        MarkView* view = window.view();
        const QPoint centre = view->viewport()->rect().center();
        click(view->viewport(), centre - QPoint(40, 20));
        click(view->viewport(), centre + QPoint(60, 30));
        QCOMPARE(doc.objects().size(), size_t(1));
        const QRectF drawn = doc.executor()->objectBounds(doc.objects().front()->id());
        QVERIFY(drawn.width() > 1 && drawn.height() > 1);

        prompts.fileNames = {QDir(files.path()).filePath(QStringLiteral("a"))};
        QVERIFY(QMetaObject::invokeMethod(&window, "onActionSaveAs"));
        const QString saved = QDir(files.path()).filePath(QStringLiteral("a.nuv"));
        QVERIFY(QFileInfo::exists(saved));

        actionNamed(window, QStringLiteral("新建"))->trigger();
        QVERIFY(doc.objects().empty());
        QVERIFY(doc.filePath().isEmpty());

        QCOMPARE(window.recentActions().size(), 1);
        window.recentActions().first()->trigger();
        QTRY_COMPARE(doc.objects().size(), size_t(1));
        QCOMPARE(doc.filePath(), saved);
        QVERIFY(window.windowTitle().endsWith(QStringLiteral("a.nuv")));
        QCOMPARE(doc.executor()->objectBounds(doc.objects().front()->id()), drawn);

        // F2.
        QAction* start = window.processBar()->findChild<QAction*>(QStringLiteral("startAction"));
        QTRY_VERIFY(start->isEnabled());
        QTest::keyClick(&window, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.coordinator()->state(), MarkCoordinator::State::Idle, 5000);
        QVERIFY(prompts.calls.filter(QStringLiteral("message")).isEmpty());

        // The card marked the rectangle's outline, each corner within one DA step.
        const double step = MarkScene::markAreaRect().width() / 65535.0;
        QList<QPointF> marked;
        for (const QJsonObject& line : recordLines(records.path())) {
            if (line.value(QStringLiteral("type")).toString() != QLatin1String("mark"))
                continue;
            if (!line.value(QStringLiteral("from")).isNull())
                marked << point(line.value(QStringLiteral("from")));
            marked << point(line.value(QStringLiteral("to")));
        }
        QVERIFY(!marked.isEmpty());
        QPointF low = marked.first();
        QPointF high = marked.first();
        for (const QPointF& p : marked) {
            low = QPointF(qMin(low.x(), p.x()), qMin(low.y(), p.y()));
            high = QPointF(qMax(high.x(), p.x()), qMax(high.y(), p.y()));
        }
        const QRectF extent(low, high);
        const auto near = [step](double a, double b) { return qAbs(a - b) <= step; };
        QVERIFY2(near(extent.left(), drawn.left()) && near(extent.right(), drawn.right())
                     && near(extent.top(), drawn.top()) && near(extent.bottom(), drawn.bottom()),
                 qPrintable(QStringLiteral("marked %1,%2 %3x%4 drawn %5,%6 %7x%8")
                                .arg(extent.x()).arg(extent.y()).arg(extent.width()).arg(extent.height())
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
        for (const QPointF& p : marked) {
            const bool onEdge = near(p.x(), drawn.left()) || near(p.x(), drawn.right()) || near(p.y(), drawn.top())
                                || near(p.y(), drawn.bottom());
            QVERIFY2(onEdge, qPrintable(QStringLiteral("%1,%2 off the outline").arg(p.x()).arg(p.y())));
        }
        QVERIFY(window.windowTitle().endsWith(QStringLiteral("a.nuv")));
        QVERIFY(!window.windowTitle().contains(QLatin1Char('*')));

        // The RPC client saw the job start, its build (which may finish before
        // the card reports the start) and, last, its end.
        QStringList seen;
        QJsonObject build;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                seen.clear();
                for (const QByteArray& line : rpc.lines()) {
                    const QJsonObject o = QJsonDocument::fromJson(line).object();
                    const QString event = o.value(QStringLiteral("event")).toString();
                    if (event == QLatin1String("markingStarted") || event == QLatin1String("markingBuildFinished")
                        || event == QLatin1String("markingFinished"))
                        seen << event;
                    if (event == QLatin1String("markingBuildFinished"))
                        build = o.value(QStringLiteral("data")).toObject();
                }
                return seen.contains(QStringLiteral("markingFinished"));
            }(),
            5000);
        QCOMPARE(seen.size(), 3);
        QVERIFY(seen.contains(QStringLiteral("markingStarted")));
        QVERIFY(seen.contains(QStringLiteral("markingBuildFinished")));
        QCOMPARE(seen.last(), QStringLiteral("markingFinished"));
        QVERIFY(build.value(QStringLiteral("ms")).toDouble() >= 0);
        QVERIFY(build.value(QStringLiteral("packets")).toDouble() > 0);

        // Esc in the middle of a slow job stops it and parks the scanner.
        sim.simulator()->setPacketsPerSecond(2000);
        const qint64 endedBefore = sim.simulator()->counters().jobsEnded;
        QTRY_VERIFY(window.coordinator()->canStartNextSession() && !window.coordinator()->abortGuardActive());
        QTest::keyClick(&window, Qt::Key_F2);
        QTRY_COMPARE_WITH_TIMEOUT(window.coordinator()->state(), MarkCoordinator::State::Marking, 5000);
        QTRY_VERIFY(sim.simulator()->counters().packetsExecuted > 0);
        QTest::keyClick(window.view(), Qt::Key_Escape);
        QCOMPARE(window.coordinator()->state(), MarkCoordinator::State::Idle);
        QCOMPARE(window.coordinator()->lastFinishReason(), MarkCoordinator::FinishReason::Aborted);
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded > endedBefore, 5000);
        QString endReason;
        for (const QJsonObject& line : recordLines(records.path())) {
            if (line.value(QStringLiteral("type")).toString() == QLatin1String("job")
                && line.value(QStringLiteral("job")).toInt() == 2)
                endReason = line.value(QStringLiteral("end")).toString();
        }
        QCOMPARE(endReason, QStringLiteral("aborted"));
    }
};

QTEST_MAIN(TestMainWindowCardPath)
#include "tst_mainwindowcardpath.moc"
