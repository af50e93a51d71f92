// The programming guide's Python examples, exported by the built program and
// run as written against the program itself, marking on the card simulator.
// Every example gets a fresh program; the simulator's job records say what
// was marked.
#include "processtesthelpers.h"

#include "common/barcodescan.h"
#include "common/filetesthelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ProcessTest;

namespace {

const QString kExe = QStringLiteral(TARVEX_EXE);
const QString kSimulator = QStringLiteral(CARDSIM_EXE);

// The code blocks with the given fence of every section of the exported
// examples document, by section id.
QMap<QString, QStringList> exportedBlocks(const QString& folder, const QByteArray& fence)
{
    QMap<QString, QStringList> blocks;
    const QJsonObject manifest =
        QJsonDocument::fromJson(TestFiles::readFile(QDir(folder).filePath("tarvex_ai_guide.manifest.json"))).object();
    for (const QJsonValue& docValue : manifest.value("docs").toArray()) {
        const QJsonObject doc = docValue.toObject();
        if (doc.value("id").toString() != QLatin1String("examples"))
            continue;
        const QByteArray text = TestFiles::readFile(QDir(folder).filePath(doc.value("file").toString()));
        for (const QJsonValue& sectionValue : doc.value("sections").toArray()) {
            const QJsonObject section = sectionValue.toObject();
            const QByteArray body = text.mid(section.value("offset").toInteger(), section.value("bytes").toInteger());
            const QByteArray open = "```" + fence + "\n";
            for (qsizetype at = body.indexOf(open); at >= 0; at = body.indexOf(open, at)) {
                const qsizetype start = at + open.size();
                const qsizetype end = body.indexOf("\n```", start);
                if (end < 0)
                    break;
                blocks[section.value("id").toString()] << QString::fromUtf8(body.mid(start, end - start + 1));
                at = end + 4;
            }
        }
    }
    return blocks;
}

// The jobs the simulator recorded, as their first record lines.
QList<QJsonObject> recordedJobs(const QString& folder)
{
    QList<QJsonObject> jobs;
    const QStringList files = QDir(folder).entryList({QStringLiteral("job-*.jsonl")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray text = TestFiles::readFile(QDir(folder).filePath(name));
        jobs << QJsonDocument::fromJson(text.left(text.indexOf('\n'))).object();
    }
    return jobs;
}

// The paths of the job records, oldest first.
QStringList recordFiles(const QString& folder)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("job-*.jsonl")}, QDir::Files, QDir::Name))
        paths << QDir(folder).filePath(name);
    return paths;
}

// The marked segments of each job the simulator recorded from the
// `from`-th on, in job order, moved so that the first one starts at 0,0:
// what a job marked, wherever the text stood.
QList<QByteArray> recordedMarks(const QString& folder, int from)
{
    QList<QByteArray> jobs;
    const QStringList files = QDir(folder).entryList({QStringLiteral("job-*.jsonl")}, QDir::Files, QDir::Name);
    for (const QString& name : files.mid(from)) {
        QByteArray marks;
        bool originSet = false;
        double x0 = 0;
        double y0 = 0;
        auto point = [&](const QJsonValue& value) {
            const QJsonArray xy = value.toArray();
            if (!originSet) {
                originSet = true;
                x0 = xy.at(0).toDouble();
                y0 = xy.at(1).toDouble();
            }
            return QByteArray::number(xy.at(0).toDouble() - x0, 'f', 3) + ','
                + QByteArray::number(xy.at(1).toDouble() - y0, 'f', 3);
        };
        for (const QByteArray& line : TestFiles::readFile(QDir(folder).filePath(name)).split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value("type").toString() == QLatin1String("mark"))
                marks += point(record.value("from")) + ' ' + point(record.value("to")) + '\n';
        }
        jobs << marks;
    }
    return jobs;
}

