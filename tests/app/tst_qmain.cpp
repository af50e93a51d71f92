/*
 * Calls the program's entry function from inside the test process, so start-up can be checked step
 * by step instead of from outside. A recorder is installed as the platform layer, notes the order
 * of calls together with the state of window and lock, and ends the event loop again. Starts go
 * through one helper that builds the argument array, and they meet at one lock file in a temporary
 * runtime folder that has to be set up before the first start. Data-driven tests cover argument
 * parsing, log formatting and the text-metrics report without opening the main window.
 */
#include "app/mainwindow.h"
#include "app/qmain.h"
#include "app/textmetrics.h"
#include "common/recordingprompts.h"
#include "platform/processtuning.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace {

// Records the platform calls; when the timer resolution is raised it notes
// whether the main window exists yet and asks the event loop to end at once.
class RecordingTuning : public ProcessTuning
{
public:
    // The recorder must outlive the run it observes. The destructor installs null and not the
    // previous object, so recorders must not be nested.
    RecordingTuning() { ProcessTuning::install(this); }
    ~RecordingTuning() override { ProcessTuning::install(nullptr); }

    // Goes through the top-level widgets, hidden ones included, so a window counts as soon as it
    // is constructed and until it is destroyed.
    static bool windowExists()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<MainWindow*>(w))
                return true;
        }
        return false;
    }
    void beginTimerResolution() override
    {
        // The bools print as 0 or 1, giving entries such as "begin window=0 lock=1". With lockPath
        // left empty the lock part is 0.
        calls << QStringLiteral("begin window=%1 lock=%2").arg(windowExists()).arg(QFile::exists(lockPath));
        // Calling quit directly would be lost if the event loop is not yet running. The zero timer
        // fires once the loop runs, so the rest of start-up still happens first.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    void endTimerResolution() override
    {
        calls << QStringLiteral("end window=%1 lock=%2").arg(windowExists()).arg(QFile::exists(lockPath));
    }
    void raiseProcessPriority() override
    {
        calls << QStringLiteral("priority window=%1").arg(windowExists());
    }
    void useSystemFontFolder() override { calls << QStringLiteral("fonts"); }

    // One list for all calls, so a single comparison checks which calls came and in what order.
    QStringList calls;
    QString lockPath;
};

int runQMain(const QList<QByteArray>& args)
{
    // Owns the bytes that argv points into, so it has to stay alive and unchanged until qMain
    // returns.
    QList<QByteArray> storage = {QByteArray("tarvex")};
    storage += args;
    QList<char*> argv;
    for (QByteArray& a : storage)
        argv << a.data();
    // The closing null is not counted in argc: one argument gives argc 2 and three pointers.
    argv << nullptr;
    return qMain(int(storage.size()), argv.data());
}

