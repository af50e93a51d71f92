// ./run.sh on a fresh data folder: the card simulator, the link to it, and
// nothing left behind. It builds first, relinking the test programs, so it
// runs alone.
#include "processtesthelpers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace ProcessTest;

class TestRunScript : public QObject
{
    Q_OBJECT

private slots:
    void runScriptStartsSimulatorAndCleansUp()
    {
        const QString source = qEnvironmentVariable("TARVEX_SOURCE_DIR");
        const QString build = QStringLiteral(TARVEX_BUILD_DIR);
        if (!portFree(8888))
            QSKIP("port 8888 is taken by another program; run.sh puts its simulator there");
        Places places;
        QProcessEnvironment env = environment(places);
        env.insert(QStringLiteral("TARVEX_BUILD_DIR"), build);
        QFile::remove(build + QStringLiteral("/cardsim.log"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(source + QStringLiteral("/run.sh"), {});
        QVERIFY(run.waitForStarted(10000));
        KillOnExit leftovers;
        // The script builds first (nothing to do here), then starts both.
        QVERIFY2(QTest::qWaitFor([&] { return readText(places.log()).contains(QStringLiteral("TARVEX start pid=")); },
                                 240000),
                 run.readAll().constData());
        const QRegularExpressionMatch pid =
            QRegularExpression(QStringLiteral("TARVEX start pid=(\\d+)")).match(readText(places.log()));
        QVERIFY(pid.hasMatch());
        const qint64 app = pid.captured(1).toLongLong();
        const QList<qint64> sims = childrenNamed(run.processId(), QStringLiteral("tarvex-cardsim"));
        leftovers.pids << app << sims;
        QCOMPARE(sims.size(), 1);

        // The fresh data folder now names the simulator, and the window
        // connects to it by itself.
        const QString cfg = readText(places.data.filePath(QStringLiteral("tarvexcfg")));
        QVERIFY2(cfg.contains(QStringLiteral("controllerIp=127.0.0.1")) && cfg.contains(QStringLiteral("controllerPort=8888")),
                 qPrintable(cfg));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return readText(build + QStringLiteral("/cardsim.log")).contains(QStringLiteral("host connected")); },
                     30000),
                 qPrintable(readText(build + QStringLiteral("/cardsim.log"))));

        // The application ends; the script takes its simulator with it.
        QCOMPARE(::kill(pid_t(app), SIGTERM), 0);
        QVERIFY(run.waitForFinished(30000));
        QVERIFY(!processAlive(app));
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(sims.first()); }, 10000));
    }
};

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
