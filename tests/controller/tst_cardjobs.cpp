#include "cardsimthread.h"
#include "common/cardsimrecords.h"
#include "common/coordinatorsession.h"
#include "common/testcardpeer.h"
#include "controller/tcpmarkcontroller.h"
#include "controller/tcpworker.h"
#include "coordinator/markcoordinator.h"
#include "document/markdocument.h"
#include "objects/marktext.h"
#include "sequence/sequencetesthelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <atomic>
#include <memory>

// Jobs a user starts, through the coordinator and the real TCP controller,
// against a card on loopback: the card simulator, which runs and records
// them, or a bare peer that turns into a broken card midway.
namespace {

using CardSimRecords::readJsonLines;
using Reason = MarkCoordinator::FinishReason;

using Session = CoordinatorSession;

bool connectController(TcpMarkController& tcp, quint16 port)
{
    tcp.connectToDevice(QStringLiteral("127.0.0.1"), port);
    return QTest::qWaitFor(
        [&] {
            return tcp.connectionState() == MarkController::ConnectionState::Connected
                && tcp.worker()->freeNodesKnown.load();
        },
        5000);
}

// The card simulator running packets as fast as it can and recording every
// job, with the controller connected to it.
struct RecordingCard
{
    RecordingCard()
        : sim(CardSimRecords::recordingConfig(records.path(), 0))
    {
    }

    bool connect() { return records.isValid() && sim.start() && connectController(tcp, sim.port()); }
    QString record(const QString& suffix) const { return records.filePath(QStringLiteral("job-000001-task-1") + suffix); }

    QTemporaryDir records;
    CardSimThread sim;
    TcpMarkController tcp;
};

// The end points of the SVG record's mark lines.
QList<QPointF> svgMarkPoints(const QString& path)
{
    QList<QPointF> points;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return points;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("path")
            || xml.attributes().value("id") != QLatin1String("marks"))
            continue;
        const QString d = xml.attributes().value("d").toString();
        static const QRegularExpression pair(QStringLiteral("[ML](-?[0-9.]+) (-?[0-9.]+)"));
        for (auto it = pair.globalMatch(d); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            points.append(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()));
        }
    }
    return points;
}

} // namespace