QStringList readLines(const QString& path)
{
    // A file that can't be opened gives an empty list, so callers see a wrong line count. Empty
    // parts are skipped because the final newline would otherwise add one.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A lock file as a live process holds it, but without its owner's native
// lock: only the owner's liveness can keep it.
QByteArray liveOwnerLock()
{
    // Process id, program name and host name, one per line. The name is read from /proc/self/exe,
    // so it is the running test binary, and the id belongs to a process that is alive during the
    // test.
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
           + QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

class TestQMain : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

    // The same path serves all tests, so each one has to leave it free for the next.
    QString lockPath() const { return m_runtime.filePath(QStringLiteral("Tarvex-Tarvex.lock")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Owner-only access (0700), which Qt checks for on a runtime folder.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Must be set before the first qMain call, since the lock file is expected in this folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // An inherited value would send messages to a file of the caller; tests that need a log
        // set their own.
        qunsetenv("EZD_LOG_FILE");
        // No card and any free RPC port for the windows started here.
        QFile cfg(qEnvironmentVariable("TARVEX_DATA_DIR") + QStringLiteral("/tarvexcfg"));
        // Opening creates the file but not its folder, so TARVEX_DATA_DIR has to name an existing
        // one. A failure here ends the whole run, as QtTest skips the tests when initTestCase
        // fails.
        QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write("[network]\ncontrollerIp=\nrpcListenPort=0\n");
    }

    void modeSelection_data()
    {
        // Modes travel as int, so the enum needs no metatype for the data table.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        const int interactive = int(Startup::Mode::Interactive);
        const int metrics = int(Startup::Mode::TextMetrics);
        const int dump = int(Startup::Mode::DumpAiGuide);
        QTest::newRow("nothing") << QStringList() << interactive;
        QTest::newRow("unknown arguments") << QStringList{"--lang", "en", "file.nuv"} << interactive;
        QTest::newRow("text metrics") << QStringList{"--text-metrics"} << metrics;
        // With both options present the first one decides, as this row and the next show from
        // either side.
        QTest::newRow("metrics before dump") << QStringList{"--text-metrics", "--dump-ai-guide"} << metrics;
        QTest::newRow("dump before metrics") << QStringList{"x", "--dump-ai-guide", "--text-metrics"} << dump;
        QTest::newRow("dump joined") << QStringList{"--dump-ai-guide=out"} << dump;
        QTest::newRow("case matters") << QStringList{"--Text-Metrics", "--DUMP-AI-GUIDE"} << interactive;
        // An option must match whole or be followed by "=": "--dump-ai-guide=out" selects the
        // dump, "--dump-ai-guidex" does not.
        QTest::newRow("prefix only") << QStringList{"--text-metrics-x", "--dump-ai-guidex"} << interactive;
    }

    void modeSelection()
    {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QCOMPARE(int(Startup::modeFor(args)), mode);
    }

    void guideExportArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("split");
        QTest::newRow("defaults") << QStringList{"--dump-ai-guide"} << "tarvex_ai_guide" << "" << false;
        QTest::newRow("folder") << QStringList{"--dump-ai-guide", "out"} << "out" << "" << false;
        QTest::newRow("option is no folder") << QStringList{"--dump-ai-guide", "--split"} << "tarvex_ai_guide" << ""
                                             << true;
        // An empty folder that is given stays empty; the default name stands in only when no
        // folder is given.
        QTest::newRow("empty folder argument") << QStringList{"--dump-ai-guide", ""} << "" << "" << false;
        QTest::newRow("joined with lang") << QStringList{"--dump-ai-guide=g", "--lang", "en"} << "g" << "en" << false;
        QTest::newRow("joined empty") << QStringList{"--dump-ai-guide="} << "" << "" << false;
        QTest::newRow("trailing lang ignored") << QStringList{"--dump-ai-guide", "--lang"} << "tarvex_ai_guide" << ""
                                               << false;
        // --lang takes whatever follows it as its value. Here that is "--split", so the language
        // becomes "--split" and split stays false.
        QTest::newRow("lang takes an option") << QStringList{"--lang", "--split", "--dump-ai-guide"}
                                              << "tarvex_ai_guide" << "--split" << false;
        // Folder goes from a to b and language from zh to en, while split stays on once seen.
        // "other" follows a complete pair and changes nothing.
        QTest::newRow("later replaces earlier") << QStringList{"--dump-ai-guide", "a", "--lang", "zh", "--split",
                                                               "--dump-ai-guide=b", "--lang", "en", "other"}
                                                << "b" << "en" << true;
    }

    void guideExportArguments()
    {
        QFETCH(QStringList, args);
        const Startup::AiGuideExport request = Startup::aiGuideExportFor(args);
        QTEST(request.folder, "folder");
        QTEST(request.language, "language");
        QTEST(request.split, "split");
    }

    void quietOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("quiet");
        // "--quiet" is not a short form of "--quiet-existing".
        QTest::newRow("none") << QStringList{"--quiet"} << false;
        QTest::newRow("reuse") << QStringList{"a", "--reuse-existing"} << true;
        QTest::newRow("quiet") << QStringList{"--quiet-existing"} << true;
    }

    void quietOptions()
    {
        QFETCH(QStringList, args);
        QTEST(Startup::quietSecondInstance(args), "quiet");
    }

    void logLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("debug") << int(QtDebugMsg) << "d" << "[DEBUG] d";
        QTest::newRow("info") << int(QtInfoMsg) << "i" << "[INFO] i";
        // Text that looks like a placeholder has to come through unchanged, which would fail if
        // the message were put in before a later arg() call.
        QTest::newRow("warning keeps %1") << int(QtWarningMsg) << "a %1" << "[WARN] a %1";
        QTest::newRow("critical") << int(QtCriticalMsg) << "c %2 %1" << "[CRITICAL] c %2 %1";
        QTest::newRow("fatal") << int(QtFatalMsg) << "f" << "[FATAL] f";
        // 99 is no QtMsgType value; an unknown level is written as INFO.
        QTest::newRow("unknown level") << 99 << "x" << "[INFO] x";
    }

    void logLines()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", QFile::encodeName(path));
        ezdLogMessageHandler(QtMsgType(type), QMessageLogContext("file.cpp", 12, "f()", "category"), message);
        // Cleared before the checks, because a failing check returns at once and would leave the
        // variable set for later tests.
        qunsetenv("EZD_LOG_FILE");
        const QStringList lines = readLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "))
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));
        // The time stamp takes 24 characters: 10 for the date, a space, 12 for the time with
        // milliseconds, and another space.
        QCOMPARE(lines.first().mid(24), line);
    }

    void installedHandlerTakesQtMessages()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        qputenv("EZD_LOG_FILE", QFile::encodeName(path));
        const QtMessageHandler previous = qInstallMessageHandler(ezdLogMessageHandler);
        qWarning("a %1");
        // The stream puts a space between its items, so the logged text is "[Tag] 3".
        qInfo() << "[Tag]" << 3;
        // An empty value keeps the handler but drops everything.
        qputenv("EZD_LOG_FILE", QByteArray());
        qWarning("dropped");
        // Put back before the checks, so that QtTest's own handler receives messages again.
        qInstallMessageHandler(previous);
        qunsetenv("EZD_LOG_FILE");
        QStringList lines = readLines(path);
        for (QString& l : lines)
            l = l.mid(24);
        QCOMPARE(lines, (QStringList{"[WARN] a %1", "[INFO] [Tag] 3"}));
    }

    void textMetricsPlatform_data()
    {
        QTest::addColumn<QByteArray>("preset");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QStringList>("calls");
        // With no platform chosen the run picks offscreen and asks for the system font folder. A
        // platform that is already set is kept and no such call is made.
        QTest::newRow("unset") << QByteArray() << QByteArray("offscreen") << QStringList{"fonts"};
        QTest::newRow("preset offscreen") << QByteArray("offscreen") << QByteArray("offscreen") << QStringList();
        QTest::newRow("preset minimal") << QByteArray("minimal") << QByteArray("minimal") << QStringList();
    }

    void textMetricsPlatform()
    {
        QFETCH(QByteArray, preset);
        QFETCH(QByteArray, platform);
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        if (preset.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", preset);
        qputenv("TARVEX_TEXT_FONT", "DejaVu Sans");
        RecordingTuning tuning;
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        QCOMPARE(runTextMetrics(out), 0);
        // Switching one stream from writing to reading needs a reposition in between, and reading
        // has to start at the top.
        std::rewind(out);
        QFile file;
        QVERIFY(file.open(out, QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        // Closing the QFile leaves a FILE* it was given open, so the stream is closed here.
        std::fclose(out);
        // Read before the old value is put back; the comparisons follow after the restore, so a
        // mismatch there does not leak the setting.
        const QByteArray after = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", saved);
        qunsetenv("TARVEX_TEXT_FONT");
        QCOMPARE(lines.size(), 23);
        QCOMPARE(after, platform);
        QFETCH(QStringList, calls);
        QCOMPARE(tuning.calls, calls);
    }

    void interactiveRunOrder()
    {
        RecordingTuning tuning;
        tuning.lockPath = lockPath();
        QCOMPARE(runQMain({"--some-file.nuv"}), 0);
        // The lock is taken before the timer resolution is raised, both that and the priority come
        // before the window, and the resolution is given back while window and lock still exist.
        QCOMPARE(tuning.calls, (QStringList{"begin window=0 lock=1", "priority window=0", "end window=1 lock=1"}));
        // The lock file has to be gone once qMain has returned.
        QVERIFY(!QFile::exists(lockPath()));
    }

    void secondInstanceMakesNoCalls_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QStringList>("prompts");
        // The box speaks the language the start-up installed.
        const QString box = QStringLiteral("message2|程序已在运行|检测到 Tarvex 已经在运行，不能启动第二个实例。\n请切换到正在运行的窗口。");
        const QString english = QStringLiteral(
            "message2|Already Running|Tarvex is already running; a second instance cannot start.\n"
            "Please switch to the running window.");
        // Two languages check the text of the box; the last two rows expect no box at all.
        QTest::newRow("warned") << QByteArray("--lang=zh_CN") << QStringList{box};
        QTest::newRow("warned in English") << QByteArray("--lang=en_US") << QStringList{english};
        QTest::newRow("quiet") << QByteArray("--quiet-existing") << QStringList();
        QTest::newRow("reuse") << QByteArray("--reuse-existing") << QStringList();
    }

    void secondInstanceMakesNoCalls()
    {
        QFETCH(QByteArray, option);
        QLockFile held(lockPath());
        // Zero means no waiting. The lock stays held until the end of the test, so the start below
        // meets an existing owner.
        QVERIFY(held.tryLock(0));
        RecordingTuning tuning;
        RecordingPrompts prompts;
        // A refused start is not an error: the exit code is 0.
        QCOMPARE(runQMain({option}), 0);
        QCOMPARE(tuning.calls, QStringList());
        QTEST(prompts.calls, "prompts");
        // The refused start must not delete a lock that it doesn't own.
        QVERIFY(QFile::exists(lockPath()));
    }

    void hourOldLockOfLiveOwnerStillRefuses()
    {
        {
            QFile lock(lockPath());
            QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(liveOwnerLock());
            // Flushed before the time is set, since a later write would move the modification time
            // back to now.
            QVERIFY(lock.flush());
            // One hour is far beyond QLockFile's default stale time of 30 seconds, so age alone
            // would let the lock be broken.
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        RecordingTuning tuning;
        QCOMPARE(runQMain({"--quiet-existing"}), 0);
        QCOMPARE(tuning.calls, QStringList());
        QFile lock(lockPath());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        // Equal bytes show that the lock was neither taken over nor rewritten.
        QCOMPARE(lock.readAll(), liveOwnerLock());
        lock.close();
        // Written by hand, so no QLockFile object removes it.
        QFile::remove(lockPath());
    }
};

// No application object is made here, because a process can hold just one at a time and the
// interactive start needs its own.
QTEST_APPLESS_MAIN(TestQMain)
#include "tst_qmain.moc"
