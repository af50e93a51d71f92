// The program as a process: the offline modes and the single-instance rules.
#include "processtesthelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProcessTest;

namespace {

const QString kExe = QStringLiteral(TARVEX_EXE);

// Every file of a folder with its size, time and content digest.
QStringList snapshot(const QString& folder, const QString& except)
{
    // The result is compared as a whole before and after a run. The excepted path is the log,
    // which running programs write to.
    QStringList out;
    // Hidden files and subfolders are included, so the counter file in vts_source is covered.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == except)
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The time in milliseconds reveals a file that was rewritten with the same bytes, which
        // size and digest would miss.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(path)
                   .arg(it.fileInfo().size())
                   .arg(it.fileInfo().lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    // The iterator promises no order, so two lists are comparable only when sorted.
    out.sort();
    return out;
}

} // namespace

// Runs the built program in processes of its own. Processes given the same Places share data
// folder, lock and log, which is how a test makes a second start meet the first.
class TestStartupProcess : public QObject
{
    Q_OBJECT

    // No card and any free RPC port, so that runs never meet.
    static void writeSettings(const Places& places)
    {
        QFile cfg(places.data.filePath(QStringLiteral("tarvexcfg")));
        // A failing check in a helper returns from the helper only; the test is marked as failed
        // but goes on.
        QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write("[network]\ncontrollerIp=\nrpcListenPort=0\n");
    }

    // A network number source: it connects to its peer when started.
    static void writeNumberSource(const Places& places, quint16 port)
    {
        // Adds to the file that writeSettings made, so it has to come second: writeSettings
        // truncates. The settings reach the disk when this object is destroyed at the end of the
        // function.
        QSettings cfg(places.data.filePath(QStringLiteral("tarvexcfg")), QSettings::IniFormat);
        cfg.setValue(QStringLiteral("numbering/sources"),
                     QStringLiteral(R"({"peer":{"params":{"host":"127.0.0.1","port":%1},"type":"network"}})").arg(port));
    }

    static void writeCounters(const Places& places)
    {
        QVERIFY(QDir(places.data.path()).mkpath(QStringLiteral("vts_source")));
        QFile counter(places.data.filePath(QStringLiteral("vts_source/SN.vts")));
        QVERIFY(counter.open(QIODevice::WriteOnly));
        // Gives the snapshot a stored counter that a refused start must leave untouched.
        counter.write(R"({"schema":"tarvex.vts/1","id":"u-1","name":"SN","next":42,"objectId":7})");
    }

    // Starts the window and waits until its start-up has finished (the RPC
    // server is made at the end of it).
    static bool startWindow(QProcess& process, const Places& places)
    {
        process.setProcessEnvironment(environment(places));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kExe, {});
        if (!process.waitForStarted(10000))
            return false;
        // Searches the whole log, so a line left by an earlier run would end the wait at once.
        // Remove the old log before starting again on the same Places.
        return QTest::qWaitFor([&] { return readText(places.log()).contains(QStringLiteral("[RPC Server]")); }, 60000);
    }

    static void stop(QProcess& process)
    {
        // Makes a call on an ended process harmless.
        if (process.state() == QProcess::NotRunning)
            return;
        // A hard kill: the program gets no chance to tidy up, so its lock file stays behind.
        process.kill();
        process.waitForFinished(10000);
    }

    static int runSecond(const Places& places)
    {
        QProcess second;
        second.setProcessEnvironment(environment(places));
        second.start(kExe, {QStringLiteral("--quiet-existing")});
        // A second instance that wrongly keeps running shows up here as -1 and a crash as -2, so
        // comparing with 0 catches both.
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

    static QString lockOwner(const Places& places)
    {
        // The first line of a lock file is the process id of its owner.
        return readText(places.lock()).section(QLatin1Char('\n'), 0, 0);
    }

private slots:
    void textMetricsReport_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("first");
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << "TARVEX_TEXT_METRICS family=DejaVu Sans px=7,10";
        // An empty font name falls back to Arial.
        QTest::newRow("empty") << "" << "TARVEX_TEXT_METRICS family=Arial px=7,10";
    }