class TstCardJobs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void init() { SequenceTest::useFreshSettings(dir); }

    void brokenCardEndsTheJobAndAReconnectWorks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("badAuth");
        QTest::newRow("random bytes") << int(TestCardPeer::Answer::RandomBytes) << false;
        QTest::newRow("a failing record again and again") << int(TestCardPeer::Answer::Record) << true;
    }

    // A card that stops answering with valid records while a job runs, but
    // keeps sending bytes: the job ends with the link error after the link
    // timeout, the session returns to Idle and the card can be reconnected.
    void brokenCardEndsTheJobAndAReconnectWorks()
    {
        QFETCH(int, answer);
        QFETCH(bool, badAuth);
        TestCardPeer peer;
        TcpMarkController tcp;
        std::atomic<qint64> clockMs{0};
        // The worker reads its clock on its own thread only.
        QMetaObject::invokeMethod(
            tcp.worker(), [&] { tcp.worker()->setClock([&clockMs] { return clockMs.load(); }); },
            Qt::BlockingQueuedConnection);
        QVERIFY(connectController(tcp, peer.port()));
        MarkDocument doc;
        SequenceTest::addRect(doc, QRectF(-10, -10, 20, 20));
        Session session(&doc, &tcp);
        MarkCoordinator& coordinator = session.coordinator;
        QSignalSpy finished(&coordinator, &MarkCoordinator::sessionFinished);
        QSignalSpy errors(&tcp, &MarkController::errorOccurred);
        QVERIFY(coordinator.requestStart(MarkOptions(), TaskOrigin::User, false));
        // The bare card never reports the end: the job stays on the card.
        QTRY_COMPARE(coordinator.state(), MarkCoordinator::State::Marking);
        QCOMPARE(tcp.operationState(), MarkController::OperationState::Busy);

        peer.answer = TestCardPeer::Answer(answer);
        peer.badAuth = badAuth;
        TcpWorker* worker = tcp.worker();
        // Valid records still on their way would be read on a later clock
        // and move the card's last sign of life past 0.
        const qint64 validBytes = peer.bytesSent;
        QVERIFY(QTest::qWaitFor([&] { return worker->bytesRead.load() > validBytes; }, 5000));
        const auto advanceTo = [&](qint64 t) {
            clockMs = t;
            const qint64 read = worker->bytesRead.load();
            return QTest::qWaitFor(
                [&] {
                    return worker->bytesRead.load() > read
                        || tcp.connectionState() != MarkController::ConnectionState::Connected;
                },
                5000);
        };
        for (qint64 t = 1000; t <= 4000; t += 1000) {
            QVERIFY(advanceTo(t));
            QCOMPARE(coordinator.state(), MarkCoordinator::State::Marking);
        }
        QVERIFY(advanceTo(5000));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(3).value<Reason>(), Reason::ControllerError);
        QCOMPARE(errors.count(), 1);
        // A card repeating a failing record may meet the rule of 100 failures
        // in a row first when the machine is slow; either drops it. The
        // timeout alone is shown on the worker's own clock in its tests.
        const QString error = errors.at(0).at(0).toString();
        QVERIFY2(error.startsWith(QStringLiteral("[TCP] 链路超时"))
                     || (badAuth && error.startsWith(QStringLiteral("[TCP] 连续 100 个数据包校验失败"))),
                 qPrintable(error));
        const QList<TaskEventRecord> recorded = coordinator.journal()->eventsOfType(TaskEventType::ControllerError);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.at(0).detail, errors.at(0).at(0).toString());
        QCOMPARE(coordinator.state(), MarkCoordinator::State::Idle);
        QTRY_COMPARE(tcp.connectionState(), MarkController::ConnectionState::Disconnected);
        QCOMPARE(tcp.operationState(), MarkController::OperationState::Idle);

        peer.answer = TestCardPeer::Answer::Record;
        peer.badAuth = false;
        QVERIFY(connectController(tcp, peer.port()));
        QTRY_VERIFY(coordinator.canStartNextSession());
        QVERIFY(coordinator.requestStart(MarkOptions(), TaskOrigin::User, false));
        QTRY_COMPARE(coordinator.state(), MarkCoordinator::State::Marking);
    }

    // 80 mm at 0.5 mm/s: 16,000,000 steps in one segment, eight times what
    // the send queue holds, marked to its end point.
    void slowLongLineMarksToTheEnd()
    {
        RecordingCard card;
        QVERIFY(card.connect());
        TcpMarkController& tcp = card.tcp;

        MarkDocument doc;
        LaserParams slow;
        slow.speed = 0.5;
        SequenceTest::setLayer(doc, 0, slow);
        auto line = std::make_unique<TestObject>();
        QPainterPath path(QPointF(-40, 0));
        path.lineTo(40, 0);
        line->setPath(path);
        doc.addObject(std::move(line));

        Session session(&doc, &tcp);
        MarkCoordinator& coordinator = session.coordinator;
        QSignalSpy finished(&coordinator, &MarkCoordinator::sessionFinished);
        QSignalSpy built(&tcp, &MarkController::markingBuildFinished);
        QSignalSpy failed(&tcp, &MarkController::markingBuildFailed);
        QVERIFY(coordinator.requestStart(MarkOptions(), TaskOrigin::User, false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 240000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(finished.at(0).at(3).value<Reason>(), Reason::Completed);
        QCOMPARE(built.count(), 1);
        const qint64 total = built.at(0).at(1).toLongLong();
        QVERIFY(total > 16000000);

        QTRY_COMPARE(card.sim.simulator()->counters().jobsEnded, qint64(1));
        QCOMPARE(tcp.totalPacketsSent(), total);
        QCOMPARE(card.sim.simulator()->counters().packetsExecuted, total);
        const QList<QJsonObject> lines = readJsonLines(card.record(QStringLiteral(".jsonl")));
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines[0].value("end").toString(), QStringLiteral("done"));
        QCOMPARE(qint64(lines[0].value("packets").toDouble()), total - 2); // all but the batch head and the end
        QJsonObject markLine;
        for (const QJsonObject& o : lines)
            if (o.value("type") == QLatin1String("mark"))
                markLine = o;
        QCOMPARE(markLine.value("from").toArray(), (QJsonArray{-40.0, 0.0}));
        QCOMPARE(markLine.value("to").toArray(), (QJsonArray{40.0, 0.0}));
        QVERIFY(qint64(markLine.value("packets").toDouble()) >= 16000000);
    }

    // The SVG record pictures the job as the canvas shows the design: a text
    // above a rectangle lies above it, and reads the right way up.
    void svgRecordShowsTheDesignAsTheCanvas()
    {
        RecordingCard card;
        QVERIFY(card.connect());
        TcpMarkController& tcp = card.tcp;

        MarkDocument doc;
        auto owned = std::make_unique<MarkText>();
        MarkText* text = owned.get();
        // Short enough to lie inside the 100 mm mark area: a start refuses
        // a part beyond it.
        text->setText(QStringLiteral("TAR 42"));
        doc.addObject(std::move(owned));
        text->setPosition(text->position() + QPointF(0, -20) - text->worldBounds().center());
        const QRectF textBox = text->worldBounds();
        QVERIFY2(textBox.height() > 1.0, "the text has no outline to mark");
        QVERIFY(textBox.bottom() < 0);
        const QRectF rect(-15, 10, 30, 10); // below the text in the scene: larger y
        SequenceTest::addRect(doc, rect);

        Session session(&doc, &tcp);
        QSignalSpy finished(&session.coordinator, &MarkCoordinator::sessionFinished);
        QVERIFY(session.coordinator.requestStart(MarkOptions(), TaskOrigin::User, false));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.at(0).at(3).value<Reason>(), Reason::Completed);
        QTRY_COMPARE(card.sim.simulator()->counters().jobsEnded, qint64(1));

        const QList<QPointF> points = svgMarkPoints(card.record(QStringLiteral(".svg")));
        QVERIFY(points.size() > 20);
        const QRectF textArea = textBox.adjusted(-0.01, -0.01, 0.01, 0.01);
        const QRectF rectArea = rect.adjusted(-0.01, -0.01, 0.01, 0.01);
        QList<QPointF> textPoints;
        int rectPoints = 0;
        for (const QPointF& p : points) {
            if (textArea.contains(p))
                textPoints.append(p);
            else if (rectArea.contains(p))
                ++rectPoints;
            else
                QFAIL(qPrintable(QStringLiteral("a mark at (%1, %2) the design does not have").arg(p.x()).arg(p.y())));
        }
        QVERIFY(textPoints.size() > 20);
        QCOMPARE(rectPoints, 5); // the outline's corners, closed
        // The left end of the T's bar is the text's leftmost point: at the
        // top of the text when it reads the right way up.
        const QPointF leftmost = *std::min_element(textPoints.cbegin(), textPoints.cend(),
                                                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        QVERIFY2(leftmost.y() < textBox.top() + textBox.height() * 0.25,
                 qPrintable(QStringLiteral("leftmost mark at y %1 in %2..%3")
                                .arg(leftmost.y())
                                .arg(textBox.top())
                                .arg(textBox.bottom())));
    }
};

QTEST_MAIN(TstCardJobs)
#include "tst_cardjobs.moc"