// A line client on the program's RPC port for the test's own requests.
class Client
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(10000);
    }

    // Every line up to and including the reply to this request; what came
    // after it waits for the next call. A reply is waited for as long as the
    // wait it answers may take.
    QList<QJsonObject> call(const QString& method, const QJsonObject& params = {})
    {
        const int quietMs = std::max(30000, params.value("timeout").toInt() + 10000);
        const int id = ++m_lastId;
        QJsonObject request{{"id", id}, {"method", method}, {"params", params}};
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QList<QJsonObject> lines;
        for (;;) {
            while (!m_pending.isEmpty()) {
                lines << m_pending.takeFirst();
                if (!lines.last().contains("event") && lines.last().value("id").toInt() == id)
                    return lines;
            }
            if (!m_socket.canReadLine() && !m_socket.waitForReadyRead(quietMs))
                return lines;
            while (m_socket.canReadLine())
                m_pending << QJsonDocument::fromJson(m_socket.readLine()).object();
        }
    }

    QJsonValue result(const QString& method, const QJsonObject& params = {})
    {
        const QList<QJsonObject> lines = call(method, params);
        return lines.isEmpty() || lines.last().contains("event") ? QJsonValue() : lines.last().value("result");
    }

private:
    QTcpSocket m_socket;
    int m_lastId = 0;
    QList<QJsonObject> m_pending;
};

} // namespace

class TestAiGuideScripts : public QObject
{
    Q_OBJECT

    QString m_python;
    QTemporaryDir m_work;
    QString m_records;
    QProcess m_simulator;
    quint16 m_simulatorPort = 0;
    QMap<QString, QStringList> m_python_blocks;

    // One fresh program per example.
    std::unique_ptr<Places> m_places;
    QProcess m_app;
    quint16 m_rpcPort = 0;

    // A restart keeps the places: settings, counter files, the template.
    bool startApp(bool restart = false)
    {
        if (!restart || !m_places)
            m_places = std::make_unique<Places>();
        QFile cfg(m_places->data.filePath(QStringLiteral("tarvexcfg")));
        if (!cfg.open(QIODevice::WriteOnly))
            return false;
        cfg.write(QStringLiteral("[network]\ncontrollerIp=127.0.0.1\ncontrollerPort=%1\n"
                                 "rpcListenIp=127.0.0.1\nrpcListenPort=0\n")
                      .arg(m_simulatorPort)
                      .toLatin1());
        cfg.close();
        QProcessEnvironment env = environment(*m_places);
        // The per-user store (layout, remembered folders) stays in the run's places too.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_places->runtime.filePath(QStringLiteral("config")));
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QFile::remove(m_places->log()); // a restart logs its own port
        m_app.start(kExe, {});
        if (!m_app.waitForStarted(10000))
            return false;
        // The server is made at the end of the start-up and logs its port.
        const QRegularExpression listening(QStringLiteral("\\[RPC Server\\] .*\"127\\.0\\.0\\.1\" : (\\d+)"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor([&] { return (match = listening.match(readText(m_places->log()))).hasMatch(); }, 60000))
            return false;
        m_rpcPort = quint16(match.captured(1).toUInt());
        return m_rpcPort != 0;
    }

    // A kill, as a crash or a power cut ends the program.
    void killApp()
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(10000);
        }
    }

    void stopApp()
    {
        killApp();
        m_places.reset();
    }

    // A template as an operator saves it: a text named "SN"; numbered, it
    // counts in the document's own counter.
    QString makeTemplate(bool numbered = false)
    {
        const QString path = m_places->data.filePath(QStringLiteral("label.nuv"));
        Client setup;
        if (!setup.connectTo(m_rpcPort))
            return {};
        const QJsonValue text = setup.result("addText", {{"text", "OLD-0000"}, {"sizeMM", 3}, {"sizeMode", "cap"}});
        if (text.toInteger() <= 0 || !setup.result("setObjectName", {{"id", text}, {"name", "SN"}}).toBool())
            return {};
        if (numbered
            && !setup.result("setNumbering", {{"id", text}, {"enabled", true}, {"startValue", 1}, {"step", 1},
                                              {"padding", 5}, {"prefix", "SN"}})
                    .toBool())
            return {};
        if (!setup.result("saveDocument", {{"path", path}}).toBool() || !setup.result("clearDocument").toBool())
            return {};
        return path;
    }

    // What the card marks for each of these serials, marked from the
    // template by the document's own counter set to start at that serial;
    // the template is loaded afresh for each.
    QList<QByteArray> referenceMarks(const QString& templatePath, const QStringList& serials)
    {
        Client client;
        if (!client.connectTo(m_rpcPort))
            return {};
        QList<QByteArray> marks;
        for (const QString& serial : serials) {
            const int before = int(recordedJobs(m_records).size());
            if (!client.result("loadDocument", {{"path", templatePath}}).toBool())
                return {};
            const QJsonValue sn = client.result("findFirstObjectByName", {{"name", "SN"}});
            if (sn.toInteger() <= 0
                || !client.result("setNumbering", {{"id", sn}, {"enabled", true}, {"source", "local"},
                                                   {"startValue", serial.mid(2).toInt()}, {"step", 1},
                                                   {"padding", 5}, {"prefix", "SN"}})
                        .toBool()
                || !client.result("startMarking").toBool()
                || !client.result("waitForMarkingFinished", {{"timeout", 30000}}).toBool()
                || !QTest::qWaitFor([&] { return int(recordedJobs(m_records).size()) == before + 1; }, 10000))
                return {};
            marks << recordedMarks(m_records, before).value(0);
        }
        return marks;
    }

    // Runs one exported example (saved under its section id) with python3.
    struct Run
    {
        int status = -1;
        QStringList out;
        QString err;
    };
    Run runExample(const QString& section, const QStringList& args)
    {
        const QString script = m_work.filePath(section + QStringLiteral(".py"));
        TestFiles::writeFile(script, m_python_blocks.value(section).join(QStringLiteral("\n")).toUtf8());
        QProcess client;
        client.setWorkingDirectory(m_work.path());
        client.start(m_python, QStringList{script, QString::number(m_rpcPort)} + args);
        Run run;
        if (!client.waitForStarted(10000))
            return run;
        // The program answers from its own process, so a blocking wait is fine.
        if (!client.waitForFinished(120000)) {
            client.kill();
            client.waitForFinished();
            return run;
        }
        run.status = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        run.out = QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(client.readAllStandardError());
        return run;
    }

