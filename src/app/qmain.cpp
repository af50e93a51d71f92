/*
 * Reads the command line, picks one of three run modes and carries it out. The mode is chosen from
 * the raw arguments before any application object exists, because each mode creates its own kind.
 * The interactive run is a fixed sequence: names, single-instance lock, translations and fonts,
 * number sources, window, event loop. On the way out it destroys the window, saves the counters
 * and only then gives up the lock.
 */
#include "app/qmain.h"

#include "app/mainwindow.h"
#include "app/markapplication.h"
#include "app/textmetrics.h"
#include "canvas/prompts.h"
#include "document/layerfilemanager.h"
#include "fonts/appfontloader.h"
#include "fonts/fontspec.h"
#include "import/ezd/ezdfilelog.h"
#include "numbering/namedsourcestore.h"
#include "numbering/numbersourcepool.h"
#include "numbering/vtsstore.h"
#include "platform/processtuning.h"
#include "rpc/aiguideprovider.h"
#include "settings/translationmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

namespace {

const QString kTextMetricsOption = QStringLiteral("--text-metrics");
const QString kDumpOption = QStringLiteral("--dump-ai-guide");
const QString kDumpJoined = QStringLiteral("--dump-ai-guide=");
const char* const kOrganisationName = "Tarvex";
const char* const kApplicationName = "Tarvex";
const char* const kWindowIcon = ":/icons/TARVEXLOGO256x256.ico";
constexpr int kLockWaitMs = 100;

// Skips the program name in argv[0] and decodes the rest in the local 8-bit encoding. It needs no
// application object, so qMain can call it first.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int runAiGuideExport(int argc, char** argv)
{
    const Startup::AiGuideExport request = Startup::aiGuideExportFor(argumentsOf(argc, argv));
    // The export shows no window, so the core application is enough and no display is required.
    QCoreApplication app(argc, argv);
    QString error;
    const QStringList written =
        AiGuideProvider::instance().dump(request.folder, request.language, request.split, &error);
    // An error text counts as failure even if some files were written: the exit status is then 1
    // and the written files are not listed.
    if (written.isEmpty() || !error.isEmpty()) {
        std::fprintf(stderr, "dump failed: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    for (const QString& path : written)
        std::fprintf(stderr, "written: %s\n", path.toLocal8Bit().constData());
    return 0;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "CRITICAL";
    case QtFatalMsg:
        return "FATAL";
    // QtInfoMsg arrives here, as would any type without a case of its own.
    default:
        return "INFO";
    }
}

// Sources that fail to start are collected and logged in one warning; startup goes on without
// them. The old configurations are migrated after the named sources have been loaded.
void startNumbering()
{
    QStringList failed;
    NumberingSourcePool::instance()->initialize(&failed);
    VtsStore::instance()->loadAll();
    NamedSourceStore::instance()->loadAll();
    NamedSourceStore::instance()->migrateLegacyConfigs();
    if (!failed.isEmpty())
        qWarning() << "[TARVEX] 以下跳号数据源启动失败：" << failed.join(QStringLiteral(", "));
}

int runInteractive(int argc, char** argv)
{
    MarkApplication app(argc, argv);
    // Being set is enough, even to an empty value. The block follows the application object
    // because applicationFilePath needs one.
    if (qEnvironmentVariableIsSet("EZD_LOG_FILE")) {
        qInstallMessageHandler(ezdLogMessageHandler);
        ezdFileLog(QStringLiteral("[TIME] TARVEX start pid=%1 exe=\"%2\"")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QCoreApplication::applicationFilePath()));
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInfo() << "[TIME] no display: running on the offscreen platform";

    // The lock comes before anything that touches shared files or devices:
    // a second instance must leave the first one's number sources, ports and
    // counter files alone.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisationName));
    // lockFilePath puts both names into the file name, here "Tarvex-Tarvex.lock", so they must be
    // set before it is called.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    const QStringList args = argumentsOf(argc, argv);
    const bool quiet = Startup::quietSecondInstance(args);
    QLockFile lock(Startup::lockFilePath());
    // Only a dead owner makes a lock stale, however old it is.
    lock.setStaleLockTime(0);
    // Gives up after 100 ms. A lock held by another instance and a lock file that cannot be
    // created both end the start here; only the second is logged, as the error is then something
    // other than LockFailedError.
    if (!lock.tryLock(kLockWaitMs)) {
        if (lock.error() != QLockFile::LockFailedError)
            qWarning().noquote() << QStringLiteral("[TARVEX] 无法创建单实例锁文件：%1").arg(Startup::lockFilePath());
        if (!quiet) {
            // The regular installation of the translations lies beyond the lock and is not reached
            // on this path, so the message needs it here.
            TranslationManager::installForCurrentSettings();
            Prompts::instance().warning(nullptr, QObject::tr("程序已在运行"),
                                        QObject::tr("检测到 Tarvex 已经在运行，不能启动第二个实例。\n请切换到正在运行的窗口。"));
        }
        return 0;
    }
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));