    void textMetricsReport()
    {
        QFETCH(QString, font);
        QFETCH(QString, first);
        Places places;
        QProcessEnvironment env = environment(places);
        env.insert(QStringLiteral("TARVEX_TEXT_FONT"), font);
        QProcess process;
        process.setProcessEnvironment(env);
        // Both offline modes are asked for; the first one wins, so the report is printed.
        process.start(kExe, {QStringLiteral("--text-metrics"), QStringLiteral("--dump-ai-guide")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                                Qt::SkipEmptyParts);
        // One header and 22 report lines: six for each of the two sizes, then ten more.
        QCOMPARE(lines.size(), 23);
        QCOMPARE(lines.first(), first);
        // An optional minus sign and exactly four decimals.
        const QString n = QStringLiteral("-?\\d+\\.\\d{4}");
        QStringList forms;
        for (const int px : {7, 10}) {
            for (const QChar ch : QStringLiteral("GEOMT"))
                forms << QStringLiteral("ADV px=%1 ch=%2 one=N pair=N advance=N").arg(px).arg(ch);
            forms << QStringLiteral("TEXT px=%1 GEOMETRY=N AV=N To=N").arg(px);
        }
        forms << "STYLE bold7_MM=N" << "STYLE cjk7=N" << "LAYOUT multiline=NxN" << "LAYOUT vertical=NxN"
              << "LAYOUT arc=NxN" << "LAYOUT perchar=N" << "LAYOUT charSpacing0=N charSpacing05=N"
              << "FILL perchar=N empty=[01]" << "BITMAP text size=\\d+x\\d+ image=\\d+x\\d+"
              << "STYLE fast=N bounds=N";
        for (int i = 0; i < forms.size(); ++i) {
            // Each capital N in a form becomes the number pattern, so the fixed text of a form
            // must not contain one. "AV=N" accepts "AV=9.1250" but not "AV=9.125".
            const QRegularExpression form(QLatin1Char('^') + QString(forms.at(i)).replace(QLatin1Char('N'), n)
                                          + QLatin1Char('$'));
            QVERIFY2(form.match(lines.at(i + 1)).hasMatch(), qPrintable(lines.at(i + 1)));
        }
        // Text is really laid out: "GEOMETRY" is wider than "AV".
        const QStringList text = lines.at(6).split(QLatin1Char(' '));
        QVERIFY(text.at(2).section(QLatin1Char('='), 1).toDouble() > text.at(3).section(QLatin1Char('='), 1).toDouble());
        // An offline mode leaves no instance lock behind.
        QVERIFY(!QFile::exists(places.lock()));
    }

    void startLineComesFirst()
    {
        Places places;
        writeSettings(places);
        QProcess window;
        QVERIFY(startWindow(window, places));
        const QStringList lines = readText(places.log()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Read while the process runs; QProcess reports 0 after it has ended.
        const qint64 pid = window.processId();
        stop(window);
        QVERIFY(!lines.isEmpty());
        const QRegularExpression start(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[TIME\\] TARVEX start pid=(\\d+) exe=\"(.+)\"$"));
        const QRegularExpressionMatch match = start.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(match.captured(1).toLongLong(), pid);
        // Compared in canonical form, so links in either path don't matter.
        QCOMPARE(QFileInfo(match.captured(2)).canonicalFilePath(), QFileInfo(kExe).canonicalFilePath());
        // Every other line carries its level.
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ \\S+ \\[(DEBUG|INFO|WARN|CRITICAL|FATAL)\\] "))
                         .match(lines.at(i))
                         .hasMatch(),
                     qPrintable(lines.at(i)));
    }

    void emptyLogVariableSilencesMessages()
    {
        Places places;
        writeSettings(places);
        QProcessEnvironment env = environment(places);
        // Set but empty, which differs from unset: messages are dropped and must not turn up on
        // the error output instead.
        env.insert(QStringLiteral("EZD_LOG_FILE"), QString());
        QProcess window;
        // startWindow does not fit here. It waits for a log line that never comes and forwards the
        // error output, which this test has to read.
        window.setProcessEnvironment(env);
        window.start(kExe, {});
        QVERIFY(window.waitForStarted(10000));
        // The window holds the lock once it runs; a second instance then
        // logs nothing either.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(places.lock()); }, 30000));
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(kExe, {QStringLiteral("--quiet-existing")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError(), QByteArray());
        stop(window);
        // The output is read after the end of the process, so it covers the whole run.
        QCOMPARE(window.readAllStandardError(), QByteArray());
        QCOMPARE(window.readAllStandardOutput(), QByteArray());
    }

    void secondInstanceLeavesEverythingAlone()
    {
        Places places;
        writeSettings(places);
        writeCounters(places);
        QTcpServer peer;
        // Port 0 lets the system choose a free one, so the server must listen before its port goes
        // into the settings.
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        int peerConnections = 0;
        connect(&peer, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = peer.nextPendingConnection()) {
                ++peerConnections;
                s->setParent(&peer);
            }
        });
        writeNumberSource(places, peer.serverPort());
        QProcess first;
        QVERIFY(startWindow(first, places));
        // Waits for the first instance's own connection, so that a further one can be told apart
        // later.
        QTRY_COMPARE_WITH_TIMEOUT(peerConnections, 1, 10000);
        const QString owner = lockOwner(places);
        QCOMPARE(owner.toLongLong(), first.processId());
        const QStringList before = snapshot(places.data.path(), places.log());
        // Guards against a snapshot that is equal only because it covers too little.
        QVERIFY(before.join(QLatin1Char('\n')).contains(QStringLiteral("SN.vts")));

        QCOMPARE(runSecond(places), 0);
        QCOMPARE(snapshot(places.data.path(), places.log()), before);
        QCOMPARE(lockOwner(places), owner);
        // A connection the second one made waits in the peer's queue.
        QTest::qWait(200);
        // runSecond blocks without running the test's event loop, so new connections are counted
        // during the wait before this line and not earlier.
        QCOMPARE(peerConnections, 1);

        // However old the lock, its owner lives.
        QFile lock(places.lock());
        // Opened for reading and writing without truncation, because the owner's entry has to
        // survive the change of time.
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();
        QCOMPARE(runSecond(places), 0);
        QCOMPARE(lockOwner(places), owner);
        // The same snapshot as before serves again, although the lock's time has changed, so the
        // lock must lie outside the data folder.
        QCOMPARE(snapshot(places.data.path(), places.log()), before);
        stop(first);
    }

    void startAfterKillSucceeds()
    {
        Places places;
        writeSettings(places);
        QProcess first;
        QVERIFY(startWindow(first, places));
        first.kill(); // SIGKILL: the lock file stays behind
        QVERIFY(first.waitForFinished(10000));
        // Makes sure that the next start really meets a left-over lock.
        QVERIFY(QFile::exists(places.lock()));

        // The old log already holds the line that startWindow waits for.
        QFile::remove(places.log());
        QProcess next;
        QVERIFY(startWindow(next, places));
        // The dead owner's lock was taken over: its first line now names the new process.
        QCOMPARE(lockOwner(places).toLongLong(), next.processId());
        QCOMPARE(next.state(), QProcess::Running);
        stop(next);
    }
};

// A core application supplies the event loop for the waits and the local server without needing a
// display in the test itself.
QTEST_GUILESS_MAIN(TestStartupProcess)
#include "tst_startupprocess.moc"