private slots:
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!m_python.isEmpty(), "python3 is part of the package list");
        QVERIFY(m_work.isValid());

        // The guide as the program exports it.
        const QString guide = m_work.filePath(QStringLiteral("guide"));
        QProcess dump;
        dump.start(kExe, {QStringLiteral("--dump-ai-guide"), guide, QStringLiteral("--lang"), QStringLiteral("py"),
                          QStringLiteral("--split")});
        QVERIFY(dump.waitForFinished(30000));
        QCOMPARE(dump.exitCode(), 0);
        m_python_blocks = exportedBlocks(guide, "python");
        // The other examples import the minimal client under this name.
        QVERIFY(!m_python_blocks.value(QStringLiteral("py-min")).isEmpty());
        TestFiles::writeFile(m_work.filePath(QStringLiteral("tarvex_min.py")),
                             m_python_blocks.value(QStringLiteral("py-min")).join('\n').toUtf8());

        m_records = m_work.filePath(QStringLiteral("records"));
        QVERIFY(QDir().mkpath(m_records));
        m_simulator.start(kSimulator, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                       QStringLiteral("0"), QStringLiteral("--record"), m_records});
        QVERIFY(m_simulator.waitForStarted(10000));
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QByteArray said;
        QRegularExpressionMatch match;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += m_simulator.readAllStandardOutput();
                return (match = listening.match(QString::fromLatin1(said))).hasMatch();
            },
            10000));
        m_simulatorPort = quint16(match.captured(1).toUInt());
    }

    void cleanupTestCase()
    {
        m_simulator.kill();
        m_simulator.waitForFinished(10000);
    }

    void init() { QVERIFY(startApp()); }
    void cleanup() { stopApp(); }

    // A Python example without a row here fails, so none goes untried.
    void everyPythonExampleHasARow()
    {
        QStringList sections = m_python_blocks.keys();
        sections.sort();
        QCOMPARE(sections, (QStringList{"arc-text", "fill-type", "one-serial", "polygon-center", "py-min",
                                        "serial-counter", "template-update", "text-metrics"}));
        for (const QString& section : sections)
            QCOMPARE(m_python_blocks.value(section).size(), 1);
    }

    // Each example's printed lines: a line of the expected list that ends
    // in "*" matches any line with that beginning.
    void exampleRunsAsWritten_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("jobsMarked");
        QTest::addColumn<QStringList>("serials"); // what the card marked, in turn

        QTest::newRow("minimal client")
            << "py-min" << QStringList()
            << QStringList{"appVersion: 4.4.9", "rpcVersion: 100",
                           "guide docs: quick,guide,drawing,process,reference,examples,prompts",
                           "plan: quick,examples#py-min,guide#11,guide#17,reference", "unknown method: 9"}
            << 0 << QStringList();
        QTest::newRow("template update") << "template-update" << QStringList{"@template", "A-000123"}
                                         << QStringList{"marked: A-000123"} << 1 << QStringList();
        QTest::newRow("serial counter") << "serial-counter" << QStringList{"@template", "2"}
                                        << QStringList{"marked: SN00001", "marked: SN00002"} << 2
                                        << QStringList{"SN00001", "SN00002"};
        // A template saved counting in the document's own counter.
        QTest::newRow("serial counter, numbered template")
            << "serial-counter" << QStringList{"@numbered-template", "2"}
            << QStringList{"marked: SN00001", "marked: SN00002"} << 2 << QStringList{"SN00001", "SN00002"};
        // Its marks are judged by oneSerialExampleMarksTextAndCodeAlike.
        QTest::newRow("one serial") << "one-serial" << QStringList{"2"}
                                    << QStringList{"marked: SN00001 SN00001", "marked: SN00002 SN00002"} << 2
                                    << QStringList();
        QTest::newRow("text width") << "text-metrics" << QStringList{"30"}
                                    << QStringList{"cap height asked: *"} << 0 << QStringList();
        QTest::newRow("arc text") << "arc-text" << QStringList()
                                  << QStringList{"arc diameter: 50", "diameter 0: 4"} << 0 << QStringList();
        QTest::newRow("polygon position") << "polygon-center" << QStringList()
                                          << QStringList{"bounds: x=10 y=10 w=20 h=15"} << 0 << QStringList();
        QTest::newRow("fill type") << "fill-type" << QStringList{"@out"}
                                   << QStringList{"fill type: 1 enabled: True", "preview: *"} << 0 << QStringList();
    }

    void exampleRunsAsWritten()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        QFETCH(int, jobsMarked);
        QFETCH(QStringList, serials);

        const QString outDir = m_places->data.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(outDir));
        const bool numbered = args.contains(QStringLiteral("@numbered-template"));
        const bool withTemplate = numbered || args.contains(QStringLiteral("@template"));
        const QString templatePath = withTemplate ? makeTemplate(numbered) : QString();
        QVERIFY(templatePath.isEmpty() == !withTemplate);
        args.replaceInStrings(QStringLiteral("@numbered-template"), templatePath);
        args.replaceInStrings(QStringLiteral("@template"), templatePath);
        args.replaceInStrings(QStringLiteral("@out"), outDir);

        const int jobsBefore = int(recordedJobs(m_records).size());
        const Run run = runExample(section, args);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QString& want = expected.at(i);
            if (want.endsWith(QLatin1Char('*')))
                QVERIFY2(run.out.at(i).startsWith(want.chopped(1)), qPrintable(run.out.at(i)));
            else
                QCOMPARE(run.out.at(i), want);
        }

        // What the card was sent: every job the example marked, finished.
        QTRY_COMPARE_WITH_TIMEOUT(int(recordedJobs(m_records).size()), jobsBefore + jobsMarked, 10000);
        const QList<QJsonObject> jobs = recordedJobs(m_records).mid(jobsBefore);
        for (const QJsonObject& job : jobs)
            QCOMPARE(job.value("end").toString(), QStringLiteral("done"));
        // The texts the card marked, not what the program says it shows.
        if (!serials.isEmpty()) {
            const QList<QByteArray> marked = recordedMarks(m_records, jobsBefore);
            QCOMPARE(referenceMarks(templatePath, serials), marked);
        }
        if (section == QLatin1String("fill-type"))
            QVERIFY(QImage(run.out.last().mid(QStringLiteral("preview: ").size())).width() == 1000);
    }

    // The width example reaches the width it asks for; the cap height it
    // prints is near the one it asked.
    void textWidthExampleReachesItsWidth()
    {
        const Run run = runExample(QStringLiteral("text-metrics"), {QStringLiteral("30")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QRegularExpression line(
            QStringLiteral("^cap height asked: ([\\d.]+) mm, reached: ([\\d.]+) mm, width: ([\\d.]+) mm$"));
        const QRegularExpressionMatch match = line.match(run.out.value(0));
        QVERIFY2(match.hasMatch(), qPrintable(run.out.value(0)));
        const double asked = match.captured(1).toDouble();
        const double reached = match.captured(2).toDouble();
        QCOMPARE(match.captured(3), QStringLiteral("30.00"));
        QVERIFY2(std::abs(reached - asked) < 0.1 * asked, qPrintable(run.out.value(0)));
    }

    // The minimal client's result() raises on every reply that carries an
    // error, a wait's timeout (which has no errorCode) included.
    void minimalClientRaisesOnEveryError()
    {
        const QString script = m_work.filePath(QStringLiteral("raises.py"));
        // The link is dropped on the link's own thread: the script waits
        // until it is gone before the wait that must time out.
        TestFiles::writeFile(script, R"(import sys
import time
from tarvex_min import RpcClient
rpc = RpcClient(port=int(sys.argv[1]))
rpc.result("waitForConnected", timeout=8000)
rpc.result("disconnectFromDevice")
for _ in range(200):
    if rpc.result("connectionState") != 2:
        break
    time.sleep(0.05)
for method, params in (("waitForConnected", {"timeout": 200}), ("noSuchMethod", {})):
    try:
        rpc.result(method, **params)
        print(method, "returned")
    except RuntimeError as e:
        print(method, "raised:", e)
)");
        QProcess client;
        client.setWorkingDirectory(m_work.path());
        client.start(m_python, {script, QString::number(m_rpcPort)});
        QVERIFY(client.waitForFinished(30000));
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        QCOMPARE(QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"waitForConnected raised: waitForConnected failed: wait timeout (None)",
                              "noSuchMethod raised: noSuchMethod failed: Method not found: noSuchMethod (9)"}));
    }

    // What the guide says of the counter it recommends: a crash right after
    // two parts leaves the next part the next serial, no repeat.
    void serialCounterSurvivesACrash()
    {
        const QString path = makeTemplate();
        QVERIFY(!path.isEmpty());
        const int jobsBefore = int(recordedJobs(m_records).size());
        Run run = runExample(QStringLiteral("serial-counter"), {path, QStringLiteral("2")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, (QStringList{"marked: SN00001", "marked: SN00002"}));
        killApp();
        QVERIFY(startApp(true));
        run = runExample(QStringLiteral("serial-counter"), {path, QStringLiteral("1")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, (QStringList{"marked: SN00003"}));
        QTRY_COMPARE_WITH_TIMEOUT(int(recordedJobs(m_records).size()), jobsBefore + 3, 10000);
        const QList<QByteArray> marked = recordedMarks(m_records, jobsBefore);
        QCOMPARE(referenceMarks(path, {"SN00001", "SN00002", "SN00003"}), marked);
    }

    // The example that gives a text and its QR code one serial: the card
    // marked, part by part, the code that reads as that serial and the
    // same marks as a label made with both showing it.
    void oneSerialExampleMarksTextAndCodeAlike()
    {
        const int jobsBefore = int(recordedJobs(m_records).size());
        const Run run = runExample(QStringLiteral("one-serial"), {QStringLiteral("3")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, (QStringList{"marked: SN00001 SN00001", "marked: SN00002 SN00002",
                                       "marked: SN00003 SN00003"}));
        QTRY_COMPARE_WITH_TIMEOUT(int(recordedJobs(m_records).size()), jobsBefore + 3, 10000);
        const QStringList records = recordFiles(m_records).mid(jobsBefore);
        QStringList codes;
        for (const QString& record : records)
            codes << BarcodeScan::scannedBarcodes(record).join(QLatin1Char(' '));
        QCOMPARE(codes, (QStringList{"QR-Code:SN00001", "QR-Code:SN00002", "QR-Code:SN00003"}));

        // The same label with both objects showing a fixed serial, marked
        // once per serial.
        Client client;
        QVERIFY(client.connectTo(m_rpcPort));
        QList<QByteArray> reference;
        for (const QString serial : {"SN00001", "SN00002", "SN00003"}) {
            const int before = int(recordedJobs(m_records).size());
            QVERIFY(client.result("clearDocument").toBool());
            QVERIFY(client.result("addText", {{"text", serial}, {"sizeMM", 3}, {"sizeMode", "cap"}, {"cx", 0}, {"cy", -15}})
                        .toInteger()
                    > 0);
            const QJsonValue qr = client.result("addBarcode", {{"text", serial}, {"type", 58}, {"cx", 0}, {"cy", 10}});
            QVERIFY(qr.toInteger() > 0);
            QVERIFY(client.result("setFillParams",
                                  {{"id", qr},
                                   {"group", 0},
                                   {"params", QJsonObject{{"type", 1}, {"spacing", 0.05}, {"direction", 1},
                                                          {"repeatCount", 1}}}})
                        .toBool());
            QVERIFY(client.result("startMarking").toBool());
            // The card takes some 7 s for this label; a loaded host several times that.
            QVERIFY(client.result("waitForMarkingFinished", {{"timeout", 120000}}).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(int(recordedJobs(m_records).size()), before + 1, 10000);
            reference << recordedMarks(m_records, before).value(0);
        }
        QCOMPARE(recordedMarks(m_records, jobsBefore).mid(0, 3), reference);
    }

    // The event transcript of the guide is the order the server sends: the
    // same events and reply, in the same order, for a job of one rectangle.
    void eventTranscriptIsTheServersOrder()
    {
        QMap<QString, QStringList> transcripts = [&] {
            QProcess dump;
            const QString guide = m_work.filePath(QStringLiteral("guide-json"));
            dump.start(kExe, {QStringLiteral("--dump-ai-guide"), guide, QStringLiteral("--split")});
            dump.waitForFinished(30000);
            return exportedBlocks(guide, "json");
        }();
        const QStringList block = transcripts.value(QStringLiteral("s11"));
        QCOMPARE(block.size(), 1);
        // The transcript's lines as names: an event by its name (and state),
        // a request or reply by its kind.
        auto name = [](const QJsonObject& line) {
            if (line.contains("event")) {
                const QString event = line.value("event").toString();
                return event == QLatin1String("operationStateChanged")
                           ? event + QString::number(line.value("data").toObject().value("state").toInt())
                           : event;
            }
            return line.contains("method") ? QStringLiteral("request") : QStringLiteral("reply");
        };
        // Repeated progress and position lines are left out of both.
        auto names = [&](const QList<QJsonObject>& lines) {
            QStringList out;
            for (const QJsonObject& line : lines) {
                const QString n = name(line);
                if ((n == QLatin1String("markingProgress") || n == QLatin1String("galvaPosChanged"))
                    && out.contains(n))
                    continue;
                out << n;
            }
            return out;
        };
        QList<QJsonObject> shown;
        for (const QString& line : block.first().split('\n', Qt::SkipEmptyParts))
            shown << QJsonDocument::fromJson(line.toUtf8()).object();

        Client client;
        QVERIFY(client.connectTo(m_rpcPort));
        QVERIFY(client.result("waitForConnected", {{"timeout", 10000}}).toBool());
        QVERIFY(client.result("addRect", {{"w", 20}, {"h", 10}}).toInteger() > 0);
        QList<QJsonObject> sent = client.call("startMarking");
        // Everything up to the end of the job.
        QList<QJsonObject> rest = client.call("waitForMarkingFinished", {{"timeout", 30000}});
        QVERIFY(!rest.isEmpty());
        QCOMPARE(rest.last().value("result"), QJsonValue(true));
        rest.removeLast();
        sent += rest;
        sent.prepend(QJsonObject{{"method", "startMarking"}});
        // Port and position events come whenever the card reports a change.
        auto unrelated = [](const QJsonObject& line) {
            const QJsonValue event = line.value("event");
            return event == QLatin1String("galvaPosChanged") || event == QLatin1String("ioStateChanged");
        };
        sent.removeIf(unrelated);
        shown.removeIf(unrelated);
        QVERIFY2(names(sent) == names(shown), qPrintable(names(sent).join(' ') + " / " + names(shown).join(' ')));
    }
};

QTEST_GUILESS_MAIN(TestAiGuideScripts)
#include "tst_aiguidescripts.moc"
