#include "app/mainwindow.h"
#include "canvas/markscene.h"
#include "canvas/markview.h"
#include "canvas/prompts.h"
#include "cardsimthread.h"
#include "commands/commandexecutor.h"
#include "common/cardsimrecords.h"
#include "common/nothingtomark.h"
#include "common/recordingprompts.h"
#include "common/rpctestclient.h"
#include "rpc/tarvexrpcserver.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "coordinator/redguidenudgecontroller.h"
#include "document/markdocument.h"
#include "objects/markbarcode.h"
#include "objects/markshape.h"
#include "objects/marktext.h"
#include "panels/processbar.h"
#include "settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>

#include <algorithm>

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

// The extent of the marks of the last job the card finished ("done").
QRectF lastDoneJobExtent(const QString& dir)
{
    QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name);
    std::reverse(files.begin(), files.end());
    for (const QFileInfo& info : std::as_const(files)) {
        const QList<QJsonObject> lines = CardSimRecords::readJsonLines(info.filePath());
        bool done = false;
        QList<QPointF> marked;
        for (const QJsonObject& line : lines) {
            const QString type = line.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("job"))
                done = line.value(QStringLiteral("end")).toString() == QLatin1String("done");
            if (type != QLatin1String("mark"))
                continue;
            if (!line.value(QStringLiteral("from")).isNull())
                marked << point(line.value(QStringLiteral("from")));
            marked << point(line.value(QStringLiteral("to")));
        }
        if (!done || marked.isEmpty())
            continue;
        QPointF low = marked.first();
        QPointF high = marked.first();
        for (const QPointF& p : std::as_const(marked)) {
            low = QPointF(qMin(low.x(), p.x()), qMin(low.y(), p.y()));
            high = QPointF(qMax(high.x(), p.x()), qMax(high.y(), p.y()));
        }
        return QRectF(low, high);
    }
    return {};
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

// A window on its own document and TCP link to a card simulator, by default
// slow enough (2000 packets/s) for a 20 mm square to take seconds.
struct CardWindow
{
    explicit CardWindow(int packetsPerSecond = 2000)
        : sim(CardSimRecords::recordingConfig(records.path(), packetsPerSecond))
    {
    }