    TranslationManager::installForCurrentSettings();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font = QApplication::font();
    font.setPointSize(9);
    font.setFamily(QStringLiteral("Microsoft YaHei UI"));
    QApplication::setFont(font);
    LayerFileManager::ensureInitialized();
    const int fonts = AppFontLoader::loadAll();
    if (fonts > 0)
        qInfo().noquote() << QStringLiteral("[TARVEX] 已加载应用内字体文件数：%1").arg(fonts);
    qRegisterMetaType<FontSpec>("FontSpec");
    startNumbering();

    ProcessTuning& tuning = ProcessTuning::instance();
    tuning.beginTimerResolution();
    tuning.raiseProcessPriority();
    auto window = std::make_unique<MainWindow>();
    window->showMaximized();
    const int status = app.exec();
    tuning.endTimerResolution();
    // Destroyed by hand rather than at the end of the scope, so the window is gone before the
    // counters are saved and while the application object still exists.
    window.reset();
    // The counters' last positions reach their files before the next
    // instance may take the lock.
    VtsStore::instance()->saveAll();
    lock.unlock();
    return status;
}

} // namespace

namespace Startup {

Mode modeFor(const QStringList& args)
{
    for (const QString& arg : args) {
        if (arg == kTextMetricsOption)
            return Mode::TextMetrics;
        // The folder may follow as a separate argument or after "=". Matching the prefix with its
        // "=" keeps a longer option that merely begins alike from being taken for this one.
        if (arg == kDumpOption || arg.startsWith(kDumpJoined))
            return Mode::DumpAiGuide;
    }
    return Mode::Interactive;
}

// "--dump-ai-guide out --lang en --split" gives folder "out", language "en" and split true.
// Unknown arguments are skipped.
AiGuideExport aiGuideExportFor(const QStringList& args)
{
    AiGuideExport request;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == kDumpOption) {
            // A next argument that begins with "--" is left for the loop to read as an option, and
            // the folder keeps its value. Otherwise ++i consumes it.
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                request.folder = args.at(++i);
        } else if (arg == QLatin1String("--lang")) {
            if (i + 1 < args.size())
                request.language = args.at(++i);
        } else if (arg == QLatin1String("--split")) {
            request.split = true;
        } else if (arg.startsWith(kDumpJoined)) {
            request.folder = arg.mid(kDumpJoined.size());
        }
    }
    return request;
}

bool quietSecondInstance(const QStringList& args)
{
    return args.contains(QStringLiteral("--reuse-existing")) || args.contains(QStringLiteral("--quiet-existing"));
}

// Depends on the organisation and application names being set already; called earlier it would
// yield a different path, and the two instances would not meet at one lock.
QString lockFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder of its own the user still gets one lock.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folder + QLatin1Char('/')
           + QCoreApplication::organizationName() + QLatin1Char('-') + QCoreApplication::applicationName()
           + QStringLiteral(".lock");
}

} // namespace Startup

void ezdLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    // One substitution pass: "%1" inside the message stays as it is.
    ezdFileLog(QStringLiteral("[%1] %2").arg(QLatin1String(levelName(type)), message));
}

int qMain(int argc, char** argv)
{
    switch (Startup::modeFor(argumentsOf(argc, argv))) {
    case Startup::Mode::TextMetrics:
        return runTextMetrics();
    case Startup::Mode::DumpAiGuide:
        return runAiGuideExport(argc, argv);
    case Startup::Mode::Interactive:
        break;
    }
    return runInteractive(argc, argv);
}