    // Starts the card, links to it and opens the window, on the square
    // unless asked for an empty document.
    bool open(bool withSquare = true)
    {
        QFile::remove(AppSettings::configFilePath());
        AppSettings::instance()->resetForTest();
        if (!sim.start())
            return false;
        AppSettings::instance()->setControllerIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setControllerPort(sim.port());
        AppSettings::instance()->setRpcListenIp(QStringLiteral("127.0.0.1"));
        AppSettings::instance()->setRpcListenPort(0);
        tcp.connectToDevice(QStringLiteral("127.0.0.1"), sim.port());
        const bool linked = QTest::qWaitFor(
            [&] {
                return tcp.connectionState() == MarkController::ConnectionState::Connected
                    && tcp.worker()->freeNodesKnown.load();
            },
            5000);
        if (!linked)
            return false;
        window = std::make_unique<MainWindow>(&doc, &tcp);
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        if (!withSquare)
            return true;
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(-10, -10, 20, 20));
        doc.executor()->addObject(std::move(shape), QStringLiteral("add"));
        return true;
    }

    // Presses the start key (F2, or F1 for the red-light preview) and waits
    // until the card marks.
    bool startFromTheKeyboard(Qt::Key key)
    {
        QAction* start = window->processBar()->findChild<QAction*>(QStringLiteral("startAction"));
        if (!QTest::qWaitFor([&] { return start->isEnabled(); }, 5000))
            return false;
        QTest::keyClick(window.get(), key);
        return QTest::qWaitFor(
            [&] {
                return window->coordinator()->state() == MarkCoordinator::State::Marking
                    && sim.simulator()->counters().packetsExecuted > 0;
            },
            5000);
    }

    QTemporaryDir records;
    CardSimThread sim;
    MarkDocument doc;
    TcpMarkController tcp;
    std::unique_ptr<MainWindow> window;
};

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

        // Draw a rectangle with two clicks, inside the mark area (F2 would
        // ask about a part beyond it).
        actionNamed(window, QStringLiteral("方框"))->trigger();
        MarkView* view = window.view();
        const QPoint centre = view->viewport()->rect().center();
        click(view->viewport(), centre - QPoint(20, 10));
        click(view->viewport(), centre + QPoint(30, 15));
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

    // Esc while a loop or a red-light preview runs and a modal window of the
    // application has the keyboard: the key goes to that window, where the
    // main window's shortcut never fires. The run must stop and park all the
    // same, and the window must stay open, the key used up by the abort.
    // A barcode made with the barcode tool, marked on the card simulator,
    // reads back from the card's own record: the record's picture rendered
    // by rsvg-convert and read by zbarimg, two readers of their own. The
    // picture draws marks as hairlines and jumps too; rendered as a part
    // looks, marks take a 0.05 mm spot and jumps leave no trace. (zbarimg
    // reads no Data Matrix; its hatch is checked with the drawing tests.)
    void toolBarcodeScansAsMarked_data()
    {
        QTest::addColumn<int>("symbology");
        QTest::addColumn<QString>("text");
        QTest::newRow("QR Code") << 58 << QStringLiteral("TARVEX-QR-42");
        QTest::newRow("Code 128") << 20 << QStringLiteral("TX-2026-0042");
    }
    void toolBarcodeScansAsMarked()
    {
        QFETCH(int, symbology);
        QFETCH(QString, text);
        const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        QVERIFY2(!rsvg.isEmpty() && !zbar.isEmpty(), "rsvg-convert or zbarimg missing: run scripts/packages.sh");
        RecordingPrompts prompts;
        CardWindow card(0);
        QVERIFY(card.open(false));
        MainWindow& window = *card.window;
        MarkDocument& doc = card.doc;

        // What the barcode tool hands the window: the dialog's defaults.
        window.onBarcodeDrawn(text, symbology, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10, false, 30, true,
                              20, QPointF(0, 0));
        QCOMPARE(doc.objects().size(), size_t(1));
        QAction* start = window.processBar()->findChild<QAction*>(QStringLiteral("startAction"));
        QTRY_VERIFY(start->isEnabled());
        QTest::keyClick(&window, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(card.sim.simulator()->counters().jobsEnded >= 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window.coordinator()->state(), MarkCoordinator::State::Idle, 5000);

        const QDir records(card.records.path());
        const QFileInfoList pictures = records.entryInfoList({QStringLiteral("*.svg")}, QDir::Files);
        QCOMPARE(pictures.size(), 1);
        const QString png = records.filePath(QStringLiteral("marked.png"));
        const QString css = records.filePath(QStringLiteral("part.css"));
        {
            QFile sheet(css);
            QVERIFY(sheet.open(QIODevice::WriteOnly));
            sheet.write("#jumps { display: none; }\n#marks { stroke-width: 0.05; }\n");
        }
        QProcess render;
        render.start(rsvg, {QStringLiteral("-s"), css, QStringLiteral("-d"), QStringLiteral("150"), QStringLiteral("-p"),
                            QStringLiteral("150"), QStringLiteral("-b"), QStringLiteral("white"),
                            QStringLiteral("-o"), png, pictures.first().filePath()});
        QVERIFY(render.waitForFinished(30000));
        QCOMPARE(render.exitCode(), 0);
        QProcess read;
        read.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY(read.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), text);
    }

    void escInAModalWindowStopsTheRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("window");
        QTest::newRow("loop, dialog in exec") << "loop" << "dialog";
        QTest::newRow("loop, message box") << "loop" << "message";
        QTest::newRow("loop, about box") << "loop" << "about";
        QTest::newRow("loop, file dialog") << "loop" << "file";
        QTest::newRow("red-light preview, about box") << "red" << "about";
    }
    void escInAModalWindowStopsTheRun()
    {
        QFETCH(QString, run);
        QFETCH(QString, window);
        // The real prompts: the boxes below are the application's own.
        Prompts::install(nullptr);
        CardWindow card;
        QVERIFY(card.open());
        MainWindow& main = *card.window;
        CardSimThread& sim = card.sim;
        MarkCoordinator* coordinator = main.coordinator();
        QSignalSpy started(coordinator, &MarkCoordinator::sessionStarted);
        if (run == QLatin1String("loop")) {
            main.processBar()->findChild<QCheckBox*>(QStringLiteral("loopCheck"))->setChecked(true);
            QVERIFY(card.startFromTheKeyboard(Qt::Key_F2));
        } else {
            QVERIFY(card.startFromTheKeyboard(Qt::Key_F1));
            QVERIFY(main.redGuideNudge()->isPreviewActive());
        }
        QVERIFY(main.loopActive());
        const qint64 endedBefore = sim.simulator()->counters().jobsEnded;
        const int sessionsBefore = started.count();

        // Seen from inside the modal window's exec(), before it is closed.
        bool sawModal = false;
        bool openAfterEsc = false;
        MarkCoordinator::State stateAfterEsc = MarkCoordinator::State::Marking;
        bool loopAfterEsc = true;
        bool previewAfterEsc = true;
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !QTest::qWaitForWindowExposed(modal))
                return;
            sawModal = true;
            // Esc while a round is on the card, so that the card's record
            // shows the abort: the state is waited for, not a time.
            if (!QTest::qWaitFor([&] {
                    return coordinator->state() == MarkCoordinator::State::Marking
                        && sim.simulator()->counters().bufferedPackets > 0;
                }, 10000))
                return;
            QTest::keyPress(modal, Qt::Key_Escape);
            stateAfterEsc = coordinator->state();
            loopAfterEsc = main.loopActive();
            previewAfterEsc = main.redGuideNudge()->isPreviewActive();
            // Held down, the key repeats: the repeats are used up as well.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(modal, &repeat);
            QTest::keyRelease(modal, Qt::Key_Escape);
            openAfterEsc = modal->isVisible();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        if (window == QLatin1String("dialog")) {
            QDialog dialog(&main);
            dialog.setWindowTitle(QStringLiteral("modal"));
            dialog.exec();
        } else if (window == QLatin1String("message")) {
            Prompts::instance().information(&main, QStringLiteral("box"), QStringLiteral("text"));
        } else if (window == QLatin1String("about")) {
            actionNamed(main, QStringLiteral("关于(&A)"))->trigger();
        } else {
            Prompts::instance().openFileName(&main, QStringLiteral("open"), card.records.path(),
                                             QStringLiteral("*.nuv"));
        }
        QVERIFY(sawModal);
        QVERIFY(openAfterEsc);
        QCOMPARE(stateAfterEsc, MarkCoordinator::State::Idle);
        QVERIFY(!loopAfterEsc);
        QVERIFY(!previewAfterEsc);
        QCOMPARE(coordinator->lastFinishReason(), MarkCoordinator::FinishReason::Aborted);

        // The card stopped the job, and no round follows it.
        QTRY_VERIFY_WITH_TIMEOUT(sim.simulator()->counters().jobsEnded > endedBefore, 5000);
        QString endReason;
        for (const QJsonObject& line : recordLines(card.records.path())) {
            if (line.value(QStringLiteral("type")).toString() == QLatin1String("job"))
                endReason = line.value(QStringLiteral("end")).toString();
        }
        QCOMPARE(endReason, QStringLiteral("aborted"));
        QTRY_VERIFY(!coordinator->abortGuardActive());
        QCOMPARE(started.count(), sessionsBefore);
        QCOMPARE(coordinator->state(), MarkCoordinator::State::Idle);
    }

    // After Esc on a single job the status bar names the rounds of serial
    // numbers given back, and says nothing of them when the job had none.
    void escMidJobTellsTheRoundsRolledBack_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no numbered object") << false << QStringList();
        QTest::newRow("a numbered text") << true << QStringList{QStringLiteral("已回滚 1 轮跳号")};
    }
    void escMidJobTellsTheRoundsRolledBack()
    {
        QFETCH(bool, numbered);
        QFETCH(QStringList, shown);
        RecordingPrompts prompts;
        CardWindow card;
        QVERIFY(card.open());
        MainWindow& main = *card.window;
        if (numbered) {
            auto text = std::make_unique<MarkText>();
            NumberingConfig numbering;
            numbering.enabled = true;
            numbering.sourceLogicalId = QStringLiteral("local");
            text->setNumberingConfig(numbering);
            card.doc.executor()->addObject(std::move(text), QStringLiteral("add"));
        }
        QStringList log;
        connect(main.coordinator(), &MarkCoordinator::debugLogMessage, this, [&](const QString& l) { log << l; });
        QStringList messages;
        connect(main.statusBar(), &QStatusBar::messageChanged, this, [&](const QString& m) { messages << m; });

        QVERIFY(card.startFromTheKeyboard(Qt::Key_F2));
        QTest::keyClick(main.view(), Qt::Key_Escape);
        QCOMPARE(main.coordinator()->lastFinishReason(), MarkCoordinator::FinishReason::Aborted);
        QTRY_VERIFY(!log.filter(QStringLiteral("[TaskCounter] 回滚成功")).isEmpty()
                    || !log.filter(QStringLiteral("[TaskCounter] 无需回滚")).isEmpty());
        QCOMPARE(messages.filter(QStringLiteral("已回滚")), shown);
        QVERIFY(prompts.calls.filter(QStringLiteral("message")).isEmpty());
    }

    // Arrow presses during a red-light preview each move the design by one
    // step, however closely they follow each other and however often the
    // preview restarts under them: the design, the offset readout and what
    // the card traces all end ten steps away.
    void everyNudgeOfThePreviewCounts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QPointF>("step");
        QTest::newRow("Right, 100 ms apart") << int(Qt::Key_Right) << 100 << QPointF(0.1, 0);
        QTest::newRow("Down, 170 ms apart") << int(Qt::Key_Down) << 170 << QPointF(0, 0.1);
        QTest::newRow("Left, a burst") << int(Qt::Key_Left) << 20 << QPointF(-0.1, 0);
        QTest::newRow("Up, 250 ms apart") << int(Qt::Key_Up) << 250 << QPointF(0, -0.1);
    }
    void everyNudgeOfThePreviewCounts()
    {
        QFETCH(int, key);
        QFETCH(int, gapMs);
        QFETCH(QPointF, step);
        // Slow enough for every restart to find the preview marking.
        CardWindow card(2000);
        QVERIFY(card.open());
        AppSettings::instance()->setRedGuideAdjustPosition(true);
        AppSettings::instance()->setRedGuideNudgeStepMM(0.1);
        MainWindow& window = *card.window;
        RedGuideNudgeController* nudge = window.redGuideNudge();
        QVERIFY(nudge->isEnabled());
        const quint64 id = card.doc.objects().front()->id();
        const QRectF before = card.doc.executor()->objectBounds(id);
        QStringList readouts;
        connect(window.statusBar(), &QStatusBar::messageChanged, this, [&readouts](const QString& text) {
            if (!text.isEmpty())
                readouts << text;
        });
        QVERIFY(card.startFromTheKeyboard(Qt::Key_F1));
        QVERIFY(nudge->isPreviewActive());

        // The operator's rhythm: one press every gapMs, through the window
        // system's key events.
        int pressed = 0;
        QTimer presser;
        presser.setInterval(gapMs);
        connect(&presser, &QTimer::timeout, this, [&] {
            QTest::keyClick(window.windowHandle(), Qt::Key(key));
            if (++pressed == 10)
                presser.stop();
        });
        presser.start();
        const QPointF total = step * 10;
        QTimer* restartTimer = nudge->findChild<QTimer*>(QStringLiteral("restartTimer"));
        QTRY_VERIFY_WITH_TIMEOUT(pressed == 10 && nudge->matrix().isIdentity() && !nudge->isRestartPending()
                                     && !restartTimer->isActive()
                                     && window.coordinator()->state() == MarkCoordinator::State::Marking,
                                 10000);
        const auto near = [](const QPointF& a, const QPointF& b, double tolerance) {
            return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
        };
        const QRectF after = card.doc.executor()->objectBounds(id);
        QVERIFY2(near(after.topLeft() - before.topLeft(), total, 1e-6) && after.size() == before.size(),
                 qPrintable(QStringLiteral("moved by %1, %2").arg(after.left() - before.left()).arg(after.top() - before.top())));
        const QStringList offsets = readouts.filter(QStringLiteral("红光偏移"));
        QVERIFY(!offsets.isEmpty());
        QCOMPARE(offsets.last(), QStringLiteral("红光偏移：X=%1 mm, Y=%2 mm").arg(total.x(), 0, 'f', 1).arg(total.y(), 0, 'f', 1));
        QVERIFY(near(nudge->appliedOffset(), total, 1e-9));

        // The card traces the square where the design now is, each corner
        // within one DA step.
        card.sim.simulator()->setPacketsPerSecond(20000);
        const qint64 ended = card.sim.simulator()->counters().jobsEnded;
        QTRY_VERIFY_WITH_TIMEOUT(card.sim.simulator()->counters().jobsEnded >= ended + 2, 10000);
        const double da = MarkScene::markAreaRect().width() / 65535.0;
        const QRectF traced = lastDoneJobExtent(card.records.path());
        QVERIFY2(near(traced.topLeft(), after.topLeft(), da) && near(traced.bottomRight(), after.bottomRight(), da),
                 qPrintable(QStringLiteral("traced %1,%2 %3x%4").arg(traced.x()).arg(traced.y()).arg(traced.width()).arg(traced.height())));

        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!nudge->isPreviewActive());
        QTRY_COMPARE(window.coordinator()->state(), MarkCoordinator::State::Idle);
    }

    // The operator drags the QR code of a plate, nudges the red-light
    // preview and undoes. The nudge is one step of its own, however many
    // restarts its presses made: the first Ctrl+Z puts the whole plate back
    // where it stood before the preview, the second undoes the drag, and
    // redo brings both back, every object at the same offset; the card then
    // marks the frame where the window shows it.
    void nudgeIsOneUndoStepOfItsOwn_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("a burst, one restart") << 20;
        QTest::newRow("250 ms apart, several restarts") << 250;
    }
    void nudgeIsOneUndoStepOfItsOwn()
    {
        QFETCH(int, gapMs);
        RecordingPrompts prompts;
        CardWindow card(2000);
        QVERIFY(card.open());
        AppSettings::instance()->setRedGuideAdjustPosition(true);
        AppSettings::instance()->setRedGuideNudgeStepMM(0.1);
        MainWindow& window = *card.window;
        MarkDocument& doc = card.doc;
        const quint64 frame = doc.objects().front()->id();
        window.onBarcodeDrawn(QStringLiteral("TX-0042"), 58, 2.0, BarcodeHrtOptions(), 0, false, 0, 100, 0.25, 10,
                              false, 30, true, 10, QPointF(25, 0));
        QCOMPARE(doc.objects().size(), size_t(2));
        const quint64 qr = doc.objects().back()->id();
        const auto positions = [&doc, frame, qr] {
            return QList<QPointF>{doc.findById(frame)->position(), doc.findById(qr)->position()};
        };
        const auto same = [](const QList<QPointF>& a, const QList<QPointF>& b) {
            for (int i = 0; i < a.size(); ++i) {
                if (qAbs(a[i].x() - b[i].x()) > 1e-4 || qAbs(a[i].y() - b[i].y()) > 1e-4)
                    return false;
            }
            return a.size() == b.size();
        };
        const auto shown = [](const QList<QPointF>& p) {
            QStringList parts;
            for (const QPointF& q : p)
                parts << QStringLiteral("(%1, %2)").arg(q.x(), 0, 'f', 6).arg(q.y(), 0, 'f', 6);
            return parts.join(QLatin1Char(' '));
        };
        const QList<QPointF> placed = positions();

        // Drag the QR code, alone, with the mouse.
        doc.executor()->clearSelection();
        MarkView* view = window.view();
        QWidget* viewport = view->viewport();
        const QPoint from = view->mapFromScene(doc.executor()->objectBounds(qr).center());
        const QPoint to = from + QPoint(0, 40);
        const auto send = [viewport](QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, held, {});
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 8, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        const QList<QPointF> dragged = positions();
        QVERIFY2(qAbs(dragged[1].y() - placed[1].y()) > 1, qPrintable(shown(dragged)));
        QVERIFY(same({dragged[0]}, {placed[0]}));
        QUndoStack* stack = doc.executor()->undoStack();
        const int stepsAfterDrag = stack->count();

        // F1, five presses of Right, each restart carried out.
        RedGuideNudgeController* nudge = window.redGuideNudge();
        QVERIFY(card.startFromTheKeyboard(Qt::Key_F1));
        QVERIFY(nudge->isPreviewActive());
        int pressed = 0;
        QTimer presser;
        presser.setInterval(gapMs);
        connect(&presser, &QTimer::timeout, this, [&] {
            QTest::keyClick(window.windowHandle(), Qt::Key_Right);
            if (++pressed == 5)
                presser.stop();
        });
        presser.start();
        QTimer* restartTimer = nudge->findChild<QTimer*>(QStringLiteral("restartTimer"));
        QTRY_VERIFY_WITH_TIMEOUT(pressed == 5 && nudge->matrix().isIdentity() && !nudge->isRestartPending()
                                     && !restartTimer->isActive()
                                     && window.coordinator()->state() == MarkCoordinator::State::Marking,
                                 10000);
        QList<QPointF> nudged = dragged;
        for (QPointF& p : nudged)
            p += QPointF(0.5, 0);
        QVERIFY2(same(positions(), nudged), qPrintable(shown(positions())));
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!nudge->isPreviewActive());
        QTRY_COMPARE(window.coordinator()->state(), MarkCoordinator::State::Idle);

        // Undo twice, redo twice, from the keyboard.
        const QKeySequence redo = QKeySequence::keyBindings(QKeySequence::Redo).first();
        const auto press = [&window](const QKeySequence& keys) {
            const QKeyCombination combination = keys[0];
            QTest::keyClick(window.windowHandle(), combination.key(), combination.keyboardModifiers());
        };
        press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY2(same(positions(), dragged), qPrintable(shown(positions())));
        press(QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY2(same(positions(), placed), qPrintable(shown(positions())));
        press(redo);
        QVERIFY2(same(positions(), dragged), qPrintable(shown(positions())));
        press(redo);
        QVERIFY2(same(positions(), nudged), qPrintable(shown(positions())));
        QCOMPARE(stack->count(), stepsAfterDrag + 1);
        QCOMPARE(stack->undoText(), QStringLiteral("红光偏移"));

        // Marked now, the frame lies where the window shows it.
        card.sim.simulator()->setPacketsPerSecond(0);
        QTRY_VERIFY(window.coordinator()->canStartNextSession() && !window.coordinator()->abortGuardActive());
        const qint64 ended = card.sim.simulator()->counters().jobsEnded;
        QVERIFY(card.startFromTheKeyboard(Qt::Key_F2));
        QTRY_VERIFY_WITH_TIMEOUT(card.sim.simulator()->counters().jobsEnded > ended, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window.coordinator()->state(), MarkCoordinator::State::Idle, 5000);
        const double da = MarkScene::markAreaRect().width() / 65535.0;
        const QRectF traced = lastDoneJobExtent(card.records.path());
        const QRectF frameBounds = doc.executor()->objectBounds(frame);
        QVERIFY2(qAbs(traced.left() - frameBounds.left()) <= da && qAbs(traced.top() - frameBounds.top()) <= da,
                 qPrintable(QStringLiteral("traced from %1,%2, frame at %3,%4")
                                .arg(traced.left()).arg(traced.top()).arg(frameBounds.left()).arg(frameBounds.top())));
        QVERIFY(prompts.calls.filter(QStringLiteral("message")).isEmpty());
    }

    // A fine hatch gives more packets than the card and the send queue hold
    // together, so the card's flow control holds the build back for most of
    // the job. The bar leaves "准备中..." with the first packets the card
    // takes and follows the job's estimated time while the build still runs;
    // at the end it shows 100 % and the elapsed time.
    void heldBackBuildShowsTheMarkingAgainstItsEstimate()
    {
        RecordingPrompts prompts;
        CardWindow card;
        QVERIFY(card.open());
        MainWindow& window = *card.window;
        CardSimThread& sim = card.sim;
        TcpMarkController& tcp = card.tcp;
        qint64 now = 1000;
        window.processBar()->setClock([&now] { return now; });
        // The 20 mm square hatched every 0.05 mm: 8 m of marks, over a
        // million packets.
        FillParams hatch;
        hatch.type = FillParams::Parallel;
        hatch.spacing = 0.05;
        card.doc.objects().front()->setFillParams(0, hatch);

        QProgressBar* bar = window.processBar()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        QLabel* time = window.processBar()->findChild<QLabel*>(QStringLiteral("timeLabel"));
        MarkCoordinator* coordinator = window.coordinator();
        QSignalSpy estimated(&tcp, &MarkController::markingTimeEstimated);
        QSignalSpy built(&tcp, &MarkController::markingBuildFinished);
        QAction* start = window.processBar()->findChild<QAction*>(QStringLiteral("startAction"));
        QTRY_VERIFY(start->isEnabled());
        QTest::keyClick(&window, Qt::Key_F2);
        QCOMPARE(bar->format(), QStringLiteral("准备中..."));

        QTRY_VERIFY_WITH_TIMEOUT(bar->format() == QLatin1String("%p%"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(estimated.count(), 1, 10000);
        QCOMPARE(coordinator->state(), MarkCoordinator::State::Building);
        QTRY_VERIFY(sim.simulator()->counters().packetsExecuted > 0);
        const qint64 expected = estimated.first().at(0).toLongLong();
        QVERIFY2(expected > 5000, qPrintable(QString::number(expected)));
        QCOMPARE(bar->value(), 0); // the clock has not moved

        // The bar follows the clock against the estimate while the card
        // still holds the build back.
        now += expected / 2;
        QTRY_COMPARE(bar->value(), 49);
        now += expected / 4;
        QTRY_COMPARE(bar->value(), 74);
        QCOMPARE(time->text(), ProcessBar::formatMsDuration(expected / 2 + expected / 4));
        QCOMPARE(coordinator->state(), MarkCoordinator::State::Building);
        QCOMPARE(built.count(), 0);

        // Run the rest at full speed: the build's end repeats the estimate,
        // the job's end shows 100 % and the elapsed time.
        sim.simulator()->setPacketsPerSecond(0);
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->state(), MarkCoordinator::State::Idle, 60000);
        QCOMPARE(coordinator->lastFinishReason(), MarkCoordinator::FinishReason::Completed);
        QCOMPARE(built.count(), 1);
        QCOMPARE(built.first().at(0).toLongLong(), expected);
        QCOMPARE(estimated.count(), 1);
        QCOMPARE(bar->value(), 100);
        QCOMPARE(time->text(), QStringLiteral("%1 / 完成").arg(ProcessBar::formatMsDuration(expected / 2 + expected / 4)));
        QVERIFY(prompts.calls.filter(QStringLiteral("message")).isEmpty());
    }

    // The operator's starts on a document whose build gives nothing to mark:
    // F2, the start button and F1 say so in a box, nothing goes to the card,
    // and the next start with something to mark is taken.
    void startWithNothingToMarkTellsTheOperator_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("kind");
        // Far beyond the mark area too: what is marked of nothing is in no way.
        for (const char* road : {"F2", "button", "F2, loop", "F1", "F1, border", "F2, far outside"}) {
            for (const QString& kind : NothingToMark::kinds()) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(road), kind)))
                    << QString::fromLatin1(road) << kind;
            }
        }
    }
    void startWithNothingToMarkTellsTheOperator()
    {
        QFETCH(QString, road);
        QFETCH(QString, kind);
        RecordingPrompts prompts;
        CardWindow card;
        QVERIFY(card.open(false));
        MainWindow& window = *card.window;
        CardSimulator* sim = card.sim.simulator();
        const bool preview = road.startsWith(QLatin1String("F1"));
        if (preview && kind == QLatin1String("layer off"))
            NothingToMark::switchLayerOff(card.doc, 0); // a preview marks with layer 0's parameters
        NothingToMark::fill(card.doc, kind);
        if (road.endsWith(QLatin1String("far outside"))) {
            for (const auto& o : card.doc.objects())
                if (o->parentGroupId() == 0)
                    o->setPosition(o->position() + QPointF(400, 400));
        }
        MarkCoordinator* coordinator = window.coordinator();
        QSignalSpy started(coordinator, &MarkCoordinator::sessionStarted);
        const CardSimulator::Counters before = sim->counters();
        QAction* start = window.processBar()->findChild<QAction*>(QStringLiteral("startAction"));
        QAction* red = window.processBar()->findChild<QAction*>(QStringLiteral("redGuideAction"));
        QTRY_VERIFY(start->isEnabled() && red->isEnabled());

        QCheckBox* loop = window.processBar()->findChild<QCheckBox*>(QStringLiteral("loopCheck"));
        loop->setChecked(road == QLatin1String("F2, loop"));
        window.processBar()->findChild<QCheckBox*>(QStringLiteral("borderCheck"))
            ->setChecked(road == QLatin1String("F1, border"));
        // A refused start shows no job at all, not even for a moment.
        QSignalSpy finished(coordinator, &MarkCoordinator::sessionFinished);
        QSignalSpy unlocked(coordinator, &MarkCoordinator::documentUnlocked);
        QSignalSpy busy(&card.tcp, &MarkController::operationStateChanged);
        QSignalSpy editable(&card.doc, &MarkDocument::editableChanged);
        QStringList shown;
        connect(window.statusBar(), &QStatusBar::messageChanged, this, [&](const QString& m) { shown << m; });
        QProgressBar* progress = window.processBar()->findChild<QProgressBar*>();
        QVERIFY(progress);
        const QString progressFormat = progress->format();
        const int progressMaximum = progress->maximum();
        const quint64 tasks = card.doc.taskCount();
        if (road.startsWith(QLatin1String("F2")))
            QTest::keyClick(&window, Qt::Key_F2);
        else if (preview)
            QTest::keyClick(&window, Qt::Key_F1);
        else
            QTest::mouseClick(window.processBar()->widgetForAction(start), Qt::LeftButton);
        const QString title = preview ? QStringLiteral("红光预览") : QStringLiteral("开始打标");
        QCOMPARE(prompts.calls, QStringList{QStringLiteral("message1|%1|文档没有可打标内容").arg(title)});
        QCOMPARE(started.count(), 0);
        QCOMPARE(coordinator->state(), MarkCoordinator::State::Idle);
        QVERIFY(!window.loopActive());
        QVERIFY(!window.redGuideNudge()->isPreviewActive());
        QCOMPARE(card.tcp.operationState(), MarkController::OperationState::Idle);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(unlocked.count(), 0);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(editable.count(), 0);
        QCOMPARE(card.doc.taskCount(), tasks);
        QCOMPARE(progress->format(), progressFormat);
        QCOMPARE(progress->maximum(), progressMaximum);
        for (const QString& m : std::as_const(shown))
            QVERIFY2(m.isEmpty() || m == QStringLiteral("文档没有可打标内容"), qPrintable(m));
        // Status replies after the refusal: what was written before them has
        // reached the card, and nothing was.
        QVERIFY(QTest::qWaitFor([&] { return sim->counters().statusReplies >= before.statusReplies + 3; }, 5000));
        QCOMPARE(sim->counters().curCmd, before.curCmd);
        QCOMPARE(sim->counters().packetsExecuted, before.packetsExecuted);
        QVERIFY(recordLines(card.records.path()).isEmpty());

        if (preview && kind == QLatin1String("layer off"))
            card.doc.setParams(0, MarkParams());
        auto shape = std::make_unique<MarkShape>();
        shape->setRect(QRectF(-10, -10, 20, 20));
        card.doc.executor()->addObject(std::move(shape), QStringLiteral("add"));
        sim->setPacketsPerSecond(0);
        loop->setChecked(false);
        QTRY_VERIFY(start->isEnabled());
        QTest::keyClick(&window, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(sim->counters().jobsEnded > before.jobsEnded, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(coordinator->lastFinishReason(), MarkCoordinator::FinishReason::Completed, 10000);
        QCOMPARE(prompts.calls.size(), 1);
    }
};

QTEST_MAIN(TestMainWindowCardPath)
#include "tst_mainwindowcardpath.moc"
